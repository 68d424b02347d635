#pragma once

// The workers that load and code pictures ahead: as many threads as cores,
// started at the first job and kept for the whole run, so a run of many
// pictures does not start a thread for each. Jobs run in the order given.

#include <functional>
#include <future>

namespace imaging {

// Queues `job` for the next free worker. Throws std::system_error when no
// worker thread can be started at all.
std::future<void> RunOnWorker(std::function<void()> job);

// The number of workers the pool runs (at least 1).
int WorkerCount();

// Jobs queued or running now; 0 once every job given has ended.
int WorkerJobsPending();

} // namespace imaging
