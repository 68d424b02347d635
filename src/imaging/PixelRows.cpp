#include "imaging/PixelRows.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#define LUMORA_ROWS_SSE2 1
#if defined(__GNUC__) || defined(__clang__)
#include <smmintrin.h> // compiled for and called on SSE4.1 processors only
#define LUMORA_ROWS_SSE41 1
#endif
#endif

namespace imaging::detail {

namespace {

RowKernels Detected() {
#if defined(LUMORA_ROWS_SSE41)
    __builtin_cpu_init(); // may run before the runtime's own initialisation
    if (__builtin_cpu_supports("sse4.1"))
        return RowKernels::Sse41;
#endif
#if defined(LUMORA_ROWS_SSE2)
    return RowKernels::Sse2;
#else
    return RowKernels::Plain;
#endif
}

std::atomic<RowKernels> cap{RowKernels::Sse41};

RowKernels Level() {
    static const RowKernels detected = Detected();
    return std::min(detected, cap.load(std::memory_order_relaxed));
}

enum class Predictor { Sub, Average, Paeth };

// ---- plain versions --------------------------------------------------------

uint8_t PaethOf(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc)
        return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

template <Predictor P>
void PlainUnfilter(const uint8_t* src, uint8_t* dest, const uint8_t* prev, size_t n, size_t bpp) {
    for (size_t i = 0; i < n; ++i) {
        const int a = i >= bpp ? dest[i - bpp] : 0;
        const int b = prev[i];
        const int c = i >= bpp ? prev[i - bpp] : 0;
        int predicted = a;
        if constexpr (P == Predictor::Average)
            predicted = (a + b) >> 1;
        else if constexpr (P == Predictor::Paeth)
            predicted = PaethOf(a, b, c);
        dest[i] = static_cast<uint8_t>(src[i] + predicted);
    }
}

void PlainUp(const uint8_t* src, uint8_t* dest, const uint8_t* prev, size_t n) {
    for (size_t i = 0; i < n; ++i)
        dest[i] = static_cast<uint8_t>(src[i] + prev[i]);
}

template <class Sample> void PlainAccumulate(Sample* row, size_t pixels, size_t samples) {
    for (size_t i = samples; i < pixels * samples; ++i)
        row[i] = static_cast<Sample>(row[i] + row[i - samples]);
}

// hi + (lo - hi > 128) - (lo - hi < -128) is (v * 255 + 32895) >> 16 for
// v = hi * 256 + lo; the vector version computes the same way.
uint8_t Scale16(int hi, int lo) {
    const int d = lo - hi;
    return static_cast<uint8_t>(hi + (d > 128) - (d < -128));
}

// ---- vector versions -------------------------------------------------------

#if defined(LUMORA_ROWS_SSE2)

// A pixel's bytes as the low bytes of a register. Three or six bytes are put
// together from two loads: copied into a zeroed 64-bit variable they would
// pass through the stack, and reading eight bytes back that were just
// written in pieces stalls the processor on every pixel.
template <size_t Bytes> inline __attribute__((always_inline)) uint64_t LoadBytes(const uint8_t* p) {
    if constexpr (Bytes == 3) {
        uint16_t low;
        std::memcpy(&low, p, 2);
        return low | uint64_t{p[2]} << 16;
    } else if constexpr (Bytes == 6) {
        uint32_t low;
        uint16_t high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + 4, 2);
        return low | uint64_t{high} << 32;
    } else {
        using Word = std::conditional_t<
            Bytes == 1, uint8_t,
            std::conditional_t<Bytes == 2, uint16_t,
                               std::conditional_t<Bytes == 4, uint32_t, uint64_t>>>;
        static_assert(sizeof(Word) == Bytes);
        Word v;
        std::memcpy(&v, p, Bytes);
        return v;
    }
}

// The filters that predict from the pixel to the left go one pixel at a
// time, its bytes side by side in 16-bit lanes.
template <size_t Bpp> inline __attribute__((always_inline)) __m128i LoadPixel(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(LoadBytes<Bpp>(p))),
                             _mm_setzero_si128());
}

