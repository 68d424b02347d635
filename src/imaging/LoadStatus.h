#pragma once

// What every decoder shares with the callers of the decoders: how a load
// ended, the size limits and the camera-RAW options.

namespace imaging {

enum class LoadStatus {
    Ok,
    OpenFailed,   // the file cannot be opened
    Failed,       // anything else: damaged or unsupported data, too large, aborted
    TooManyScans, // a JPEG with more scans than any encoder writes
    TimedOut,     // the decoder ran over its time
    OutOfMemory,  // the memory the picture needs could not be had
};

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

struct RawOptions {
    bool useCameraWB = true;
    bool quickInterpolate = false;
};

} // namespace imaging
