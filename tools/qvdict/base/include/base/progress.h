// Progress of a long check on the terminal: shown on stderr only when it is a
// terminal and the work has run longer than a moment, then cleared.
#ifndef QORVAN_TOOLS_QVDICT_PROGRESS_H
#define QORVAN_TOOLS_QVDICT_PROGRESS_H

#include <chrono>
#include <cstddef>
#include <string>

namespace qvdict::base {

class Progress {
public:
    Progress();
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // "what done/total", at most a few times a second.
    void Show(const std::string& what, std::size_t done, std::size_t total);
    // Removes the line shown, before anything else is printed.
    void Clear();

private:
    using Clock = std::chrono::steady_clock;
    bool terminal_;
    Clock::time_point start_, shown_;
    std::size_t width_ = 0;  // of the line shown last, to clear it
};

}  // namespace qvdict::base

#endif