template <size_t Bpp>
inline __attribute__((always_inline)) void StorePixel(uint8_t* p, __m128i lanes) {
    const uint64_t v = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(lanes, lanes)));
    std::memcpy(p, &v, Bpp);
}

inline __attribute__((always_inline)) __m128i Abs16(__m128i v) {
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

// Sub and Average. The sum wraps in bytes: both terms are below 256, so the
// lane's high byte stays zero.
template <Predictor P, size_t Bpp>
void VectorUnfilter(const uint8_t* src, uint8_t* dest, const uint8_t* prev, size_t n) {
    __m128i a = _mm_setzero_si128();
    for (size_t i = 0; i < n; i += Bpp) {
        const __m128i x = LoadPixel<Bpp>(src + i);
        if constexpr (P == Predictor::Sub) {
            a = _mm_add_epi8(x, a);
        } else {
            const __m128i b = LoadPixel<Bpp>(prev + i);
            a = _mm_add_epi8(x, _mm_srli_epi16(_mm_add_epi16(a, b), 1));
        }
        StorePixel<Bpp>(dest + i, a);
    }
}

// Lanes of `t` where `mask` is set, else those of `f`.
inline __attribute__((always_inline)) __m128i Select(__m128i mask, __m128i f, __m128i t) {
    return _mm_or_si128(_mm_and_si128(mask, t), _mm_andnot_si128(mask, f));
}

// Paeth: each pixel waits for the one to its left (`a`), so what does not
// depend on it is worked out first, leaving a short chain per pixel.
// pa = |b - c|, pb = |a - c|, pc = |a + b - 2c|.
inline __attribute__((always_inline)) __m128i PaethStep(__m128i a, __m128i b, __m128i c,
                                                        __m128i x) {
    const __m128i bc = _mm_sub_epi16(b, c);
    const __m128i pa = Abs16(bc);
    const __m128i b2c = _mm_sub_epi16(bc, c);
    const __m128i pb = Abs16(_mm_sub_epi16(a, c));
    const __m128i pc = Abs16(_mm_add_epi16(a, b2c));
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i bOrC = Select(_mm_cmpgt_epi16(pb, pc), b, c);
    return _mm_add_epi8(x, Select(notA, a, bOrC));
}

template <size_t Bpp>
void PaethRow(const uint8_t* src, uint8_t* dest, const uint8_t* prev, size_t n) {
    __m128i a = _mm_setzero_si128();
    __m128i c = _mm_setzero_si128();
    for (size_t i = 0; i < n; i += Bpp) {
        const __m128i b = LoadPixel<Bpp>(prev + i);
        a = PaethStep(a, b, c, LoadPixel<Bpp>(src + i));
        StorePixel<Bpp>(dest + i, a);
        c = b;
    }
}

// Two rows at once, the lower one a pixel behind, so that the pixel above it
// is already done: the two chains are independent and run side by side.
template <size_t Bpp>
void PaethPair(const uint8_t* src0, const uint8_t* src1, uint8_t* dest0, uint8_t* dest1,
               const uint8_t* prev, size_t n) {
    const __m128i zero = _mm_setzero_si128();
    __m128i c0 = LoadPixel<Bpp>(prev);
    __m128i a0 = PaethStep(zero, c0, zero, LoadPixel<Bpp>(src0));
    StorePixel<Bpp>(dest0, a0);
    __m128i a1 = zero;
    __m128i c1 = zero;
    for (size_t i = Bpp; i < n; i += Bpp) {
        const __m128i above = a0; // row 0, pixel i - Bpp
        const __m128i b0 = LoadPixel<Bpp>(prev + i);
        a0 = PaethStep(a0, b0, c0, LoadPixel<Bpp>(src0 + i));
        StorePixel<Bpp>(dest0 + i, a0);
        c0 = b0;
        a1 = PaethStep(a1, above, c1, LoadPixel<Bpp>(src1 + i - Bpp));
        StorePixel<Bpp>(dest1 + i - Bpp, a1);
        c1 = above;
    }
    a1 = PaethStep(a1, a0, c1, LoadPixel<Bpp>(src1 + n - Bpp));
    StorePixel<Bpp>(dest1 + n - Bpp, a1);
}

// Calls run(std::integral_constant<size_t, bpp>) for the row's pixel size.
template <class Run> inline __attribute__((always_inline)) void ForPixelSize(size_t bpp, Run run) {
    switch (bpp) {
    case 1:
        return run(std::integral_constant<size_t, 1>{});
    case 2:
        return run(std::integral_constant<size_t, 2>{});
    case 3:
        return run(std::integral_constant<size_t, 3>{});
    case 4:
        return run(std::integral_constant<size_t, 4>{});
    case 6:
        return run(std::integral_constant<size_t, 6>{});
    default:
        return run(std::integral_constant<size_t, 8>{});
    }
}

void VectorPaethRow(const uint8_t* src, uint8_t* dest, const uint8_t* prev, size_t n, size_t bpp) {
    ForPixelSize(bpp, [&](auto size) { PaethRow<size()>(src, dest, prev, n); });
}

void VectorPaethPair(const uint8_t* src0, const uint8_t* src1, uint8_t* dest0, uint8_t* dest1,
                     const uint8_t* prev, size_t n, size_t bpp) {
    ForPixelSize(bpp, [&](auto size) { PaethPair<size()>(src0, src1, dest0, dest1, prev, n); });
}

#if defined(LUMORA_ROWS_SSE41)
// PaethStep and PaethPair again with SSE4.1's absolute value and byte blend,
// which shorten the work per pixel by a third. Only these functions are
// compiled for SSE4.1 (a function attribute, which GCC and clang both
// honour), so nothing else may use its instructions.
#define LUMORA_SSE41_CODE __attribute__((target("sse4.1")))
inline __attribute__((always_inline)) LUMORA_SSE41_CODE __m128i Sse41PaethStep(__m128i a, __m128i b,
                                                                               __m128i c,
                                                                               __m128i x) {
    const __m128i bc = _mm_sub_epi16(b, c);
    const __m128i pa = _mm_abs_epi16(bc);
    const __m128i b2c = _mm_sub_epi16(bc, c);
    const __m128i pb = _mm_abs_epi16(_mm_sub_epi16(a, c));
    const __m128i pc = _mm_abs_epi16(_mm_add_epi16(a, b2c));
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i bOrC = _mm_blendv_epi8(b, c, _mm_cmpgt_epi16(pb, pc));
    return _mm_add_epi8(x, _mm_blendv_epi8(a, bOrC, notA));
}

template <size_t Bpp>
LUMORA_SSE41_CODE void Sse41PaethPair(const uint8_t* src0, const uint8_t* src1, uint8_t* dest0,
                                      uint8_t* dest1, const uint8_t* prev, size_t n) {
    const __m128i zero = _mm_setzero_si128();
    __m128i c0 = LoadPixel<Bpp>(prev);
    __m128i a0 = Sse41PaethStep(zero, c0, zero, LoadPixel<Bpp>(src0));
    StorePixel<Bpp>(dest0, a0);
    __m128i a1 = zero;
    __m128i c1 = zero;
    for (size_t i = Bpp; i < n; i += Bpp) {
        const __m128i above = a0;
        const __m128i b0 = LoadPixel<Bpp>(prev + i);
        a0 = Sse41PaethStep(a0, b0, c0, LoadPixel<Bpp>(src0 + i));
        StorePixel<Bpp>(dest0 + i, a0);
        c0 = b0;
        a1 = Sse41PaethStep(a1, above, c1, LoadPixel<Bpp>(src1 + i - Bpp));
        StorePixel<Bpp>(dest1 + i - Bpp, a1);
        c1 = above;
    }
    a1 = Sse41PaethStep(a1, a0, c1, LoadPixel<Bpp>(src1 + n - Bpp));
    StorePixel<Bpp>(dest1 + n - Bpp, a1);
}

LUMORA_SSE41_CODE void Sse41PaethPair(const uint8_t* src0, const uint8_t* src1, uint8_t* dest0,
                                      uint8_t* dest1, const uint8_t* prev, size_t n, size_t bpp) {
    switch (bpp) {
    case 1:
        return Sse41PaethPair<1>(src0, src1, dest0, dest1, prev, n);
    case 2:
        return Sse41PaethPair<2>(src0, src1, dest0, dest1, prev, n);
    case 3:
        return Sse41PaethPair<3>(src0, src1, dest0, dest1, prev, n);
    case 4:
        return Sse41PaethPair<4>(src0, src1, dest0, dest1, prev, n);
    case 6:
        return Sse41PaethPair<6>(src0, src1, dest0, dest1, prev, n);
    default:
        return Sse41PaethPair<8>(src0, src1, dest0, dest1, prev, n);
    }
}
#undef LUMORA_SSE41_CODE
#endif

void VectorUp(const uint8_t* src, uint8_t* dest, const uint8_t* prev, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), _mm_add_epi8(x, b));
    }
    PlainUp(src + i, dest + i, prev + i, n - i);
}

