/*
 * Prepares image rows for a FlateDecode stream: FilterPngRow picks and applies a PNG filter to one
 * row, and DeflateZlib packs a whole buffer into one zlib stream. Filtering takes two passes, one
 * to add up the cost of the candidates and one to write the winner. In both, a vector loop may
 * take the middle of the row while the plain loops take the first pixel and the tail, or the full
 * row where no vector code is in use. The two kinds must agree byte for byte, or the output would
 * depend on the processor. Average, type 3, is not a candidate.
 */
#include "imaging/pdf/PdfFlate.h"

#include "imaging/DecodeSupport.h"
#include "imaging/PixelRows.h"

#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <new>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <smmintrin.h> // compiled for and called on SSE4.1 processors only
#define LUMORA_FILTER_SSE41 1
#endif

namespace imaging {
namespace {

// Level 6 costs about twice level 1 and saves a tenth more on photos and
// scans; higher levels cost far more for little.
constexpr int kLevel = 6;

// Picks the neighbour nearest to a + b - c, with ties going to a, then b. For a = 10, b = 20, c =
// 15 the estimate is 15, the distances are 5, 5 and 0, and c wins. PNG fixes this tie order, and a
// decoder repeats it.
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
    // 250 stands for -6 and costs 6; 128 stands for -128 and costs 128.
    return value < 128 ? value : 256u - value;
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// The costs of bytes [from, to) under each filter, added to `cost`.
void PlainCosts(const uint8_t* row, const uint8_t* prev, size_t from, size_t to, size_t bpp,
                uint64_t* cost) {
    for (size_t i = from; i < to; ++i) {
        // Neighbours left of the row's first pixel count as zero, as PNG defines them.
        const uint8_t left = i >= bpp ? row[i - bpp] : 0;
        const uint8_t upLeft = i >= bpp ? prev[i - bpp] : 0;
        cost[0] += Cost(row[i]);
        // Differences wrap modulo 256, which the decoder undoes by adding modulo 256.
        cost[1] += Cost(static_cast<uint8_t>(row[i] - left));
        cost[2] += Cost(static_cast<uint8_t>(row[i] - prev[i]));
        cost[4] += Cost(static_cast<uint8_t>(row[i] - Paeth(left, prev[i], upLeft)));
    }
}

// Bytes [from, to) filtered with `filter` into `dest`.
void PlainFilter(const uint8_t* row, const uint8_t* prev, size_t from, size_t to, size_t bpp,
                 int filter, uint8_t* dest) {
    for (size_t i = from; i < to; ++i) {
        const uint8_t left = i >= bpp ? row[i - bpp] : 0;
        const uint8_t upLeft = i >= bpp ? prev[i - bpp] : 0;
        uint8_t predicted = 0;
        switch (filter) {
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

#if defined(LUMORA_FILTER_SSE41)
// Sixteen bytes at a time from the first whole pixel on, where every byte
// has a left neighbour; the same sums and bytes as the plain loops.
#define LUMORA_SSE41_CODE __attribute__((target("sse4.1")))

// Paeth's prediction for eight 16-bit lanes.
inline __attribute__((always_inline)) LUMORA_SSE41_CODE __m128i PaethLanes(__m128i a, __m128i b,
                                                                           __m128i c) {
    // With p = a + b - c, the distances reduce to |b - c|, |a - c| and |a + b - 2c|. The last is
    // at most 510, so 16-bit lanes cannot overflow.
    const __m128i bc = _mm_sub_epi16(b, c);
    const __m128i pa = _mm_abs_epi16(bc);
    const __m128i pb = _mm_abs_epi16(_mm_sub_epi16(a, c));
    const __m128i pc = _mm_abs_epi16(_mm_add_epi16(a, _mm_sub_epi16(bc, c)));
    // The exact opposite of the plain test for a, with strict comparisons, so ties still go to a
    // and then to b.
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i bOrC = _mm_blendv_epi8(b, c, _mm_cmpgt_epi16(pb, pc));
    return _mm_blendv_epi8(a, bOrC, notA);
}

// The bytes are widened with zeros to 16 bits, eight at a time. Packing them back loses nothing,
// because a prediction is one of the three input bytes.
inline __attribute__((always_inline)) LUMORA_SSE41_CODE __m128i PaethBytes(__m128i a, __m128i b,
                                                                           __m128i c) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = PaethLanes(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                   _mm_unpacklo_epi8(c, zero));
    const __m128i high = PaethLanes(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                    _mm_unpackhi_epi8(c, zero));
    return _mm_packus_epi16(low, high);
}

inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Returns where the plain loop goes on.
LUMORA_SSE41_CODE size_t Sse41Costs(const uint8_t* row, const uint8_t* prev, size_t size,
                                    size_t bpp, uint64_t* cost) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sum[4] = {zero, zero, zero, zero}; // none, sub, up, Paeth
    // Starting at the second pixel keeps the reads at i - bpp inside the row. With size 3000 and
    // bpp 3, the loop covers bytes 3 to 2994 and returns 2995, leaving 5 for the plain loop.
    size_t i = bpp;
    for (; i + 16 <= size; i += 16) {
        const __m128i x = Load(row + i);
        const __m128i a = Load(row + i - bpp);
        const __m128i b = Load(prev + i);
        const __m128i c = Load(prev + i - bpp);
        const __m128i filtered[4] = {x, _mm_sub_epi8(x, a), _mm_sub_epi8(x, b),
                                     _mm_sub_epi8(x, PaethBytes(a, b, c))};
        // The absolute value of -128 stays 0x80, which the unsigned sum reads as 128, just as Cost
        // does. The sum against zero adds eight bytes into each 64-bit half.
        for (int f = 0; f < 4; ++f)
            sum[f] = _mm_add_epi64(sum[f], _mm_sad_epu8(_mm_abs_epi8(filtered[f]), zero));
    }
    // Maps the four sums to PNG's filter type numbers, which skip 3.
    const int slot[4] = {0, 1, 2, 4};
    for (int f = 0; f < 4; ++f)
        cost[slot[f]] += static_cast<uint64_t>(_mm_cvtsi128_si64(sum[f])) +
                         static_cast<uint64_t>(_mm_extract_epi64(sum[f], 1));
    return i;
}

// Takes filter 1, 2 or 4; any value but 1 and 2 is handled as Paeth. FilterPngRow has already
// returned for 0.
LUMORA_SSE41_CODE size_t Sse41Filter(const uint8_t* row, const uint8_t* prev, size_t size,
                                     size_t bpp, int filter, uint8_t* dest) {
    size_t i = bpp;
    for (; i + 16 <= size; i += 16) {
        const __m128i x = Load(row + i);
        __m128i predicted;
        if (filter == 1)
            predicted = Load(row + i - bpp);
        else if (filter == 2)
            predicted = Load(prev + i);
        else
            predicted = PaethBytes(Load(row + i - bpp), Load(prev + i), Load(prev + i - bpp));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), _mm_sub_epi8(x, predicted));
    }
    return i;
}
#endif

} // namespace

