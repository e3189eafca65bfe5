// Closes every message box that the constructing thread shows while it
// lives, and keeps what each one said: counts as well as texts.
#ifndef SONVEX_BOX_WATCHER_H
#define SONVEX_BOX_WATCHER_H

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

struct ShownBox {
    std::string text;
    std::string caption;
};

class BoxWatcher {
public:
    BoxWatcher();
    ~BoxWatcher();
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;

    // Stops watching and gives every box closed, in order.
    std::vector<ShownBox> Stop();

private:
    void Watch(DWORD owner);

    std::atomic<bool> stop_{false};
    std::vector<ShownBox> shown_;
    std::thread watcher_;
};

#endif