// One pixel (up to eight bytes) at a time: the sum of the pixel before and
// this one's differences, lane by lane.
template <size_t Bytes, bool Wide> void VectorAccumulate(uint8_t* row, size_t pixels) {
    __m128i sum = _mm_setzero_si128();
    for (size_t i = 0; i < pixels; ++i, row += Bytes) {
        const __m128i x = _mm_cvtsi64_si128(static_cast<long long>(LoadBytes<Bytes>(row)));
        sum = Wide ? _mm_add_epi16(sum, x) : _mm_add_epi8(sum, x);
        const uint64_t out = static_cast<uint64_t>(_mm_cvtsi128_si64(sum));
        std::memcpy(row, &out, Bytes);
    }
}

template <bool Wide> void VectorAccumulate(uint8_t* row, size_t pixels, size_t pixelBytes) {
    switch (pixelBytes) {
    case 1:
        return VectorAccumulate<1, Wide>(row, pixels);
    case 2:
        return VectorAccumulate<2, Wide>(row, pixels);
    case 3:
        return VectorAccumulate<3, Wide>(row, pixels);
    case 4:
        return VectorAccumulate<4, Wide>(row, pixels);
    case 6:
        return VectorAccumulate<6, Wide>(row, pixels);
    default:
        return VectorAccumulate<8, Wide>(row, pixels);
    }
}

