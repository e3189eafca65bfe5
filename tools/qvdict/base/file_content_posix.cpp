// Mapping through mmap. A mapped file cut short by another program raises
// SIGBUS on a page wholly past its new end (the rest of its last page reads
// as zeros): that ends the program as a command that cannot run, with a word
// on why. Commands that write back what they read copy it instead.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "base/file_content.h"
#include "base/command_status.h"

namespace qvdict::base {

namespace {

// The mappings made, for the handler to tell a file cut short from a fault of
// ours: lock-free atomics, as a signal handler may read nothing else.
constexpr std::size_t kMostMappings = 1024;
struct MappedRange {
    std::atomic<uintptr_t> begin{0};
    std::atomic<std::size_t> size{0};
};
static_assert(std::atomic<uintptr_t>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free,
              "the handler reads the ranges");
MappedRange Mapped[kMostMappings];

MappedRange* Remembered(const void* at, std::size_t size) {
    for (MappedRange& range : Mapped) {
        uintptr_t free = 0;
        if (range.begin.compare_exchange_strong(free, uintptr_t(at))) {
            range.size.store(size);
            return &range;
        }
    }
    return nullptr;
}

bool InAMapping(uintptr_t address) {
    for (const MappedRange& range : Mapped) {
        const uintptr_t begin = range.begin.load();
        if (begin != 0 && address - begin < range.size.load()) return true;
    }
    return false;
}

void OnFileCutShort(int, siginfo_t* info, void*) {
    if (info->si_code != BUS_ADRERR || !InAMapping(uintptr_t(info->si_addr))) {
        signal(SIGBUS, SIG_DFL);
        raise(SIGBUS);
        return;
    }
    static const char kMessage[] = "qvdict: a file was cut short while being read; run the command again\n";
    const ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    (void)ignored;
    _exit(kExitCannotRun);
}

void CatchFilesCutShort() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = OnFileCutShort;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        return sigaction(SIGBUS, &action, nullptr) == 0;
    }();
    (void)installed;
}

}  // namespace

bool MapWholeFile(const std::filesystem::path& path, const char** bytes, std::size_t* size) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat before {};
    void* at = MAP_FAILED;
    if (fstat(fd, &before) == 0 && S_ISREG(before.st_mode) && before.st_size > 0) {
        CatchFilesCutShort();
        at = mmap(nullptr, std::size_t(before.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    }
    // Cut short or grown between the size and the mapping, or more mappings
    // than the handler can tell: read it instead.
    struct stat after {};
    if (at != MAP_FAILED && (fstat(fd, &after) != 0 || after.st_size != before.st_size ||
                             Remembered(at, std::size_t(before.st_size)) == nullptr)) {
        munmap(at, std::size_t(before.st_size));
        at = MAP_FAILED;
    }
    close(fd);
    if (at == MAP_FAILED) return false;
    *bytes = static_cast<const char*>(at);
    *size = std::size_t(before.st_size);
    return true;
}

void UnmapWholeFile(const char* bytes, std::size_t size) {
    for (MappedRange& range : Mapped) {
        if (range.begin.load() == uintptr_t(bytes)) {
            range.size.store(0);
            range.begin.store(0);
            break;
        }
    }
    munmap(const_cast<char*>(bytes), size);
}

void ForgetMappedPages(const char* bytes, std::size_t size) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (uintptr_t(bytes) + page - 1) & ~(page - 1), end = (uintptr_t(bytes) + size) & ~(page - 1);
    // Only advice: pages kept cost memory, never a wrong byte.
    if (begin < end) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

}  // namespace qvdict::base
