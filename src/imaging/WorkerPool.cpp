/*
 * Runs queued jobs on detached threads that share one queue, one mutex and one condition variable.
 * Run queues a job and hands back its future; a worker takes the front job, runs it without the
 * lock and then settles the future. How many jobs may run at once depends on what NoteWriterWaits
 * last said.
 */
#include "imaging/WorkerPool.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace imaging {

namespace {

class Pool {
public:
    explicit Pool(int size) : size_(size) {}

    std::future<void> Run(std::function<void()> job) {
        Job task{std::move(job), {}};
        std::future<void> done = task.done.get_future();
        {
            std::lock_guard lock(mutex_);
            // A worker is started only while all are busy or queued for.
            if (threads_ < size_ && idle_ <= static_cast<int>(queue_.size())) {
                try {
                    std::thread([this] { Work(); }).detach();
                    ++threads_;
                } catch (const std::system_error&) {
                    // With a worker already started, the job can wait for it; with none, the throw
                    // comes before the job is queued.
                    if (threads_ == 0)
                        throw;
                }
            }
            queue_.push_back(std::move(task));
        }
        wake_.notify_one();
        return done;
    }

    int Size() const { return size_; }

    void NoteWriterWaits(bool waits) {
        {
            std::lock_guard lock(mutex_);
            writerWaits_ = waits;
        }
        // Only a raised limit can let a waiting worker start.
        if (waits)
            wake_.notify_all();
    }

    int Pending() {
        std::lock_guard lock(mutex_);
        return static_cast<int>(queue_.size()) + running_;
    }

private:
    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [this] { return !queue_.empty() && MayStartJob(); });
            --idle_;
            Job task = std::move(queue_.front());
            queue_.pop_front();
            ++running_;
            lock.unlock();
            std::exception_ptr failure;
            try {
                task.run();
            } catch (...) {
                // Kept for the job's future; an exception leaving the thread would end the
                // process.
                failure = std::current_exception();
            }
            lock.lock();
            // Counted as ended before anyone waiting for it is let go.
            --running_;
            lock.unlock();
            if (failure)
                task.done.set_exception(failure);
            else
                task.done.set_value();
            // No notify is needed for the place just freed: this worker checks the queue itself
            // before it waits.
            lock.lock();
        }
    }

    // With size 4, up to 4 jobs run while the writer waits, otherwise 3; with size 1 the first
    // test still lets one run.
    bool MayStartJob() const { return running_ == 0 || running_ + (writerWaits_ ? 0 : 1) < size_; }

    const int size_;
    std::mutex mutex_;
    std::condition_variable wake_;
    struct Job {
        std::function<void()> run;
        std::promise<void> done;
    };
    std::deque<Job> queue_;
    int threads_ = 0;
    // With one idle worker, an empty queue starts no new thread (1 <= 0 fails), but one job
    // already queued does (1 <= 1).
    int idle_ = 0;
    int running_ = 0;
    bool writerWaits_ = true;
};

// Kept to the very end: idle workers only wait, and a worker still busy as the
// process ends must not find its pool gone.
Pool& ThePool() {
    static Pool& pool =
        *new Pool(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    return pool;
}

} // namespace

std::future<void> RunOnWorker(std::function<void()> job) {
    return ThePool().Run(std::move(job));
}

void NoteWriterWaits(bool waits) {
    ThePool().NoteWriterWaits(waits);
}

int WorkerCount() {
    return ThePool().Size();
}

int WorkerJobsPending() {
    return ThePool().Pending();
}

} // namespace imaging
