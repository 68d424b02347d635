#pragma once

// Pieces every decoder shares: the size guard, row progress, reading a file
// into memory and the colour conversions that end in 8-bit RGB or gray.

#include "imaging/IOControl.h"
#include "imaging/LoadStatus.h"
#include "imaging/MemoryReuse.h"
#include "imaging/Picture.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging::detail {

// True when width x height is a picture we are willing to hold in memory; a
// refusal is remembered for LastTooLargeSize.
bool SizeAcceptable(long long width, long long height);

void ClearTooLargeSize();
TooLargeSize RefusedForSize();
// Takes over a refusal made elsewhere (in a child decoder).
void NoteTooLargeSize(const TooLargeSize& size);

// True when a file of this many bytes may be read into memory.
bool FileSizeAcceptable(long long bytes);

// What one decode may hold at once, its own buffers included: one picture of
// the largest size as 8-bit RGBA, and a margin. Decoders estimate their need
// before they start and refuse, or decode less, above it.
constexpr unsigned long long kMaxDecodeBytes = kMaxPixels * 4ULL + (64ULL << 20);
inline bool DecodeMemoryAcceptable(unsigned long long bytes) {
    return bytes <= kMaxDecodeBytes;
}

// Sets the picture's size and format and allocates its pixels; false (and
// nothing allocated) when the size is refused or memory runs out.
bool AllocatePicture(Picture& picture, int width, int height, PixelFormat format);

// The same, but the pixels are only reserved, not cleared: they stay empty
// until the decoder has appended every row, in order, with AppendRow. A
// decode that stops early thus never leaves bytes nobody wrote.
bool ReservePicture(Picture& picture, int width, int height, PixelFormat format);

// Appends the next row (Stride() bytes) to a picture made by ReservePicture.
inline void AppendRow(Picture& picture, const uint8_t* row) {
    picture.pixels.insert(picture.pixels.end(), row, row + picture.Stride());
}

// Reports progress as rows are finished and tells the decoder when to stop.
class RowProgress {
public:
    RowProgress(IOControl& io, int totalRows);
    // Call after finishing row `row`; false when the load is to be aborted.
    bool Done(int row);
    void Finish() { io_.Progress(100); }

private:
    IOControl& io_;
    int total_;
    int lastPercent_ = -1;
};

// A decoder that runs out of memory says so here; LoadPicture then reports
// OutOfMemory instead of a plain failure. Per thread, as pictures load on
// several at once.
void NoteOutOfMemory();
// Whether memory ran out since the last call; clears the note.
bool TakeOutOfMemory();

// Reads the whole file. OpenFailed when it cannot be opened, Failed when it
// cannot be read or is too big to hold.
LoadStatus ReadFileBytes(const QString& path, std::vector<uint8_t>& out);
LoadStatus ReadFileBytes(const QString& path, FileBytes& out);
LoadStatus ReadFileBytes(const QString& path, HeldFileBytes& out);

// Reads up to `count` leading bytes; false when the file cannot be opened.
bool ReadFileHead(const QString& path, size_t count, std::vector<uint8_t>& out);

// CMYK ink values (0 = no ink) to RGB. Adobe-inverted data stores 255 - ink.
void CmykToRgb(const uint8_t* cmyk, uint8_t* rgb, int pixels, bool inverted);

// Packs a gray row whose samples are all 0 or 255 into 1 bit per pixel
// (bit set = white).
void PackBilevelRow(const uint8_t* gray, uint8_t* bits, int width);

// True when every sample is 0 or 255.
bool IsBlackAndWhite(const uint8_t* gray, size_t count);

// Converts a Gray8 picture into Bilevel in place when it holds only black and white.
void ReduceToBilevelIfPossible(Picture& picture);

// Straight alpha from premultiplied, in place, `channels` = 2 or 4 with alpha last.
void UnpremultiplyRow(uint8_t* row, int width, int channels);

} // namespace imaging::detail

namespace imaging::detail {

// Drops the alpha channel of an RGBA8 or GrayA8 picture whose every pixel is opaque.
void DropOpaqueAlpha(Picture& picture);

} // namespace imaging::detail
