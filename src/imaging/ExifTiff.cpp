/*
 * Reads numbers from the TIFF structure of an Exif block in either byte order. OpenExifTiff must
 * succeed first, since it sets the base that offsets count from and the byte order the other reads
 * depend on.
 */
#include "imaging/ExifTiff.h"

#include <cstring>

namespace imaging::detail {
namespace {
constexpr unsigned kTypeShort = 3;
constexpr unsigned kTypeLong = 4;
constexpr unsigned kTypeRational = 5;
} // namespace

bool ExifTiffReader::U16(size_t at, uint32_t& v) const {
    // Written as a subtraction so that a huge offset cannot wrap past the check: with size 10,
    // offset 8 passes and 9 fails.
    if (at > size || size - at < 2)
        return false;
    v = little ? base[at] | base[at + 1] << 8 : base[at] << 8 | base[at + 1];
    return true;
}

bool ExifTiffReader::U32(size_t at, uint32_t& v) const {
    uint32_t a = 0, b = 0;
    if (!U16(at, a) || !U16(at + 2, b))
        return false;
    v = little ? a | b << 16 : a << 16 | b;
    return true;
}

bool ExifTiffReader::EntryValue(size_t entry, uint32_t& v) const {
    uint32_t type = 0, count = 0;
    if (!U16(entry + 2, type) || !U32(entry + 4, count) || count != 1)
        return false;
    // A SHORT fills only the first two bytes of the four-byte value field. Read as a LONG, a
    // big-endian 6 would come out as 0x60000.
    if (type == kTypeShort)
        return U16(entry + 8, v);
    return type == kTypeLong && U32(entry + 8, v);
}

bool ExifTiffReader::EntryRational(size_t entry, double& v) const {
    uint32_t type = 0, count = 0, at = 0, numerator = 0, denominator = 0;
    if (!U16(entry + 2, type) || !U32(entry + 4, count) || type != kTypeRational || count != 1 ||
        !U32(entry + 8, at) || !U32(at, numerator) || !U32(size_t(at) + 4, denominator))
        return false;
    v = denominator ? double(numerator) / denominator : 0;
    return true;
}

bool OpenExifTiff(const uint8_t* data, size_t size, ExifTiffReader& reader, uint32_t& ifd0,
                  uint32_t& count) {
    static const char kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (size >= 6 && std::memcmp(data, kExif, 6) == 0) {
        data += 6;
        size -= 6;
    }
    if (size < 8)
        return false;
    reader = {data, size, false};
    if (data[0] == 'I' && data[1] == 'I')
        reader.little = true;
    else if (data[0] != 'M' || data[1] != 'M')
        return false;
    // The magic number is read in the byte order just chosen, so a wrong order mark fails here.
    uint32_t magic = 0;
    return reader.U16(2, magic) && magic == 42 && reader.U32(4, ifd0) && reader.U16(ifd0, count);
}

} // namespace imaging::detail
