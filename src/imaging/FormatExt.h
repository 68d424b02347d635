#pragma once

#include "model/UnitDataRecord.h"

#include <QString>

namespace imaging {

// The output extension of a format, lower case without a dot; "" for a value
// outside the enumeration.
QString GetFormatExt(TImageFormat format);

} // namespace imaging
