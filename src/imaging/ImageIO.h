#pragma once

// The format registry and the decoders.

#include "imaging/IOControl.h"
#include "imaging/Picture.h"

#include <QImage>
#include <QString>
#include <QStringList>

namespace imaging {

enum class LoadStatus {
    Ok,
    OpenFailed,   // the file cannot be opened
    Failed,       // anything else: damaged or unsupported data, too large, aborted
    TooManyScans, // a JPEG with more scans than any encoder writes
    TimedOut,     // the decoder ran over its time
    OutOfMemory,  // the memory the picture needs could not be had
};

// The file's kind judged from its content, as the conversion engine needs it.
enum class FileKind { Tiff, Gif, CameraRaw, Other };

// Decoded pictures above this many pixels are refused before any large
// allocation, so a crafted header cannot exhaust memory.
constexpr long long kMaxPixels = 400LL * 1000 * 1000;

// A picture or file the size limits refused: its size in pixels, or the
// file's size when it was too big to read; all 0 when nothing was refused.
struct TooLargeSize {
    long long width = 0;
    long long height = 0;
    long long fileBytes = 0;
    bool Refused() const { return (width > 0 && height > 0) || fileBytes > 0; }
};

// What the size limits refused during the last LoadPicture on this thread,
// so that a failed load can be reported as too large rather than damaged.
TooLargeSize LastTooLargeSize();

// "too large: W x H pixels, more than the N million a picture may have" (or
// the file's size); "" when the last load refused nothing for its size.
QString TooLargeReason();

struct RawOptions {
    bool useCameraWB = true;
    bool quickInterpolate = false;
};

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

// Composites an alpha channel onto white; pictures without alpha are unchanged.
void RemoveAlphaChannel(Picture& picture);

// A thumbnail that fits boxW x boxH, for the image list. It fails exactly
// when LoadPicture of frame 0 would.
QImage LoadThumbnail(const QString& path, int boxW, int boxH, LoadStatus* status = nullptr);

// Loads the camera-RAW plug-in library by its file name; false when absent or
// unusable, and RAW files are then not read.
bool InstallRawPlugin(const QString& libraryPath);
bool RawPluginInstalled();

} // namespace imaging
