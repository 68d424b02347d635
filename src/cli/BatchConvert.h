#pragma once

// The batch conversion over the imaging layer: every picture loaded, made
// opaque and written, one at a time through one working picture.

#include "cli/CliOptions.h"

#include <QTextStream>

namespace cli {

enum ExitCode { kExitOk = 0, kExitSomeFailed = 1, kExitUsage = 2 };

// Runs the conversion the options ask for; every picture or frame that could
// not be read or written is named on `errors` with the reason.
int RunBatch(const CliOptions& options, QTextStream& errors);

} // namespace cli
