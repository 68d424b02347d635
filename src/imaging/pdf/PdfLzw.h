#pragma once

// LZW coding as PDF's LZWDecode filter reads it with its default EarlyChange 1:
// codes of 9 to 12 bits, most significant bit first, 256 clears the table and
// 257 ends the data.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace imaging {

class LzwEncoder {
public:
    LzwEncoder();

    void Write(const uint8_t* data, size_t size);
    void Finish(); // the last code, the end code and the last partial byte

    // The coded bytes so far; the caller takes them away between calls.
    const uint8_t* Data() const { return buffer_.get(); }
    size_t Size() const { return size_; }
    void Clear() { size_ = 0; }

private:
    uint8_t* Emit(uint8_t* dest, unsigned code, int width);
    // Room for `more` bytes after the coded ones; never cleared, as every
    // byte handed out is written first.
    uint8_t* Reserve(size_t more);

    std::unique_ptr<uint8_t[]> buffer_;
    size_t capacity_ = 0;
    size_t size_ = 0;
    // Open addressing on prefix code and byte. An entry is key << 12 | code,
    // 0 when empty (no code below 258 is stored).
    std::vector<uint32_t> table_;
    uint64_t bits_ = 0;
    int bitCount_ = 0;
    int width_ = 9;
    unsigned next_ = 258;
    int prefix_ = -1; // code of the string matched so far
};

} // namespace imaging
