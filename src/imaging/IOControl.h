#pragma once

#include <atomic>
#include <functional>

namespace imaging {

// Progress and abort for one load or write. The callback runs on the calling
// thread, repeatedly; a front end may process window messages inside it and
// set `aborting`, which stops the running load or write early (it then
// reports a failure).
struct IOControl {
    std::function<void(int percent)> onProgress;
    std::atomic<bool> aborting{false};

    void Progress(int percent) {
        if (onProgress)
            onProgress(percent);
    }
    bool Aborted() const { return aborting.load(std::memory_order_relaxed); }
};

} // namespace imaging
