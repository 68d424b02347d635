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

// The thread that queues the jobs and writes their pictures (the writer)
// says whether it had to wait for the job it asked for. While it finds each
// one done, it is the slower side (as with data that goes in unchanged, where
// writing is most of the work), and it keeps a core of its own: no more jobs
// run at once than leave it one, though one may always run. While it waits,
// every worker may run.
void NoteWriterWaits(bool waits);

// The number of workers the pool runs (at least 1).
int WorkerCount();

// Jobs queued or running now; 0 once every job given has ended.
int WorkerJobsPending();

} // namespace imaging
