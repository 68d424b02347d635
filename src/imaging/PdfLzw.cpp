/*
 * Codes bytes as LZW. Write lengthens the current string while the table knows it, then emits its
 * code and enters the string plus the next byte under a new code. The string carries over between
 * calls in prefix_, so input may be split anywhere, and Finish must come last to send what is
 * pending.
 */
#include "imaging/PdfLzw.h"

#include <algorithm>

namespace imaging {
namespace {

constexpr unsigned kClear = 256;
constexpr unsigned kEnd = 257;
constexpr unsigned kFirstFree = 258;
// The table is restarted before a decoder could want a 13-bit code.
constexpr unsigned kRestartAt = 4093;
constexpr int kTableBits = 14;
constexpr uint32_t kTableMask = (1u << kTableBits) - 1;

uint32_t Slot(uint32_t key) {
    return (key * 2654435761u) >> (32 - kTableBits);
}

// With EarlyChange 1 the reader widens its codes one entry before the table
// needs it; `next` is the next code the reader will assign.
int WidthFor(unsigned next) {
    if (next >= 2048)
        return 12;
    if (next >= 1024)
        return 11;
    if (next >= 512)
        return 10;
    return 9;
}

} // namespace

LzwEncoder::LzwEncoder(std::vector<uint8_t>& out) : out_(out), table_(1u << kTableBits, 0) {
    Emit(kClear, width_);
}

void LzwEncoder::ResetTable() {
    std::fill(table_.begin(), table_.end(), 0u);
    next_ = kFirstFree;
    width_ = 9;
}

int LzwEncoder::Find(uint32_t key) const {
    // Ends at an empty slot, and there is one: at most 3835 entries (258 to 4092) share 16384
    // slots. An entry is never 0, as its code is at least 258.
    for (uint32_t i = Slot(key);; i = (i + 1) & kTableMask) {
        const uint32_t entry = table_[i];
        if (entry == 0)
            return -1;
        if ((entry >> 12) == key)
            return static_cast<int>(entry & 0xFFF);
    }
}

void LzwEncoder::Insert(uint32_t key, unsigned code) {
    uint32_t i = Slot(key);
    while (table_[i] != 0)
        i = (i + 1) & kTableMask;
    table_[i] = key << 12 | code;
}

void LzwEncoder::Emit(unsigned code, int width) {
    // Fewer than 32 bits wait here and a code adds at most 12, so 64 bits hold them. Bits already
    // written are not masked off; the cast to 32 bits drops them.
    bits_ = bits_ << width | code;
    bitCount_ += width;
    if (bitCount_ >= 32) {
        bitCount_ -= 32;
        const uint32_t word = static_cast<uint32_t>(bits_ >> bitCount_);
        const uint8_t bytes[4] = {static_cast<uint8_t>(word >> 24),
                                  static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8),
                                  static_cast<uint8_t>(word)};
        out_.insert(out_.end(), bytes, bytes + 4);
    }
}

void LzwEncoder::Write(const uint8_t* data, size_t size) {
    size_t i = 0;
    if (prefix_ < 0 && size > 0)
        prefix_ = data[i++];
    for (; i < size; ++i) {
        const uint8_t byte = data[i];
        const uint32_t key = static_cast<uint32_t>(prefix_) << 8 | byte;
        const int code = Find(key);
        if (code >= 0) {
            prefix_ = code;
            continue;
        }
        Emit(static_cast<unsigned>(prefix_), width_);
        Insert(key, next_++);
        width_ = WidthFor(next_);
        if (next_ == kRestartAt) {
            Emit(kClear, width_);
            ResetTable();
        }
        // The byte that ended the match is in no emitted code yet, so it starts the next string,
        // even across a table restart.
        prefix_ = byte;
    }
}

void LzwEncoder::Finish() {
    if (prefix_ >= 0) {
        // If next_ is 511, this code takes 9 bits and the end code 10.
        Emit(static_cast<unsigned>(prefix_), width_);
        // The reader adds an entry for the code just read before it reads
        // the end code.
        Emit(kEnd, WidthFor(next_ + 1));
    } else {
        Emit(kEnd, width_);
    }
    prefix_ = -1;
    while (bitCount_ > 0) {
        // A negative shift pads the last byte with zeros: of 27 bits, the final 3 move up by 5.
        const int shift = bitCount_ - 8;
        out_.push_back(static_cast<uint8_t>(shift >= 0 ? bits_ >> shift : bits_ << -shift));
        bitCount_ -= 8;
    }
    bitCount_ = 0;
    bits_ = 0;
}

} // namespace imaging
