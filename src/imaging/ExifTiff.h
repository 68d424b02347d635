#pragma once

// The TIFF structure inside an Exif block, as JPEG, PNG, WebP and HEIF files
// carry it; every read is bounds-checked against the block.

#include <cstddef>
#include <cstdint>

namespace imaging::detail {

struct ExifTiffReader {
    const uint8_t* base = nullptr; // the TIFF header
    size_t size = 0;
    bool little = false;

    bool U16(size_t at, uint32_t& v) const;
    bool U32(size_t at, uint32_t& v) const;
    // A single SHORT or LONG held in the entry itself.
    bool EntryValue(size_t entry, uint32_t& v) const;
    // A single RATIONAL, which lies where the entry points; a zero
    // denominator reads as 0.
    bool EntryRational(size_t entry, double& v) const;
    // The offset of an IFD's entry `index`; every entry is 12 bytes.
    static size_t Entry(uint32_t ifd, uint32_t index) {
        return size_t(ifd) + 2 + 12 * size_t(index);
    }
};

// Opens the TIFF header at `data` ("Exif\0\0" before it is skipped) and gives
// the offset of IFD0 and its entry count; false when the block is no TIFF
// structure.
bool OpenExifTiff(const uint8_t* data, size_t size, ExifTiffReader& reader, uint32_t& ifd0,
                  uint32_t& count);

} // namespace imaging::detail
