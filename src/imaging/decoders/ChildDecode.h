#pragma once

// A decode run in a child process of its own, for decoders that cannot be
// stopped from outside or bounded in time: the child is ended at once when
// the load is aborted or runs over its time, and a crash or a runaway
// allocation in it costs only the one picture.

#include "imaging/IOControl.h"
#include "imaging/LoadStatus.h"
#include "imaging/Picture.h"

#include <functional>

namespace imaging::detail {

// A library decode of the largest picture allowed takes well under this on
// a slow machine; past it the child is taken to be stuck (a lock held at
// the fork, a loop) and the picture took too long.
constexpr int kChildWallSeconds = 300;

struct ChildLimits {
    int cpuSeconds = 0;                  // 0: no limit
    int wallSeconds = kChildWallSeconds; // 0: no limit
};

// Runs `decode` in a child and hands its picture back. The child's IOControl
// sends its progress to this one's; an abort here ends the child. TimedOut
// when a limit ended it. Without a child to be had, decodes here; so it does
// under the sanitizers, whose allocator a child forked from a threaded
// process can find locked for ever.
LoadStatus DecodeInChild(const std::function<LoadStatus(IOControl&, Picture&)>& decode,
                         const ChildLimits& limits, IOControl& io, Picture& out);

} // namespace imaging::detail