// Eight samples whose high bytes are in the low half of each 16-bit lane
// (big-endian samples) or in the high half (little-endian ones).
template <bool HighFirst> inline __attribute__((always_inline)) __m128i Scale8(__m128i v) {
    const __m128i low = _mm_set1_epi16(0xFF);
    const __m128i hi = HighFirst ? _mm_and_si128(v, low) : _mm_srli_epi16(v, 8);
    const __m128i lo = HighFirst ? _mm_srli_epi16(v, 8) : _mm_and_si128(v, low);
    const __m128i d = _mm_sub_epi16(lo, hi);
    const __m128i up = _mm_cmpgt_epi16(d, _mm_set1_epi16(128));
    const __m128i down = _mm_cmplt_epi16(d, _mm_set1_epi16(-128));
    return _mm_add_epi16(_mm_sub_epi16(hi, up), down);
}

// Returns the samples done; the caller finishes the rest.
template <bool HighFirst> size_t VectorScale16(const uint8_t* src, uint8_t* dest, size_t samples) {
    size_t i = 0;
    for (; i + 16 <= samples; i += 16) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i),
                         _mm_packus_epi16(Scale8<HighFirst>(v0), Scale8<HighFirst>(v1)));
    }
    return i;
}

#endif

} // namespace

bool UnfilterPngRow(uint8_t filter, const uint8_t* src, uint8_t* dest, const uint8_t* prev,
                    size_t n, size_t bpp) {
    [[maybe_unused]] const bool vector = Level() != RowKernels::Plain;
    switch (filter) {
    case 0:
        std::memcpy(dest, src, n);
        return true;
    case 1:
#if defined(LUMORA_ROWS_SSE2)
        if (vector) {
            ForPixelSize(bpp, [&](auto size) {
                VectorUnfilter<Predictor::Sub, size()>(src, dest, prev, n);
            });
            return true;
        }
#endif
        PlainUnfilter<Predictor::Sub>(src, dest, prev, n, bpp);
        return true;
    case 2:
#if defined(LUMORA_ROWS_SSE2)
        if (vector) {
            VectorUp(src, dest, prev, n);
            return true;
        }
#endif
        PlainUp(src, dest, prev, n);
        return true;
    case 3:
#if defined(LUMORA_ROWS_SSE2)
        if (vector) {
            ForPixelSize(bpp, [&](auto size) {
                VectorUnfilter<Predictor::Average, size()>(src, dest, prev, n);
            });
            return true;
        }
#endif
        PlainUnfilter<Predictor::Average>(src, dest, prev, n, bpp);
        return true;
    case 4:
#if defined(LUMORA_ROWS_SSE2)
        if (vector) {
            VectorPaethRow(src, dest, prev, n, bpp);
            return true;
        }
#endif
        PlainUnfilter<Predictor::Paeth>(src, dest, prev, n, bpp);
        return true;
    default:
        return false;
    }
}

