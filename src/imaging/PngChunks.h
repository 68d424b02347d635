#pragma once

// The chunks of a PNG file held in memory, in file order. Every reader of
// PNG chunks walks them here; each decides what it does with a chunk that
// runs past the end of the bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace imaging {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool HasPngSignature(std::span<const uint8_t> bytes);

struct PngChunk {
    size_t offset = 0;   // of its length field in the file
    uint32_t length = 0; // of its data, as declared
    const uint8_t* type = nullptr;
    const uint8_t* data = nullptr;
    // Data and checksum lie within the bytes (with room for the length,
    // type and checksum fields when `length` is 0).
    bool whole = false;

    bool Is(const char* name) const { return std::memcmp(type, name, 4) == 0; }
    bool Critical() const { return (type[0] & 0x20) == 0; }
    // Whole, and its checksum over type and data matches.
    bool Intact() const;
    // The declared data that lies within the bytes.
    size_t DataWithin(size_t bytesSize) const;
};

class PngChunks {
public:
    // Walks from `start`, by default just after the signature.
    explicit PngChunks(std::span<const uint8_t> bytes, size_t start = 8)
        : bytes_(bytes), pos_(start) {}

    // The next chunk whose length and type fields lie within the bytes;
    // false at the end. After a chunk that is not whole, there is no next.
    bool Next(PngChunk& chunk);

private:
    std::span<const uint8_t> bytes_;
    size_t pos_;
};

} // namespace imaging
