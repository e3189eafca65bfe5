#include "base/parallel_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace qvdict::base;

namespace {

// Each task once, whatever the count against the processor's threads.
TEST(ParallelTasks, RunsEachTaskOnce) {
    for (std::size_t count : {0u, 1u, 2u, 3u, 100u, 10000u}) {
        std::vector<std::atomic<int>> runs(count);
        RunInParallel(count, [&](std::size_t i) { ++runs[i]; });
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << "task " << i << " of " << count;
    }
}

// A task's failure reaches the caller after every thread has stopped, and
// stops the taking of further tasks: of ten thousand taking a millisecond
// each, few run after the eleventh fails.
TEST(ParallelTasks, RethrowsAFailureOnceAllHaveStopped) {
    constexpr std::size_t kCount = 10000;
    std::atomic<std::size_t> ran{0};
    EXPECT_THROW(RunInParallel(kCount,
                               [&](std::size_t i) {
                                   if (i == 10) throw std::runtime_error("task 10");
                                   std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                   ++ran;
                               }),
                 std::runtime_error);
    const std::size_t after = ran.load();
    EXPECT_LT(after, 100u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ran.load(), after) << "a task still ran after the failure came back";
}

// Pieces of a task stay on the task's thread: the cores are the tasks' already.
TEST(ParallelTasks, ATasksOwnPiecesRunOnItsThread) {
    constexpr std::size_t kTasks = 4, kPieces = 50;
    std::vector<std::vector<std::thread::id>> ranOn(kTasks, std::vector<std::thread::id>(kPieces));
    std::vector<std::thread::id> taskThread(kTasks);
    RunInParallel(kTasks, [&](std::size_t task) {
        taskThread[task] = std::this_thread::get_id();
        RunInParallel(kPieces, [&](std::size_t piece) { ranOn[task][piece] = std::this_thread::get_id(); });
    });
    for (std::size_t task = 0; task < kTasks; ++task) {
        for (std::size_t piece = 0; piece < kPieces; ++piece) {
            EXPECT_EQ(ranOn[task][piece], taskThread[task]) << "task " << task << ", piece " << piece;
        }
    }
    // Outside a task again, the threads are spread as before.
    std::vector<std::atomic<int>> runs(100);
    RunInParallel(runs.size(), [&](std::size_t i) { ++runs[i]; });
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << "task " << i;
}

}  // namespace