void UnfilterPngPaethPair(const uint8_t* src0, const uint8_t* src1, uint8_t* dest0, uint8_t* dest1,
                          const uint8_t* prev, size_t n, size_t bpp) {
    [[maybe_unused]] const RowKernels level = Level();
#if defined(LUMORA_ROWS_SSE41)
    if (level == RowKernels::Sse41)
        return Sse41PaethPair(src0, src1, dest0, dest1, prev, n, bpp);
#endif
#if defined(LUMORA_ROWS_SSE2)
    if (level != RowKernels::Plain)
        return VectorPaethPair(src0, src1, dest0, dest1, prev, n, bpp);
#endif
    PlainUnfilter<Predictor::Paeth>(src0, dest0, prev, n, bpp);
    PlainUnfilter<Predictor::Paeth>(src1, dest1, dest0, n, bpp);
}

void ScaleBigEndian16(const uint8_t* src, uint8_t* dest, size_t samples) {
    size_t i = 0;
#if defined(LUMORA_ROWS_SSE2)
    if (Level() != RowKernels::Plain)
        i = VectorScale16<true>(src, dest, samples);
#endif
    for (; i < samples; ++i)
        dest[i] = Scale16(src[2 * i], src[2 * i + 1]);
}

void ScaleNative16(const uint16_t* src, uint8_t* dest, size_t samples) {
    size_t i = 0;
#if defined(LUMORA_ROWS_SSE2) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (Level() != RowKernels::Plain)
        i = VectorScale16<false>(reinterpret_cast<const uint8_t*>(src), dest, samples);
#endif
    for (; i < samples; ++i)
        dest[i] = Scale16(src[i] >> 8, src[i] & 0xFF);
}

void AccumulateRow8(uint8_t* row, size_t pixels, size_t samples) {
#if defined(LUMORA_ROWS_SSE2)
    if (Level() != RowKernels::Plain && samples >= 1 && samples <= 4)
        return VectorAccumulate<false>(row, pixels, samples);
#endif
    PlainAccumulate(row, pixels, samples);
}

void AccumulateRow16(uint16_t* row, size_t pixels, size_t samples) {
#if defined(LUMORA_ROWS_SSE2)
    if (Level() != RowKernels::Plain && samples >= 1 && samples <= 4)
        return VectorAccumulate<true>(reinterpret_cast<uint8_t*>(row), pixels, samples * 2);
#endif
    PlainAccumulate(row, pixels, samples);
}

bool AllOpaque(const uint8_t* rgba, size_t pixels) {
    size_t i = 0;
    uint8_t alpha = 255;
#if defined(LUMORA_ROWS_SSE2)
    if (Level() != RowKernels::Plain) {
        // The AND of all pixels keeps full alpha only when every pixel has it.
        __m128i all = _mm_set1_epi8(-1);
        for (; i + 4 <= pixels; i += 4)
            all =
                _mm_and_si128(all, _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 4 * i)));
        const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        const __m128i full = _mm_cmpeq_epi32(_mm_and_si128(all, alphaBytes), alphaBytes);
        if (_mm_movemask_epi8(full) != 0xFFFF)
            return false;
    }
#endif
    for (; i < pixels; ++i)
        alpha &= rgba[4 * i + 3];
    return alpha == 255;
}

void UseRowKernelsUpTo(RowKernels level) {
    cap.store(level, std::memory_order_relaxed);
}

RowKernels RowKernelsInUse() {
    return Level();
}

} // namespace imaging::detail
