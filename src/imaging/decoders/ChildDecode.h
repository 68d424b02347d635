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

struct ChildLimits {
    int cpuSeconds = 0;  // 0: no limit
    int wallSeconds = 0; // 0: no limit
};

// Runs `decode` in a child and hands its picture back. The child's IOControl
// sends its progress to this one's; an abort here ends the child. TimedOut
// when a limit ended it. Without a child to be had, decodes here.
LoadStatus DecodeInChild(const std::function<LoadStatus(IOControl&, Picture&)>& decode,
                         const ChildLimits& limits, IOControl& io, Picture& out);

} // namespace imaging::detail
