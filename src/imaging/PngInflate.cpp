#include "imaging/PngInflate.h"

#include "imaging/DecodeSupport.h"

#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imaging::detail {

namespace {

// Larger pictures go through libpng, which needs no whole-picture buffer
// besides the pixels.
constexpr size_t kMaxRawBytes = 256u << 20;
// libpng's own limits, so that nothing it refuses is read here.
constexpr uint32_t kMaxSide = 1000000;
constexpr uint32_t kMaxChunkBytes = 8000000;
constexpr uint32_t kMaxLength = 0x7FFFFFFFu;

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct Header {
    uint32_t width = 0;
    uint32_t height = 0;
    int depth = 0;
    int channels = 0;
};

int ChannelsOf(int colorType) {
    switch (colorType) {
    case 0:
        return 1; // gray
    case 2:
        return 3; // RGB
    case 4:
        return 2; // gray, alpha
    case 6:
        return 4; // RGBA
    default:
        return 0; // palettes go through libpng
    }
}

bool IsLetter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsType(const uint8_t* chunk, const char* type) {
    return std::memcmp(chunk + 4, type, 4) == 0;
}

// The checksum over the chunk's type and data.
bool Intact(const uint8_t* chunk, uint32_t length) {
    return libdeflate_crc32(0, chunk + 4, 4 + size_t(length)) == Be32(chunk + 8 + length);
}

bool ReadHeader(const uint8_t* chunk, uint32_t length, Header& h) {
    if (length != 13 || !IsType(chunk, "IHDR") || !Intact(chunk, length))
        return false;
    const uint8_t* d = chunk + 8;
    h.width = Be32(d);
    h.height = Be32(d + 4);
    h.depth = d[8];
    h.channels = ChannelsOf(d[9]);
    const bool plain = d[10] == 0 && d[11] == 0 && d[12] == 0; // deflate, filter 0, no interlace
    return plain && (h.depth == 8 || h.depth == 16) && h.channels > 0 && h.width > 0 &&
           h.height > 0 && h.width <= kMaxSide && h.height <= kMaxSide;
}

size_t RowBytes(const Header& h) {
    return size_t(h.width) * h.channels * (h.depth / 8);
}

// libpng refuses an IDAT chunk longer than the picture could ever need.
uint32_t IdatLimit(const Header& h) {
    const uint64_t rowFactor = RowBytes(h) + 1;
    uint64_t limit = h.height * rowFactor;
    limit += 6 + 5 * (limit / std::min<uint64_t>(rowFactor, 32566) + 1);
    return static_cast<uint32_t>(
        std::min<uint64_t>({limit < kMaxChunkBytes ? kMaxChunkBytes : limit, kMaxLength}));
}

struct Piece {
    const uint8_t* data;
    size_t size;
};

// Walks the chunks up to the end of the first run of IDAT chunks. False for
// anything but a plain layout with every chunk it needs intact.
bool CollectImageData(const std::vector<uint8_t>& bytes, Header& header, std::vector<Piece>& idat) {
    size_t pos = 8;
    bool first = true;
    while (pos + 12 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + pos;
        const uint32_t length = Be32(chunk);
        if (length > kMaxLength || length > bytes.size() - pos - 12)
            return false;
        if (!IsLetter(chunk[4]) || !IsLetter(chunk[5]) || !IsLetter(chunk[6]) ||
            !IsLetter(chunk[7]))
            return false;
        const bool isIdat = IsType(chunk, "IDAT");
        if (first) {
            if (!ReadHeader(chunk, length, header))
                return false;
            first = false;
        } else if (isIdat) {
            if (length > IdatLimit(header) || !Intact(chunk, length))
                return false;
            idat.push_back({chunk + 8, length});
        } else if (!idat.empty()) {
            return true; // the image data is complete; what follows is not needed
        } else {
            const bool critical = (chunk[4] & 0x20) == 0;
            // A palette or any other critical chunk, and a colour key, need libpng.
            if (critical || IsType(chunk, "tRNS") || length > kMaxChunkBytes)
                return false;
        }
        pos += 12 + size_t(length);
    }
    return !idat.empty();
}

// The filters that predict from the pixel to the left work one pixel at a
// time, the bytes of a pixel side by side in 16-bit lanes (SSE2, which every
// x86-64 processor has); the prediction is that of the PNG specification.
enum class Predictor { Sub, Average, Paeth };

#if defined(__SSE2__)

template <size_t Bpp> __m128i LoadPixel(const uint8_t* p) {
    uint64_t v = 0;
    std::memcpy(&v, p, Bpp);
    return _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(v)), _mm_setzero_si128());
}

