/*
 * Codes a 1-bit image as Group 4 data by letting libtiff write a TIFF into memory and then lifting
 * its single strip back out. Open ties a MemoryFile to libtiff through the client procedures,
 * which share its bytes and position. EncodeCcittG4 opens the same MemoryFile twice, first to
 * write and then to read, and it must outlive both handles because they hold a pointer to it.
 */
#include "imaging/pdf/PdfCcitt.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace imaging {
namespace {

// A TIFF file in memory, for libtiff's client procedures.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    toff_t pos = 0;
};

// A read that starts at or past the end gives 0, and one that crosses the end gives the bytes
// there are.
tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    if (f->pos >= f->bytes.size())
        return 0;
    const auto n = std::min<toff_t>(static_cast<toff_t>(size), f->bytes.size() - f->pos);
    std::memcpy(buf, f->bytes.data() + f->pos, n);
    f->pos += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t WriteProc(thandle_t h, void* buf, tmsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    try {
        // Growing also fills with zeros the gap left by a seek past the end. A failed allocation
        // becomes the -1 that libtiff takes as a write error, since an exception must not pass
        // through its C code.
        if (f->pos + size > f->bytes.size())
            f->bytes.resize(f->pos + size);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::memcpy(f->bytes.data() + f->pos, buf, static_cast<size_t>(size));
    f->pos += size;
    return size;
}

// The offset type is unsigned, so a negative step arrives as a huge number and wraps round to the
// right position when added.
toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    if (whence == SEEK_CUR)
        offset += f->pos;
    else if (whence == SEEK_END)
        offset += f->bytes.size();
    f->pos = offset;
    return offset;
}

// Nothing to close: the bytes are needed again after the writing handle is gone.
int CloseProc(thandle_t) {
    return 0;
}

toff_t SizeProc(thandle_t h) {
    return static_cast<MemoryFile*>(h)->bytes.size();
}

// Returning 0 says that the file cannot be mapped, so libtiff reads through ReadProc.
int MapProc(thandle_t, void**, toff_t*) {
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

// A handler set on the handle that returns non-zero keeps libtiff from going on to its global
// handlers, so nothing is printed.
int Quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

TIFF* Open(MemoryFile& file, const char* mode) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, Quiet, nullptr);
    TIFF* tif = TIFFClientOpenExt("g4", mode, &file, ReadProc, WriteProc, SeekProc, CloseProc,
                                  SizeProc, MapProc, UnmapProc, opts);
    TIFFOpenOptionsFree(opts);
    return tif;
}

} // namespace

bool EncodeCcittG4(const uint8_t* rows, int width, int height, size_t stride,
                   std::vector<uint8_t>* out) {
    if (width < 1 || height < 1)
        return false;
    MemoryFile file;
    TIFF* tif = Open(file, "w");
    if (!tif)
        return false;
    // The fax codec codes 0 bits as white runs: rows are inverted on the way
    // in, so the coded runs mean what PDF's default /BlackIs1 false reads.
    const size_t rowBytes = static_cast<size_t>((width + 7) / 8);
    std::vector<uint8_t> row(rowBytes);
    // Making the strip as high as the image puts all rows in one strip, which the reading half
    // relies on.
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width)) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height)) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
              TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
    for (int y = 0; ok && y < height; ++y) {
        const uint8_t* src = rows + stride * static_cast<size_t>(y);
        // Unused bits in the last byte are flipped too, which does no harm: the codec codes
        // `width` pixels and no more.
        for (size_t i = 0; i < rowBytes; ++i)
            row[i] = static_cast<uint8_t>(~src[i]);
        ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    // TIFFClose returns nothing, so flushing first is what brings a failed write to light.
    ok = ok && TIFFFlush(tif) == 1;
    TIFFClose(tif);
    if (!ok)
        return false;
    // The one strip's bytes are the G4 data.
    file.pos = 0;
    TIFF* in = Open(file, "rm");
    if (!in)
        return false;
    uint64_t* sizes = nullptr;
    // The raw read copies the coded bytes without decoding them. On false, `out` may already be
    // resized and its contents mean nothing.
    ok = TIFFNumberOfStrips(in) == 1 && TIFFGetField(in, TIFFTAG_STRIPBYTECOUNTS, &sizes) && sizes;
    if (ok) {
        try {
            out->resize(static_cast<size_t>(sizes[0]));
            ok = TIFFReadRawStrip(in, 0, out->data(), static_cast<tmsize_t>(sizes[0])) ==
                 static_cast<tmsize_t>(sizes[0]);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    TIFFClose(in);
    return ok;
}

} // namespace imaging
