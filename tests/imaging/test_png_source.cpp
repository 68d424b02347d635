// PNGs whose image data goes into the PDF unchanged: only data a decoder
// would read in full, so a damaged file gets the same verdict under Flate as
// under every other compression.

#include "imaging/WorkingPicture.h"
#include "imaging/decoders/PngInflate.h"
#include "imaging/decoders/PngSource.h"
#include "support/decode_test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

using namespace decodetest;
using imaging::LoadStatus;

namespace {

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
}

void AppendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    PutBe32(png, static_cast<uint32_t>(data.size()));
    const size_t typed = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBe32(png, static_cast<uint32_t>(crc32(0, png.data() + typed, 4 + data.size())));
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw) {
    uLongf size = compressBound(raw.size());
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress(out.data(), &size, raw.data(), raw.size()), Z_OK);
    out.resize(size);
    return out;
}

struct Made {
    int width = 9;
    int height = 6;
    int depth = 8;
    int colorType = 2;
    std::vector<uint8_t> palette; // PLTE bytes
};

// A PNG of the given zlib stream, cut into IDAT chunks of 7 bytes so that
// the stream spans several.
std::vector<uint8_t> MakePng(const Made& m, const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBe32(ihdr, m.width);
    PutBe32(ihdr, m.height);
    ihdr.insert(ihdr.end(), {uint8_t(m.depth), uint8_t(m.colorType), 0, 0, 0});
    AppendChunk(png, "IHDR", ihdr);
    if (!m.palette.empty())
        AppendChunk(png, "PLTE", m.palette);
    for (size_t at = 0; at < stream.size(); at += 7)
        AppendChunk(png, "IDAT",
                    std::vector<uint8_t>(stream.begin() + at,
                                         stream.begin() + std::min(stream.size(), at + 7)));
    AppendChunk(png, "IEND", {});
    return png;
}

size_t RowBytes(const Made& m) {
    const int samples = m.colorType == 2 ? 3 : 1;
    return (size_t(m.width) * samples * m.depth + 7) / 8;
}

// Filtered rows: each row's filter byte `filter`, then bytes from `fill`.
std::vector<uint8_t> Rows(const Made& m, uint8_t filter, uint8_t (*fill)(size_t)) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < m.height; ++y) {
        raw.push_back(filter);
        for (size_t x = 0; x < RowBytes(m); ++x)
            raw.push_back(fill(y * RowBytes(m) + x));
    }
    return raw;
}

uint8_t Noise(size_t i) {
    return static_cast<uint8_t>(i * 37 + 11);
}

} // namespace

TEST(PngSource, ImageDataMustBeExactlyThePicturesRows) {
    const Made rgb;
    const std::vector<uint8_t> raw = Rows(rgb, 1, Noise);
    std::vector<uint8_t> halfRows(raw.begin(), raw.begin() + raw.size() / 2);
    std::vector<uint8_t> badChecksum = Deflate(raw);
    badChecksum.back() ^= 0x01;
    std::vector<uint8_t> oneRowMore = raw;
    oneRowMore.insert(oneRowMore.end(), raw.begin(), raw.begin() + RowBytes(rgb) + 1);
    std::vector<uint8_t> filter5 = raw;
    filter5[(RowBytes(rgb) + 1) * 3] = 5;
    std::vector<uint8_t> trailing = Deflate(raw);
    trailing.insert(trailing.end(), {0x00, 0x01});

    Made gray4 = {.width = 5, .height = 4, .depth = 4, .colorType = 0, .palette = {}};
    // Palette of three entries at 4 bits: any index above 2 names no colour.
    Made palette = {.width = 5,
                    .height = 4,
                    .depth = 4,
                    .colorType = 3,
                    .palette = {255, 0, 0, 0, 255, 0, 0, 0, 255}};
    auto paletteRows = [&](uint8_t lastPair) {
        // Rows of indices 0..2 (two per byte) under the Sub filter; the odd
        // width leaves the low half of each row's last byte as padding.
        std::vector<uint8_t> raw;
        for (int y = 0; y < palette.height; ++y) {
            const std::vector<uint8_t> row = {0x01, 0x20, y == 2 ? lastPair : uint8_t(0x1F)};
            raw.push_back(1);
            uint8_t left = 0;
            for (uint8_t b : row) { // Sub: each byte less the one before it
                raw.push_back(static_cast<uint8_t>(b - left));
                left = b;
            }
        }
        return raw;
    };

    struct Case {
        const char* name;
        Made made;
        std::vector<uint8_t> stream;
        bool passes;
    };
    const Case cases[] = {
        {"sound RGB", rgb, Deflate(raw), true},
        {"sound 4-bit gray", gray4, Deflate(Rows(gray4, 2, Noise)), true},
        {"half the rows", rgb, Deflate(halfRows), false},
        {"wrong Adler-32", rgb, badChecksum, false},
        {"a row more than the picture has", rgb, Deflate(oneRowMore), false},
        {"filter byte 5", rgb, Deflate(filter5), false},
        {"data after the end of the stream", rgb, trailing, false},
        {"palette indices within it, padding set", palette, Deflate(paletteRows(0x2F)), true},
        {"palette index 3 of 3 entries", palette, Deflate(paletteRows(0x30)), false},
    };
    // Once inflated whole, once in bands of two rows.
    for (const bool bands : {false, true}) {
        if (bands)
            imaging::detail::SetInflateBands(0, 2 * (RowBytes(rgb) + 1));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (bands ? ", in bands" : ""));
            const QString path = WriteTempFile("source.png", MakePng(c.made, c.stream));
            imaging::Picture picture;
            EXPECT_EQ(imaging::LoadPngSource(path, picture), c.passes);
            EXPECT_EQ(picture.png != nullptr, c.passes);
        }
    }
    imaging::detail::UseDefaultInflateBands();
}

// A file refused here is the decoder's to judge: loaded for Flate or for
// DCT, it gets the same verdict, and is never held to go in unchanged.
TEST(PngSource, DamagedDataGetsTheSameVerdictUnderEveryCompression) {
    const Made rgb;
    const std::vector<uint8_t> raw = Rows(rgb, 1, Noise);
    std::vector<uint8_t> badChecksum = Deflate(raw);
    badChecksum.back() ^= 0x01;
    std::vector<uint8_t> filter5 = raw;
    filter5[(RowBytes(rgb) + 1) * 3] = 5;
    Made palette = {
        .width = 4, .height = 2, .depth = 8, .colorType = 3, .palette = {0, 0, 0, 255, 255, 255}};
    struct Case {
        const char* name;
        Made made;
        std::vector<uint8_t> stream;
    };
    const Case cases[] = {
        {"half the rows", rgb,
         Deflate(std::vector<uint8_t>(raw.begin(), raw.begin() + raw.size() / 2))},
        {"wrong Adler-32", rgb, badChecksum},
        {"filter byte 5", rgb, Deflate(filter5)},
        {"palette index 7 of 2 entries", palette, Deflate({0, 0, 1, 7, 1, 0, 1, 1, 0, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = WriteTempFile("damaged.png", MakePng(c.made, c.stream));
        LoadStatus verdict[2];
        int i = 0;
        for (const auto compression :
             {imaging::PdfCompression::Flate, imaging::PdfCompression::Dct}) {
            imaging::WorkingPicture picture;
            imaging::PdfPageParams params;
            params.compression = compression;
            picture.SetPdfParams(params);
            verdict[i++] = picture.LoadFromFile(path);
            EXPECT_FALSE(picture.Current().png);
        }
        EXPECT_EQ(verdict[0], verdict[1]);
    }
}
