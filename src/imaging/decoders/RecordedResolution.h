#pragma once

// The resolution a JPEG (JFIF or EXIF) or PNG (pHYs) file records for its
// pixels, read from the file's first bytes; and that of an EXIF block, as
// WebP and HEIF files carry one.

#include <QString>

#include <cstddef>
#include <cstdint>

namespace imaging {

struct Resolution {
    double x = 0; // dots per inch; 0 when none is recorded
    double y = 0;
};

// IFD0's XResolution, YResolution and ResolutionUnit of an EXIF block: its
// TIFF header, or "Exif\0\0" before it.
Resolution ExifResolution(const uint8_t* data, size_t size);
Resolution JpegResolution(const uint8_t* data, size_t size);
Resolution PngResolution(const uint8_t* data, size_t size);
// The file's first bytes that are looked at for a JPEG's or PNG's record.
constexpr qint64 kResolutionHeadBytes = 70000;
// Either of the above by the signature of a file whose bytes from its start
// are `data`; none for other files.
Resolution HeadResolution(const uint8_t* data, size_t size);
// The same, read from the file.
Resolution FileResolution(const QString& path);

} // namespace imaging
