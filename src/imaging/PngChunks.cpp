/*
 * Steps through a PNG's chunks by their declared lengths, testing only bounds; the checksum is
 * compared in a separate call that the walk never makes.
 */
#include "imaging/PngChunks.h"

#include "imaging/BigEndian.h"

#include <algorithm>
#include <libdeflate.h>

namespace imaging {

bool HasPngSignature(std::span<const uint8_t> bytes) {
    return bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0;
}

bool PngChunk::Intact() const {
    return whole && libdeflate_crc32(0, type, 4 + size_t(length)) == BigEndian32(data + length);
}

size_t PngChunk::DataWithin(size_t bytesSize) const {
    return std::min<size_t>(length, bytesSize - offset - 8);
}

bool PngChunks::Next(PngChunk& chunk) {
    if (pos_ > bytes_.size() || bytes_.size() - pos_ < 8)
        return false;
    const uint8_t* at = bytes_.data() + pos_;
    chunk.offset = pos_;
    chunk.length = BigEndian32(at);
    chunk.type = at + 4;
    chunk.data = at + 8;
    // The test for 12 comes first, or the subtraction would wrap below zero.
    chunk.whole = bytes_.size() - pos_ >= 12 && chunk.length <= bytes_.size() - pos_ - 12;
    // A whole 13-byte chunk at 8 leads to 33; a cut-off one puts the position past the size, so
    // the next call returns false.
    pos_ = chunk.whole ? pos_ + 12 + size_t(chunk.length) : bytes_.size() + 1;
    return true;
}

} // namespace imaging