template <size_t Bpp> void StorePixel(uint8_t* p, __m128i lanes) {
    const uint64_t v = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(lanes, lanes)));
    std::memcpy(p, &v, Bpp);
}

inline __m128i Abs16(__m128i v) {
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

template <Predictor P> __m128i Predict(__m128i a, __m128i b, __m128i c) {
    if constexpr (P == Predictor::Sub) {
        return a;
    } else if constexpr (P == Predictor::Average) {
        return _mm_srli_epi16(_mm_add_epi16(a, b), 1);
    } else {
        const __m128i bc = _mm_sub_epi16(b, c);
        const __m128i ac = _mm_sub_epi16(a, c);
        const __m128i pa = Abs16(bc);
        const __m128i pb = Abs16(ac);
        const __m128i pc = Abs16(_mm_add_epi16(bc, ac));
        const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        const __m128i useC = _mm_cmpgt_epi16(pb, pc);
        const __m128i bOrC = _mm_or_si128(_mm_and_si128(useC, c), _mm_andnot_si128(useC, b));
        return _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a));
    }
}

template <Predictor P, size_t Bpp> void UnfilterRow(uint8_t* row, const uint8_t* prev, size_t n) {
    const __m128i mask = _mm_set1_epi16(0xFF);
    __m128i a = _mm_setzero_si128();
    __m128i c = _mm_setzero_si128();
    for (size_t i = 0; i < n; i += Bpp) {
        const __m128i b = LoadPixel<Bpp>(prev + i);
        const __m128i x = LoadPixel<Bpp>(row + i);
        a = _mm_and_si128(_mm_add_epi16(x, Predict<P>(a, b, c)), mask);
        StorePixel<Bpp>(row + i, a);
        c = b;
    }
}

#else

uint8_t PaethOf(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc)
        return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

template <Predictor P, size_t Bpp> void UnfilterRow(uint8_t* row, const uint8_t* prev, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const int a = i >= Bpp ? row[i - Bpp] : 0;
        const int b = prev[i];
        const int c = i >= Bpp ? prev[i - Bpp] : 0;
        int predicted = a;
        if constexpr (P == Predictor::Average)
            predicted = (a + b) >> 1;
        else if constexpr (P == Predictor::Paeth)
            predicted = PaethOf(a, b, c);
        row[i] = static_cast<uint8_t>(row[i] + predicted);
    }
}

#endif

template <Predictor P> void UnfilterRow(uint8_t* row, const uint8_t* prev, size_t n, size_t bpp) {
    switch (bpp) {
    case 1:
        return UnfilterRow<P, 1>(row, prev, n);
    case 2:
        return UnfilterRow<P, 2>(row, prev, n);
    case 3:
        return UnfilterRow<P, 3>(row, prev, n);
    case 4:
        return UnfilterRow<P, 4>(row, prev, n);
    case 6:
        return UnfilterRow<P, 6>(row, prev, n);
    default:
        return UnfilterRow<P, 8>(row, prev, n);
    }
}

// Undoes one row's filter in place; `prev` is the row above (zeros for the
// first row).
bool Unfilter(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t n, size_t bpp) {
    switch (filter) {
    case 0:
        return true;
    case 1:
        UnfilterRow<Predictor::Sub>(row, prev, n, bpp);
        return true;
    case 2:
        for (size_t i = 0; i < n; ++i)
            row[i] = static_cast<uint8_t>(row[i] + prev[i]);
        return true;
    case 3:
        UnfilterRow<Predictor::Average>(row, prev, n, bpp);
        return true;
    case 4:
        UnfilterRow<Predictor::Paeth>(row, prev, n, bpp);
        return true;
    default:
        return false;
    }
}

