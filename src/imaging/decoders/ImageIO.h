#pragma once

// The format registry and the decoders.

#include "imaging/IOControl.h"
#include "imaging/LoadStatus.h"
#include "imaging/Picture.h"
#include "imaging/decoders/RawPlugin.h"

#include <QImage>
#include <QString>
#include <QStringList>

namespace imaging {

// The file's kind judged from its content, as the conversion engine needs it.
enum class FileKind { Tiff, Gif, CameraRaw, Other };

// What the size limits refused during the last LoadPicture on this thread,
// so that a failed load can be reported as too large rather than damaged.
TooLargeSize LastTooLargeSize();

// "too large: W x H pixels, more than the N million a picture may have" (or
// the file's size); "" when the last load refused nothing for its size.
QString TooLargeReason();

// True when a reader is registered for the name's extension (letter case
// ignored): the built-in list plus the camera-RAW types of the plug-in.
bool HasImageReader(const QString& fileName);
QStringList ReadableExtensions(); // with dots, lower case

FileKind DetectFormat(const QString& path);

// Number of frames of a TIFF or GIF; 0 when none can be read.
int CountFrames(const QString& path);

// Loads frame `index` (0 for formats with one picture). A JPEG that can pass
// through is returned with `jpeg` set and no pixels.
LoadStatus LoadPicture(const QString& path, int index, const RawOptions& raw, IOControl& io,
                       Picture& out);

// Decodes the pixels of a picture that holds only its JPEG source.
LoadStatus DecodeJpegSource(Picture& picture, IOControl& io);

// A thumbnail that fits boxW x boxH, for the image list. It fails exactly
// when LoadPicture of frame 0 would.
QImage LoadThumbnail(const QString& path, int boxW, int boxH, LoadStatus* status = nullptr);

} // namespace imaging