// Left neighbours are read from `row` unfiltered while the result is written, so `out` must not
// overlap `row` or `prev`.
void FilterPngRow(const uint8_t* row, const uint8_t* prev, size_t size, size_t bpp, uint8_t* out) {
    // Each candidate is measured first; only the winner is written.
    uint64_t cost[5] = {0, 0, 0, 0, 0};
    size_t plainFrom = 0;
#if defined(LUMORA_FILTER_SSE41)
    // A row no longer than one pixel goes to the plain loop, so the separate pass over the first
    // `bpp` bytes cannot run past its end.
    const bool vector = detail::RowKernelsInUse() == detail::RowKernels::Sse41 && size > bpp;
    if (vector) {
        PlainCosts(row, prev, 0, bpp, bpp, cost);
        plainFrom = Sse41Costs(row, prev, size, bpp, cost);
    }
#endif
    // Takes what is left: the tail after the vector loop, or the full row when plainFrom is still
    // 0.
    PlainCosts(row, prev, plainFrom, size, bpp, cost);
    int best = 0;
    // Type 3 is left out because its cost is never added up; its 0 would win. The strict
    // comparison gives ties to the lower type, so an unfiltered row wins when nothing is better.
    for (int f : {1, 2, 4})
        if (cost[f] < cost[best])
            best = f;
    out[0] = static_cast<uint8_t>(best);
    uint8_t* dest = out + 1;
    if (best == 0) {
        std::memcpy(dest, row, size);
        return;
    }
    plainFrom = 0;
#if defined(LUMORA_FILTER_SSE41)
    if (vector) {
        PlainFilter(row, prev, 0, bpp, bpp, best, dest);
        plainFrom = Sse41Filter(row, prev, size, bpp, best, dest);
    }
#endif
    PlainFilter(row, prev, plainFrom, size, bpp, best, dest);
}

bool DeflateZlib(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(kLevel));
    if (!compressor) {
        detail::NoteOutOfMemory();
        return false;
    }
    try {
        // The bound is the largest size the stream can take for this input, so the compressor does
        // not run out of room. The buffer is cut to the real length afterwards.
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
