#pragma once

// Numbers stored most significant byte first, as PNG, JPEG, JPEG 2000 and ICC
// profiles store them.

#include <cstdint>

namespace imaging {

inline uint32_t BigEndian16(const uint8_t* p) {
    return uint32_t{p[0]} << 8 | p[1];
}

inline uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

} // namespace imaging
