/*
 * Builds a scratch directory under the system's temporary path, with the process id in its name so
 * that programs running at once do not share one. Files are addressed by joining relative names to
 * the stored path, not through the current directory.
 */
#include "game_folder.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

void RemoveTree(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            // In a do-while loop continue still runs FindNextFileA. Without this skip the
            // recursion would re-enter the same folder and climb into its parent.
            if (name == "." || name == "..") continue;
            std::string child = path + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                // DeleteFileA refuses a read-only file, so its attributes are reset first.
                SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}

}  // namespace

GameFolder::GameFolder(const std::string& name) {
    char buffer[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, buffer);
    previous_ = buffer;
    GetTempPathA(MAX_PATH, buffer);
    path_ = std::string(buffer) + "qorvan-" + name + "-" + std::to_string(GetCurrentProcessId());
    // Clears what an earlier process with the same id left, since CreateDirectoryA fails on an
    // existing folder.
    RemoveTree(path_);
    if (!CreateDirectoryA(path_.c_str(), nullptr) || !SetCurrentDirectoryA(path_.c_str())) {
        throw std::runtime_error("cannot create the game folder " + path_);
    }
}

GameFolder::~GameFolder() {
    // Windows does not remove a process's current directory, so step out first.
    SetCurrentDirectoryA(previous_.c_str());
    RemoveTree(path_);
}

void GameFolder::MakeFolder(const std::string& relative) const {
    std::string path = path_;
    std::size_t at = 0;
    // "a/b" creates a, then a\b. Failure on an existing folder is ignored.
    while (at <= relative.size()) {
        std::size_t end = relative.find_first_of("\\/", at);
        if (end == std::string::npos) end = relative.size();
        path += "\\" + relative.substr(at, end - at);
        CreateDirectoryA(path.c_str(), nullptr);
        at = end + 1;
    }
}

void GameFolder::Write(const std::string& relative, const std::string& bytes) const {
    std::size_t slash = relative.find_last_of("\\/");
    if (slash != std::string::npos) MakeFolder(relative.substr(0, slash));
    std::ofstream out(path_ + "\\" + relative, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string GameFolder::Read(const std::string& relative) const {
    std::ifstream in(path_ + "\\" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
