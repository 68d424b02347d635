#pragma once

// A JPEG file's load: the file is read once, whole; a file that can pass
// through keeps those bytes to be written as they are, any other is decoded
// from them.

#include "imaging/IOControl.h"
#include "imaging/LoadStatus.h"
#include "imaging/Picture.h"

#include <QString>

namespace imaging::detail {

LoadStatus LoadJpegFile(const QString& path, IOControl& io, Picture& out);

} // namespace imaging::detail
