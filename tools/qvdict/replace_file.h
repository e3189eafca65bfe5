// Replacing a file by another of the same folder in one step: whoever opens the
// target sees the old bytes or the new ones, never a mixture.
#ifndef QORVAN_TOOLS_QVDICT_REPLACE_FILE_H
#define QORVAN_TOOLS_QVDICT_REPLACE_FILE_H

#include <filesystem>
#include <string>

// Moves `from` onto `to`, replacing `to` if it exists, with the data on disk
// before it returns. False and *error for people when it failed; `from` is
// then left where it was.
bool ReplaceFileWith(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error);

#endif
