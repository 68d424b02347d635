#pragma once

// The batch command on the conversion engine: pictures and folders in,
// destinations planned by the window's naming rule, one ConvertImages run.

#include "cli/CliOptions.h"
#include "cli/TerminalUi.h"

namespace cli {

enum BatchExit : int {
    kBatchAllWritten = 0,
    kBatchSomeFailed = 1, // some picture failed, was missing or was skipped
    kBatchUsage = 2,
    kBatchCancelled = 3, // cancelled before anything was written
};

// `progressBar`: draw a progress bar on `streams.err` (a terminal).
int RunEngineBatch(const CliOptions& options, TerminalStreams streams, bool progressBar);

} // namespace cli
