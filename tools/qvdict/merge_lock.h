// One merge at a time into a file: an exclusive lock on a lock file beside
// it, waited for, released and the file removed when the holder ends (the
// lock also when it dies).
#ifndef QORVAN_TOOLS_QVDICT_MERGE_LOCK_H
#define QORVAN_TOOLS_QVDICT_MERGE_LOCK_H

#include <cstdint>
#include <filesystem>
#include <string>

class MergeLock {
public:
    MergeLock() = default;
    ~MergeLock();
    MergeLock(const MergeLock&) = delete;
    MergeLock& operator=(const MergeLock&) = delete;

    // Waits for the lock on `lockFile`, creating the file; false and *error
    // when the file cannot be created or locked.
    bool Acquire(const std::filesystem::path& lockFile, std::string* error);

private:
    intptr_t handle_ = -1;
    std::filesystem::path path_;
};

#endif
