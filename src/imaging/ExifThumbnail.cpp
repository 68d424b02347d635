#include "imaging/ExifThumbnail.h"

#include <cstring>

namespace imaging::detail {

namespace {

constexpr unsigned kTagCompression = 0x0103;
constexpr unsigned kTagOrientation = 0x0112;
constexpr unsigned kTagThumbnailOffset = 0x0201;
constexpr unsigned kTagThumbnailLength = 0x0202;
constexpr unsigned kJpegCompression = 6;
constexpr unsigned kTypeShort = 3;
constexpr unsigned kTypeLong = 4;

// The TIFF structure inside the Exif block; every read is bounds-checked.
struct TiffReader {
    const uint8_t* base;
    size_t size;
    bool little;

    bool U16(size_t at, uint32_t& v) const {
        if (at > size || size - at < 2)
            return false;
        v = little ? base[at] | base[at + 1] << 8 : base[at] << 8 | base[at + 1];
        return true;
    }
    bool U32(size_t at, uint32_t& v) const {
        uint32_t a = 0, b = 0;
        if (!U16(at, a) || !U16(at + 2, b))
            return false;
        v = little ? a | b << 16 : a << 16 | b;
        return true;
    }
    // A single SHORT or LONG held in the entry itself.
    bool EntryValue(size_t entry, uint32_t& v) const {
        uint32_t type = 0, count = 0;
        if (!U16(entry + 2, type) || !U32(entry + 4, count) || count != 1)
            return false;
        if (type == kTypeShort)
            return U16(entry + 8, v);
        return type == kTypeLong && U32(entry + 8, v);
    }
};

bool ThumbnailInTiff(const uint8_t* tiff, size_t size, ByteRange& range) {
    if (size < 8)
        return false;
    TiffReader reader{tiff, size, false};
    if (tiff[0] == 'I' && tiff[1] == 'I')
        reader.little = true;
    else if (tiff[0] != 'M' || tiff[1] != 'M')
        return false;
    uint32_t magic = 0, ifd0 = 0, count0 = 0, ifd1 = 0, count1 = 0;
    if (!reader.U16(2, magic) || magic != 42 || !reader.U32(4, ifd0) || !reader.U16(ifd0, count0) ||
        !reader.U32(size_t(ifd0) + 2 + 12 * size_t(count0), ifd1) || ifd1 == 0 ||
        !reader.U16(ifd1, count1))
        return false;
    uint32_t offset = 0, length = 0, compression = kJpegCompression;
    for (uint32_t i = 0; i < count1; ++i) {
        const size_t entry = size_t(ifd1) + 2 + 12 * size_t(i);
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
    if (compression != kJpegCompression || offset == 0 || length < 4 || offset > size ||
        size - offset < length)
        return false;
    range = {offset, length};
    return tiff[offset] == 0xFF && tiff[offset + 1] == 0xD8;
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
    static const char kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (tiffSize >= 6 && std::memcmp(tiff, kExif, 6) == 0) {
        tiff += 6;
        tiffSize -= 6;
    }
    if (tiffSize < 8)
        return false;
    TiffReader reader{tiff, tiffSize, false};
    if (tiff[0] == 'I' && tiff[1] == 'I')
        reader.little = true;
    else if (tiff[0] != 'M' || tiff[1] != 'M')
        return false;
    uint32_t magic = 0, ifd0 = 0, count = 0;
    if (!reader.U16(2, magic) || magic != 42 || !reader.U32(4, ifd0) || !reader.U16(ifd0, count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = size_t(ifd0) + 2 + 12 * size_t(i);
        uint32_t tag = 0, value = 0;
        if (!reader.U16(entry, tag))
            return false;
        if (tag != kTagOrientation)
            continue;
        if (!reader.EntryValue(entry, value))
            return false;
        orientation = value > 8 ? 0 : static_cast<int>(value);
        return true;
    }
    return false;
}

} // namespace imaging::detail
