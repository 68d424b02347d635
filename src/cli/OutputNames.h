#pragma once

// Names of the files written for separate documents.

#include <QString>

namespace cli {

// The picture's name without folder and extension; the whole file name when
// it has no extension.
QString OutputBaseName(const QString& picturePath);

// Frame `frame` of a multi-frame picture goes to `dest`, or, when a file of
// that name exists at this moment, to folder/name(frame).ext beside it.
QString FrameOutputPath(const QString& dest, int frame);

} // namespace cli
