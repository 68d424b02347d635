// The workers that load pictures ahead: many jobs run on as many threads as
// there are workers, each job once, and a job may queue behind busy workers.

#include "imaging/WorkerPool.h"

#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int ThreadsOfProcess() {
    return static_cast<int>(
        QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

TEST(WorkerPool, ManyJobsRunOnceEachOnTheSameFewThreads) {
    ASSERT_GE(imaging::WorkerCount(), 1);
    const int before = ThreadsOfProcess();
    std::mutex mutex;
    std::set<pid_t> threads;
    std::atomic<int> runs{0};
    for (int round = 0; round < 5; ++round) {
        std::vector<std::future<void>> done;
        for (int i = 0; i < 20; ++i)
            done.push_back(imaging::RunOnWorker([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::lock_guard lock(mutex);
                threads.insert(::gettid());
                ++runs;
            }));
        for (auto& d : done)
            d.wait();
    }
    EXPECT_EQ(runs.load(), 100);
    EXPECT_LE(static_cast<int>(threads.size()), imaging::WorkerCount());
    EXPECT_FALSE(threads.count(::gettid())); // never on the caller's thread
    EXPECT_LE(ThreadsOfProcess(), before + imaging::WorkerCount());
}

// A job waits for a free worker: one queued behind jobs that hold every
// worker runs once they let go.
TEST(WorkerPool, AJobQueuedBehindBusyWorkersRunsWhenOneIsFree) {
    std::atomic<bool> release{false};
    std::vector<std::future<void>> busy;
    for (int i = 0; i < imaging::WorkerCount(); ++i)
        busy.push_back(imaging::RunOnWorker([&] {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }));
    std::atomic<bool> ran{false};
    std::future<void> queued = imaging::RunOnWorker([&] { ran = true; });
    EXPECT_EQ(queued.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_FALSE(ran);
    release = true;
    queued.wait();
    EXPECT_TRUE(ran);
    for (auto& b : busy)
        b.wait();
}
