/*
 * Redraws one stderr line in place by returning to its start. A nonzero width_ means that a line
 * is showing, which Show uses to pace itself and Clear to know how much to blank.
 */
#include "base/progress.h"

#include <algorithm>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define QVDICT_ISATTY _isatty
#else
#include <unistd.h>
#define QVDICT_ISATTY isatty
#endif

namespace qvdict::base {

namespace {

constexpr auto kQuietStart = std::chrono::milliseconds(500);
constexpr auto kInterval = std::chrono::milliseconds(100);
constexpr int kStderr = 2;

}  // namespace

Progress::Progress() : terminal_(QVDICT_ISATTY(kStderr) != 0), start_(Clock::now()), shown_(start_) {}

Progress::~Progress() { Clear(); }

void Progress::Clear() {
    if (width_ == 0) return;
    std::fprintf(stderr, "\r%*s\r", int(width_), "");
    std::fflush(stderr);
    width_ = 0;
}

void Progress::Show(const std::string& what, std::size_t done, std::size_t total) {
    if (!terminal_) return;
    const Clock::time_point now = Clock::now();
    // With nothing showing the interval is not waited for, so the first line comes as soon as the
    // quiet start is over.
    if (now - start_ < kQuietStart || (width_ > 0 && now - shown_ < kInterval)) return;
    shown_ = now;
    char line[160];
    const int n = std::snprintf(line, sizeof line, "%s %zu/%zu", what.c_str(), done, total);
    const std::size_t width = n > 0 ? std::size_t(n) : 0;
    // Spaces cover the rest of a longer line: 15 characters after 20 get 5 spaces.
    std::fprintf(stderr, "\r%s%*s", line, int(width_ > width ? width_ - width : 0), "");
    std::fflush(stderr);
    width_ = std::max(width_, width);
}

}  // namespace qvdict::base
