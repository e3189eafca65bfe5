/*
 * Reports a missing folder on the given stream and returns false; a failed lookup counts as
 * missing rather than throwing.
 */
#include "base/command_status.h"

#include <filesystem>
#include <system_error>

#include "base/utf8_path.h"

namespace qvdict::base {

bool RequireFolder(const std::string& gameDir, std::ostream& err) {
    std::error_code error;
    if (std::filesystem::is_directory(PathOf(gameDir), error)) return true;
    err << "qvdict: " << gameDir << ": no such folder\n";
    return false;
}

}  // namespace qvdict::base
