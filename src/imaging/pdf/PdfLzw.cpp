#include "imaging/pdf/PdfLzw.h"

#include <algorithm>

namespace imaging {
namespace {

constexpr unsigned kClear = 256;
constexpr unsigned kEnd = 257;
constexpr unsigned kFirstFree = 258;
// The table is restarted before a decoder could want a 13-bit code.
constexpr unsigned kRestartAt = 4093;
// 32 KiB of 4-byte entries, which stay in the first-level cache: the
// lookup of each byte waits for the one before it. At most 3835 entries
// are in use, under half the slots.
constexpr int kTableBits = 13;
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

// Room for the codes of `size` more bytes: at most one code of 12 bits per
// byte, a clear code per restart, the last code, the end code and padding.
size_t MaxCodedBytes(size_t size) {
    return size * 2 + 16;
}

// Appends `code` in `width` bits to those pending; each whole 32 bits go to
// `dest`, most significant first. Returns where the next bytes go.
inline uint8_t* EmitCode(uint8_t* dest, uint64_t& bits, int& bitCount, unsigned code, int width) {
    bits = bits << width | code;
    bitCount += width;
    if (bitCount >= 32) {
        bitCount -= 32;
        const auto word = static_cast<uint32_t>(bits >> bitCount);
        dest[0] = static_cast<uint8_t>(word >> 24);
        dest[1] = static_cast<uint8_t>(word >> 16);
        dest[2] = static_cast<uint8_t>(word >> 8);
        dest[3] = static_cast<uint8_t>(word);
        dest += 4;
    }
    return dest;
}

} // namespace

LzwEncoder::LzwEncoder() : table_(1u << kTableBits, 0) {
    size_ = static_cast<size_t>(Emit(Reserve(MaxCodedBytes(0)), kClear, width_) - Data());
}

uint8_t* LzwEncoder::Reserve(size_t more) {
    if (size_ + more > capacity_) {
        const size_t capacity = std::max(size_ + more, capacity_ * 2);
        std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
        if (size_ > 0)
            std::copy(buffer_.get(), buffer_.get() + size_, grown.get());
        buffer_ = std::move(grown);
        capacity_ = capacity;
    }
    return buffer_.get() + size_;
}

uint8_t* LzwEncoder::Emit(uint8_t* dest, unsigned code, int width) {
    return EmitCode(dest, bits_, bitCount_, code, width);
}

void LzwEncoder::Write(const uint8_t* data, size_t size) {
    if (size == 0)
        return;
    uint8_t* dest = Reserve(MaxCodedBytes(size));
    uint32_t* const table = table_.data();
    // The coder's state is kept in locals: a store through `dest` could
    // change any member, so members would be read again after each one.
    uint64_t bits = bits_;
    int bitCount = bitCount_;
    int width = width_;
    unsigned next = next_;
    size_t i = 0;
    if (prefix_ < 0)
        prefix_ = data[i++];
    unsigned prefix = static_cast<unsigned>(prefix_);
    for (; i < size; ++i) {
        const uint8_t byte = data[i];
        const uint32_t key = prefix << 8 | byte;
        uint32_t slot = Slot(key);
        for (;;) {
            const uint32_t entry = table[slot];
            if (entry == 0) {
                // Not in the table: the string so far is coded and the longer
                // one takes the free slot met on the way.
                dest = EmitCode(dest, bits, bitCount, prefix, width);
                table[slot] = key << 12 | next++;
                width = WidthFor(next);
                if (next == kRestartAt) {
                    dest = EmitCode(dest, bits, bitCount, kClear, width);
                    std::fill(table, table + (1u << kTableBits), 0);
                    next = kFirstFree;
                    width = 9;
                }
                prefix = byte;
                break;
            }
            if (entry >> 12 == key) {
                prefix = entry & 0xFFF;
                break;
            }
            slot = (slot + 1) & kTableMask;
        }
    }
    prefix_ = static_cast<int>(prefix);
    bits_ = bits;
    bitCount_ = bitCount;
    width_ = width;
    next_ = next;
    size_ = static_cast<size_t>(dest - Data());
}

void LzwEncoder::Finish() {
    uint8_t* dest = Reserve(MaxCodedBytes(0));
    if (prefix_ >= 0) {
        dest = Emit(dest, static_cast<unsigned>(prefix_), width_);
        // The reader adds an entry for the code just read before it reads
        // the end code.
        dest = Emit(dest, kEnd, WidthFor(next_ + 1));
    } else {
        dest = Emit(dest, kEnd, width_);
    }
    prefix_ = -1;
    while (bitCount_ > 0) {
        const int shift = bitCount_ - 8;
        *dest++ = static_cast<uint8_t>(shift >= 0 ? bits_ >> shift : bits_ << -shift);
        bitCount_ -= 8;
    }
    bitCount_ = 0;
    bits_ = 0;
    size_ = static_cast<size_t>(dest - Data());
}

} // namespace imaging
