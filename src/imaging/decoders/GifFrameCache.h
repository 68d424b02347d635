#pragma once

// Frames of a GIF file read in turn, as a conversion asks for them: the
// file's composed canvas is kept between loads, so frame k+1 costs one
// frame's work, not k+1 frames'.

#include "imaging/IOControl.h"
#include "imaging/LoadStatus.h"
#include "imaging/Picture.h"

#include <QString>

namespace imaging::detail {

LoadStatus LoadGifFrame(const QString& path, int frame, IOControl& io, Picture& out);

} // namespace imaging::detail
