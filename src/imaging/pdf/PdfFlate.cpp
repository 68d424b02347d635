#include "imaging/pdf/PdfFlate.h"

#include "imaging/DecodeSupport.h"

#include <cstdlib>
#include <libdeflate.h>
#include <memory>
#include <new>

namespace imaging {
namespace {

// Level 6 costs about twice level 1 and saves a tenth more on photos and
// scans; higher levels cost far more for little.
constexpr int kLevel = 6;

uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// The filter's cost: bytes read as signed, summed by size.
unsigned Cost(uint8_t value) {
    return value < 128 ? value : 256u - value;
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

} // namespace

void FilterPngRow(const uint8_t* row, const uint8_t* prev, size_t size, size_t bpp, uint8_t* out) {
    // Each candidate is measured first; only the winner is written.
    uint64_t cost[5] = {0, 0, 0, 0, 0};
    for (size_t i = 0; i < size; ++i) {
        const uint8_t left = i >= bpp ? row[i - bpp] : 0;
        const uint8_t upLeft = i >= bpp ? prev[i - bpp] : 0;
        cost[0] += Cost(row[i]);
        cost[1] += Cost(static_cast<uint8_t>(row[i] - left));
        cost[2] += Cost(static_cast<uint8_t>(row[i] - prev[i]));
        cost[4] += Cost(static_cast<uint8_t>(row[i] - Paeth(left, prev[i], upLeft)));
    }
    int best = 0;
    for (int f : {1, 2, 4})
        if (cost[f] < cost[best])
            best = f;
    out[0] = static_cast<uint8_t>(best);
    uint8_t* dest = out + 1;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t left = i >= bpp ? row[i - bpp] : 0;
        const uint8_t upLeft = i >= bpp ? prev[i - bpp] : 0;
        uint8_t predicted = 0;
        switch (best) {
        case 1:
            predicted = left;
            break;
        case 2:
            predicted = prev[i];
            break;
        case 4:
            predicted = Paeth(left, prev[i], upLeft);
            break;
        default:
            break;
        }
        dest[i] = static_cast<uint8_t>(row[i] - predicted);
    }
}

bool DeflateZlib(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(kLevel));
    if (!compressor) {
        detail::NoteOutOfMemory();
        return false;
    }
    try {
        out->resize(libdeflate_zlib_compress_bound(compressor.get(), size));
    } catch (const std::bad_alloc&) {
        detail::NoteOutOfMemory();
        return false;
    }
    const size_t written =
        libdeflate_zlib_compress(compressor.get(), data, size, out->data(), out->size());
    if (written == 0)
        return false;
    out->resize(written);
    return true;
}

} // namespace imaging
