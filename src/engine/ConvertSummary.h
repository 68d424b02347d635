#pragma once

// The line that sums up a conversion for the user, the same in the window's
// completion box and after the batch command's run.

#include "model/UnitDataRecord.h"

#include <QString>

namespace engine {

// Pictures converted, "/", pictures given, " image(s) are converted.": in
// both output modes the numbers count pictures, never documents.
QString ConvertedSummary(const TConvertReturnInfo& result);

} // namespace engine
