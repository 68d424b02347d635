#pragma once

// LZW coding as PDF's LZWDecode filter reads it with its default EarlyChange 1:
// codes of 9 to 12 bits, most significant bit first, 256 clears the table and
// 257 ends the data.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging {

class LzwEncoder {
public:
    // Coded bytes are appended to `out`; the caller may take them away
    // between calls.
    explicit LzwEncoder(std::vector<uint8_t>& out);

    void Write(const uint8_t* data, size_t size);
    void Finish(); // the last code, the end code and the last partial byte

private:
    uint8_t* Emit(uint8_t* dest, unsigned code, int width);
    void ResetTable();

    std::vector<uint8_t>& out_;
    // Open addressing on prefix code and byte. An entry is generation << 32 |
    // key << 12 | code; entries of an older generation are empty, so a table
    // restart costs no clearing.
    std::vector<uint64_t> table_;
    uint64_t generation_ = 1;
    uint64_t bits_ = 0;
    int bitCount_ = 0;
    int width_ = 9;
    unsigned next_ = 258;
    int prefix_ = -1; // code of the string matched so far
};

} // namespace imaging
