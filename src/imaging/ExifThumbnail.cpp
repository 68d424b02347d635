/*
 * Finds the embedded JPEG thumbnail and the orientation in Exif data. For JPEG input the marker
 * segments are walked to the Exif block, whose TIFF structure is then read through ExifTiffReader;
 * a bare Exif block enters at that second step. Offsets inside the block count from its TIFF
 * header, so a thumbnail range is shifted to the start of the JPEG data before it is returned.
 */
#include "imaging/ExifThumbnail.h"

#include "imaging/ExifTiff.h"

#include <cstring>

namespace imaging::detail {

namespace {

constexpr unsigned kTagCompression = 0x0103;
constexpr unsigned kTagOrientation = 0x0112;
constexpr unsigned kTagThumbnailOffset = 0x0201;
constexpr unsigned kTagThumbnailLength = 0x0202;
constexpr unsigned kJpegCompression = 6;
bool ThumbnailInTiff(const uint8_t* tiff, size_t size, ByteRange& range) {
    ExifTiffReader reader;
    uint32_t ifd0 = 0, count0 = 0, ifd1 = 0, count1 = 0;
    // The link to the next IFD follows the last entry, just where entry number `count0` would
    // begin: with IFD0 at 8 and 2 entries, at 8 + 2 + 24 = 34. A link of 0 means there is no IFD1.
    if (!OpenExifTiff(tiff, size, reader, ifd0, count0) ||
        !reader.U32(ExifTiffReader::Entry(ifd0, count0), ifd1) || ifd1 == 0 ||
        !reader.U16(ifd1, count1))
        return false;
    // A missing compression tag is taken as JPEG, while a missing offset or length stays 0 and is
    // refused below.
    uint32_t offset = 0, length = 0, compression = kJpegCompression;
    for (uint32_t i = 0; i < count1; ++i) {
        const size_t entry = ExifTiffReader::Entry(ifd1, i);
        uint32_t tag = 0, value = 0;
        if (!reader.U16(entry, tag))
            return false;
        if (tag != kTagCompression && tag != kTagThumbnailOffset && tag != kTagThumbnailLength)
            continue;
        if (!reader.EntryValue(entry, value))
            return false;
        if (tag == kTagCompression)
            compression = value;
        else if (tag == kTagThumbnailOffset)
            offset = value;
        else
            length = value;
    }
    // The offset is compared with the size before the subtraction, which would otherwise wrap. A
    // length of at least 4 also keeps the two bytes tested below within the block.
    if (compression != kJpegCompression || offset == 0 || length < 4 || offset > reader.size ||
        reader.size - offset < length)
        return false;
    range = {offset, length};
    return reader.base[offset] == 0xFF && reader.base[offset + 1] == 0xD8;
}

// The TIFF structure of the first Exif block of JPEG data; false when there
// is none before the scan or the markers do not hold together.
bool FindExifTiff(const uint8_t* data, size_t size, size_t& tiffStart, size_t& tiffSize) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    static const char kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    size_t pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF)
            return false;
        const int marker = data[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // the scan starts: no more metadata
            return false;
        // The stored length includes its own two bytes but not the marker. For a segment at 2 with
        // length 100, the TIFF structure starts at 2 + 4 + 6 = 12 with 92 bytes, and the next
        // marker is at 104.
        const size_t length = size_t(data[pos + 2]) << 8 | data[pos + 3];
        if (length < 2 || size - pos - 2 < length)
            return false;
        if (marker == 0xE1 && length >= 2 + sizeof kExif &&
            std::memcmp(data + pos + 4, kExif, sizeof kExif) == 0) {
            tiffStart = pos + 4 + sizeof kExif;
            tiffSize = length - 2 - sizeof kExif;
            return true;
        }
        pos += 2 + length;
    }
    return false;
}

} // namespace

bool FindExifThumbnail(const uint8_t* data, size_t size, ByteRange& range) {
    size_t tiffStart = 0, tiffSize = 0;
    if (!FindExifTiff(data, size, tiffStart, tiffSize) ||
        !ThumbnailInTiff(data + tiffStart, tiffSize, range))
        return false;
    range.offset += tiffStart;
    return true;
}

bool FindExifOrientation(const uint8_t* data, size_t size, int& orientation) {
    size_t tiffStart = 0, tiffSize = 0;
    return FindExifTiff(data, size, tiffStart, tiffSize) &&
           ExifTiffOrientation(data + tiffStart, tiffSize, orientation);
}

bool ExifTiffOrientation(const uint8_t* tiff, size_t tiffSize, int& orientation) {
    ExifTiffReader reader;
    uint32_t ifd0 = 0, count = 0;
    if (!OpenExifTiff(tiff, tiffSize, reader, ifd0, count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = ExifTiffReader::Entry(ifd0, i);
        uint32_t tag = 0, value = 0;
        if (!reader.U16(entry, tag))
            return false;
        if (tag != kTagOrientation)
            continue;
        if (!reader.EntryValue(entry, value))
            return false;
        // The first orientation tag decides. `orientation` is written only on success, so a
        // caller's default survives a false result.
        orientation = value > 8 ? 0 : static_cast<int>(value);
        return true;
    }
    return false;
}

} // namespace imaging::detail
