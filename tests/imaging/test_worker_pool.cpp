// The workers that load pictures ahead: many jobs run on as many threads as
// there are workers, each job once, and a job may queue behind busy workers.

#include "imaging/WorkerPool.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

// The most jobs seen running at once among `count` jobs of a few
// milliseconds each.
int MostRunningAtOnce(int count) {
    std::atomic<int> running{0}, most{0};
    std::vector<std::future<void>> done;
    for (int i = 0; i < count; ++i)
        done.push_back(imaging::RunOnWorker([&] {
            const int now = ++running;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            --running;
        }));
    for (auto& d : done)
        d.wait();
    return most.load();
}

} // namespace

// A writer that finds its pictures done is the slower side and keeps a core
// of its own; one that waits lets every worker run.
TEST(WorkerPool, AWriterThatDoesNotWaitKeepsACore) {
    const int workers = imaging::WorkerCount();
    imaging::NoteWriterWaits(false);
    const int whileWriting = MostRunningAtOnce(4 * workers + 2);
    imaging::NoteWriterWaits(true);
    const int whileWaiting = MostRunningAtOnce(4 * workers + 2);
    EXPECT_EQ(whileWriting, std::max(1, workers - 1)); // one job may always run
    EXPECT_EQ(whileWaiting, workers);
}

// A job held back for the writer's core starts as soon as the writer waits.
TEST(WorkerPool, AJobHeldForTheWriterStartsWhenItWaits) {
    const int workers = imaging::WorkerCount();
    if (workers < 2)
        GTEST_SKIP() << "one worker runs a job whatever the writer does";
    imaging::NoteWriterWaits(false);
    std::atomic<bool> release{false};
    std::vector<std::future<void>> busy;
    for (int i = 0; i < workers - 1; ++i)
        busy.push_back(imaging::RunOnWorker([&] {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }));
    std::atomic<bool> ran{false};
    std::future<void> held = imaging::RunOnWorker([&] { ran = true; });
    EXPECT_EQ(held.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_FALSE(ran);
    imaging::NoteWriterWaits(true);
    EXPECT_EQ(held.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(ran);
    release = true;
    for (auto& b : busy)
        b.wait();
}