// 16-bit samples to 8 bits exactly as libpng's png_set_scale_16 does.
void ScaleRow16(const uint8_t* src, uint8_t* dest, size_t samples) {
    for (size_t i = 0; i < samples; ++i, src += 2) {
        int value = src[0];
        value += ((int(src[1]) - value + 128) * 65535) >> 24;
        dest[i] = static_cast<uint8_t>(value);
    }
}

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// The IDAT data as one zlib stream: the chunk itself when there is only one.
const uint8_t* JoinPieces(const std::vector<Piece>& pieces, std::unique_ptr<uint8_t[]>& joined,
                          size_t& size) {
    size = 0;
    for (const Piece& p : pieces)
        size += p.size;
    if (pieces.size() == 1)
        return pieces[0].data;
    joined.reset(new (std::nothrow) uint8_t[size]);
    if (!joined)
        return nullptr;
    size_t at = 0;
    for (const Piece& p : pieces) {
        std::memcpy(joined.get() + at, p.data, p.size);
        at += p.size;
    }
    return joined.get();
}

// The filtered rows, each led by its filter byte; null when the data is not
// exactly one complete zlib stream of that size.
std::unique_ptr<uint8_t[]> Inflate(const std::vector<Piece>& pieces, size_t rawSize) {
    std::unique_ptr<uint8_t[]> joined;
    size_t size = 0;
    const uint8_t* stream = JoinPieces(pieces, joined, size);
    if (!stream)
        return nullptr;
    std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[rawSize]);
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater(
        libdeflate_alloc_decompressor());
    if (!raw || !inflater)
        return nullptr;
    size_t in = 0, out = 0;
    const libdeflate_result result =
        libdeflate_zlib_decompress_ex(inflater.get(), stream, size, raw.get(), rawSize, &in, &out);
    if (result != LIBDEFLATE_SUCCESS || in != size || out != rawSize)
        return nullptr;
    return raw;
}

} // namespace

FastPng DecodePngWholeBuffer(const std::vector<uint8_t>& bytes, IOControl& io, Picture& out) {
    out = Picture{};
    Header header;
    std::vector<Piece> idat;
    if (bytes.size() < 8 || std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) != 0 ||
        !CollectImageData(bytes, header, idat) || !SizeAcceptable(header.width, header.height))
        return FastPng::NotHandled;
    const size_t rowBytes = RowBytes(header);
    const size_t rawSize = (rowBytes + 1) * header.height;
    if (rawSize > kMaxRawBytes)
        return FastPng::NotHandled;
    io.Progress(0);
    std::unique_ptr<uint8_t[]> raw = Inflate(idat, rawSize);
    if (!raw)
        return FastPng::NotHandled;
    Picture picture;
    if (!AllocatePicture(picture, static_cast<int>(header.width), static_cast<int>(header.height),
                         FormatForChannels(header.channels)))
        return FastPng::NotHandled;
    const size_t bpp = size_t(header.channels) * (header.depth / 8);
    const size_t samples = size_t(header.width) * header.channels;
    const int height = static_cast<int>(header.height);
    const std::vector<uint8_t> zeros(rowBytes, 0);
    RowProgress progress(io, height);
    const uint8_t* prev = zeros.data();
    for (int y = 0; y < height; ++y) {
        uint8_t* row = raw.get() + (rowBytes + 1) * size_t(y);
        if (!Unfilter(row[0], row + 1, prev, rowBytes, bpp))
            return FastPng::NotHandled;
        uint8_t* dest = picture.pixels.data() + picture.Stride() * size_t(y);
        if (header.depth == 16)
            ScaleRow16(row + 1, dest, samples);
        else
            std::memcpy(dest, row + 1, rowBytes);
        prev = row + 1;
        if (!progress.Done(y))
            return FastPng::Aborted;
    }
    progress.Finish();
    out = std::move(picture);
    return FastPng::Decoded;
}

} // namespace imaging::detail
