// A scratch folder's path for a test: under the system's temporary folder and
// named with the process id as well, so that two test runs at once (two trees,
// two checkouts) never remove each other's folders.
#ifndef QORVAN_TESTSUPPORT_SCRATCH_PATH_H
#define QORVAN_TESTSUPPORT_SCRATCH_PATH_H

#include <filesystem>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

// name: UTF-8, the folder's own name before the process id.
inline std::filesystem::path ScratchPath(const std::string& name) {
#ifdef _WIN32
    const long id = _getpid();
#else
    const long id = getpid();
#endif
    return std::filesystem::temp_directory_path() / std::filesystem::u8path(name + "-" + std::to_string(id));
}

#endif
