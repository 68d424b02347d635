#pragma once

// Whether frames of a multi-frame file were lost to damage: a GIF or TIFF
// cut short gives its first frames and hides that more were there.

#include <QString>

namespace imaging {

// True when the frames CountFrames finds stop at damaged or missing data
// rather than at the file's proper end, so that the frames after them are
// lost. False for other formats and for files that cannot be opened.
bool FramesCutShort(const QString& path);

} // namespace imaging
