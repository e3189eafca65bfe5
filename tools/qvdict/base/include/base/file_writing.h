// Files written whole: durably in place of what was there, through a
// temporary file, and the words the tool uses when one cannot be written.
#ifndef QORVAN_TOOLS_QVDICT_BASE_FILE_WRITING_H
#define QORVAN_TOOLS_QVDICT_BASE_FILE_WRITING_H

#include <filesystem>
#include <string>
#include <string_view>

#include "base/diagnostic.h"
#include "file_io.h"

namespace qvdict::base {

// Why the file cannot be rewritten, with what to do about it, or empty when
// it can: read-only (and the command that clears the mark), no permission, or
// held by another program such as the running game. Changes nothing.
std::string WhyNotWritable(const std::filesystem::path& path);

// "WHAT FAILED (detail); what to do" for a file in `folder` that failed.
std::string DescribeFileError(const FileError& error, const std::filesystem::path& folder);

// Writes the bytes durably in place of `target` (see WriteFileDurably). False
// and *problem (what failed; its caller names the file) when anything
// failed; the target is then as it was.
bool WriteFileThroughTemporary(const std::filesystem::path& target, std::string_view bytes, Diagnostic* problem);
bool WriteFileThroughTemporary(const std::filesystem::path& target, const BytePieces& pieces, Diagnostic* problem);

// A path or word quoted so that pasting it into this system's shell passes it
// unchanged: "..." on Windows, '...' on POSIX systems.
std::string ShellQuoted(const std::string& text);

}  // namespace qvdict::base

#endif
