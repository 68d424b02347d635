/*
 * Finds the dots per inch an image records by walking JPEG segments, PNG chunks or EXIF entries in
 * memory, without decoding pixels. A path is read into a bounded head, which is tried as JPEG and
 * then as PNG; the JPEG walk hands EXIF segments to the EXIF reader. Values per centimetre or
 * metre are converted to inches. A zero result stands for an unopened file, a foreign format and a
 * missing record alike.
 */
#include "imaging/decoders/RecordedResolution.h"

#include "imaging/BigEndian.h"
#include "imaging/ExifTiff.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace imaging {
Resolution ExifResolution(const uint8_t* data, size_t size) {
    constexpr uint32_t kTagXResolution = 0x011A, kTagYResolution = 0x011B,
                       kTagResolutionUnit = 0x0128;
    detail::ExifTiffReader reader;
    uint32_t ifd0 = 0, count = 0;
    if (!detail::OpenExifTiff(data, size, reader, ifd0, count))
        return {};
    double x = 0, y = 0;
    uint32_t unit = 2; // inches, when none is recorded
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = detail::ExifTiffReader::Entry(ifd0, i);
        uint32_t tag = 0;
        // An unreadable entry ends the loop, but values already found are kept.
        if (!reader.U16(entry, tag))
            break;
        if (tag == kTagResolutionUnit)
            reader.EntryValue(entry, unit);
        else if (tag == kTagXResolution)
            reader.EntryRational(entry, x);
        else if (tag == kTagYResolution)
            reader.EntryRational(entry, y);
    }
    // Checked after the loop because the unit's entry may follow the values it applies to. Any
    // other unit gives no physical size, so both values are dropped.
    if (unit != 2 && unit != 3)
        return {};
    // Dots per centimetre become dots per inch: 118 * 2.54 = 299.72.
    const double factor = unit == 3 ? 2.54 : 1;
    return {x * factor, y * factor};
}

Resolution JpegResolution(const uint8_t* d, size_t size) {
    Resolution exif;
    if (size < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return {};
    size_t at = 2;
    while (at + 4 <= size && d[at] == 0xFF) {
        const uint8_t marker = d[at + 1];
        // Scan data or the end of the image: no further segments are searched.
        if (marker == 0xDA || marker == 0xD9)
            break;
        const size_t length = BigEndian16(d + at + 2);
        const uint8_t* body = d + at + 4;
        // The length counts its own two bytes. The body is clipped to the bytes at hand, as the
        // head may end inside a segment.
        const size_t bodySize = length >= 2 ? std::min(length - 2, size - at - 4) : 0;
        if (marker == 0xE0 && bodySize >= 12 && std::equal(body, body + 5, "JFIF")) {
            const int units = body[7];
            const double x = BigEndian16(body + 8), y = BigEndian16(body + 10);
            // Other units give only an aspect ratio, so the walk goes on and EXIF may still supply
            // a resolution.
            if (units == 1 || units == 2) {
                const double factor = units == 2 ? 2.54 : 1;
                return {x * factor, y * factor};
            }
        }
        // EXIF is held back rather than returned, so a later JFIF density still wins. Another EXIF
        // segment is tried only while x is zero.
        if (marker == 0xE1 && bodySize > 6 && std::equal(body, body + 6, "Exif\0\0") && exif.x == 0)
            exif = ExifResolution(body + 6, bodySize - 6);
        at += 2 + length;
    }
    return exif;
}

Resolution PngResolution(const uint8_t* d, size_t size) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 || !std::equal(kSignature, kSignature + 8, d))
        return {};
    size_t at = 8;
    while (at + 8 <= size) {
        const uint32_t length = BigEndian32(d + at);
        const uint8_t* type = d + at + 4;
        if (std::equal(type, type + 4, "IDAT"))
            break;
        // The 8 bytes of length and type plus 9 of data must all be present.
        if (std::equal(type, type + 4, "pHYs") && length == 9 && at + 17 <= size) {
            if (d[at + 16] != 1) // the unit: only the metre gives a resolution
                return {};
            // Pixels per metre to dots per inch: 2835 * 0.0254 is about 72.
            return {BigEndian32(d + at + 8) * 0.0254, BigEndian32(d + at + 12) * 0.0254};
        }
        // Length, type and checksum take 12 bytes beside the data.
        at += 12 + size_t(length);
    }
    return {};
}

Resolution HeadResolution(const uint8_t* data, size_t size) {
    // Resolution records sit before the picture data; EXIF blocks are at
    // most 64 KiB.
    size = std::min<size_t>(size, kResolutionHeadBytes);
    const Resolution jpeg = JpegResolution(data, size);
    return jpeg.x > 0 ? jpeg : PngResolution(data, size);
}

Resolution FileResolution(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(kResolutionHeadBytes);
    return HeadResolution(reinterpret_cast<const uint8_t*>(head.constData()),
                          static_cast<size_t>(head.size()));
}

} // namespace imaging
