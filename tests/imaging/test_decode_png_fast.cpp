// The whole-buffer PNG path gives exactly libpng's pixels, and leaves every
// layout it does not take, and every damaged file, to libpng.

#include "imaging/PixelRows.h"
#include "imaging/decoders/PngDecoder.h"
#include "imaging/decoders/PngInflate.h"
#include "support/decode_fixtures.h"
#include "support/decode_test_support.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <random>
#include <zlib.h>

using namespace decodetest;
using imaging::LoadStatus;
using imaging::detail::FastPng;

namespace {

using imaging::detail::RowKernels;
constexpr RowKernels kKernelSets[] = {RowKernels::Sse41, RowKernels::Sse2, RowKernels::Plain};

// Runs `check` with each set of row kernels this processor has, as a
// processor with fewer instructions would use them.
template <class Check> void WithEachKernelSet(Check check) {
    // The level is a setting shared by the whole process, so each pass changes it for every
    // decoder call made inside `check`.
    for (const RowKernels level : kKernelSets) {
        imaging::detail::UseRowKernelsUpTo(level);
        // The trace prints the level really in use, which can be lower than the one asked for when
        // the processor lacks the instructions.
        SCOPED_TRACE(testing::Message()
                     << "row kernels " << static_cast<int>(imaging::detail::RowKernelsInUse()));
        check();
    }
    // Restores the highest level for the tests that follow. A failed ASSERT inside `check` returns
    // from the lambda only, so this line is still reached.
    imaging::detail::UseRowKernelsUpTo(RowKernels::Sse41);
}

// Returns the status of DecodePng and records a failure if libpng alone gives another one. The
// pixels are left to the caller, since they mean something only when the status is Ok.
imaging::LoadStatus DecodeBoth(const std::vector<uint8_t>& bytes, imaging::Picture& fast,
                               imaging::Picture& reference) {
    imaging::IOControl io;
    const LoadStatus status = imaging::detail::DecodePng(bytes, io, fast);
    EXPECT_EQ(imaging::detail::DecodePngWithLibpng(bytes, io, reference), status);
    return status;
}

void ExpectSamePicture(const imaging::Picture& a, const imaging::Picture& b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.format, b.format);
    // Compared as whole buffers, so a failure tells that the pixels differ but not where.
    EXPECT_TRUE(a.pixels == b.pixels);
}

// Asks the whole-buffer decoder directly, with no libpng behind it, so the result shows whether
// that path took the file. The pixels are dropped.
FastPng FastPath(const std::vector<uint8_t>& bytes) {
    imaging::IOControl io;
    imaging::Picture picture;
    return imaging::detail::DecodePngWholeBuffer(bytes, io, picture);
}

// Grainy pictures, so that the writer's adaptive filtering uses every
// filter type, stored by Qt's writer (8 KiB IDAT chunks) at 8 or 16 bits.
std::vector<uint8_t> NoisyPng(QImage::Format format, int w, int h) {
    QImage image(w, h, format);
    image.fill(Qt::black);
    // A fixed seed keeps the picture, and so the filters chosen for it, the same on each run.
    QRandomGenerator random(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w && y < h - 4; ++x) { // black bottom rows: filter None
            const int base = (x * 3 + y * 2) % 256;
            const int grain = static_cast<int>(random.bounded(24));
            // The sums wrap at 256, so base 250 with grain 10 gives green 4. Alpha, where the
            // format has it, stays between 40 and 239.
            QColor c(base, (base + grain) % 256, (255 - base + y) % 256,
                     image.hasAlphaChannel() ? 40 + (x + grain) % 200 : 255);
            // Multiplying by 257 repeats a byte in both halves of the sample, 0x12 becoming
            // 0x1212, and the added grain then makes the halves differ. A sum past 65535 wraps:
            // 255 * 257 + 23 is stored as 22.
            if (format == QImage::Format_RGBA64 || format == QImage::Format_RGBX64)
                c = QColor::fromRgba64(c.red() * 257 + grain, c.green() * 257 + grain * 3,
                                       c.blue() * 257 + x, c.alpha() * 257);
            image.setPixelColor(x, y, c);
        }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    writer.write(image);
    return {data.begin(), data.end()};
}

// Offsets of the chunks of a PNG, in file order.
std::vector<size_t> ChunkOffsets(const std::vector<uint8_t>& png) {
    std::vector<size_t> offsets;
    // The first chunk follows the 8-byte signature. Besides its data a chunk takes 12 bytes, for
    // length, type and CRC, so an IHDR of 13 bytes at 8 puts the next chunk at 33.
    for (size_t pos = 8; pos + 12 <= png.size();) {
        offsets.push_back(pos);
        const uint32_t length = uint32_t(png[pos]) << 24 | uint32_t(png[pos + 1]) << 16 |
                                uint32_t(png[pos + 2]) << 8 | png[pos + 3];
        pos += 12 + length;
    }
    return offsets;
}

// Recomputes the CRC of the chunk whose length field is at `chunk`. The length must already be
// right, since it decides both what is summed and where the result goes.
void FixCrc(std::vector<uint8_t>& png, size_t chunk) {
    const uint32_t length = uint32_t(png[chunk]) << 24 | uint32_t(png[chunk + 1]) << 16 |
                            uint32_t(png[chunk + 2]) << 8 | png[chunk + 3];
    // The CRC covers the type and the data but not the length field, hence the start at 4 and the
    // count of 4 + length.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + chunk + 4, 4 + length));
    for (int i = 0; i < 4; ++i)
        png[chunk + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The filter types the rows of a plain (not interlaced) PNG use, as a bit set.
unsigned FilterTypes(const std::vector<uint8_t>& png, size_t rowBytes, int height) {
    // The IDAT chunks together carry one zlib stream, which can break anywhere, so they are joined
    // before inflating.
    std::vector<uint8_t> stream;
    for (size_t pos : ChunkOffsets(png))
        if (std::string(png.begin() + pos + 4, png.begin() + pos + 8) == "IDAT")
            stream.insert(stream.end(), png.begin() + pos + 8,
                          png.begin() + pos + 8 + Be32(png.data() + pos));
    // Each row is preceded by its filter byte, which is why the row stride is rowBytes + 1.
    std::vector<uint8_t> raw((rowBytes + 1) * height);
    uLongf size = raw.size();
    // An empty set stands for a stream that did not inflate. It adds nothing to the caller's
    // union, so the final check there would miss those filters.
    if (uncompress(raw.data(), &size, stream.data(), stream.size()) != Z_OK)
        return 0;
    unsigned used = 0;
    for (int y = 0; y < height; ++y)
        used |= 1u << raw[(rowBytes + 1) * y];
    return used;
}

void AppendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    const size_t at = png.size();
    for (int i = 0; i < 4; ++i)
        png.push_back(static_cast<uint8_t>(data.size() >> (24 - 8 * i)));
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    // Makes room for the CRC, which FixCrc writes in place and does not append.
    png.resize(png.size() + 4);
    FixCrc(png, at);
}

// A PNG whose rows use the given filter types in turn, over random filtered
// bytes (any bytes are valid filtered data).
std::vector<uint8_t> PngWithFilters(int width, int depth, int colorType,
                                    const std::vector<uint8_t>& filters, unsigned seed) {
    // Colour types 0, 2, 4 and 6 are meant here. A palette type would fall through to 4 channels
    // and give rows of the wrong size.
    const int channels = colorType == 0 ? 1 : colorType == 2 ? 3 : colorType == 4 ? 2 : 4;
    const size_t rowBytes = size_t(width) * channels * depth / 8;
    std::mt19937 random(seed);
    std::vector<uint8_t> raw;
    // There is one row per entry, so the length of `filters` is also the height of the picture.
    for (const uint8_t filter : filters) {
        raw.push_back(filter);
        for (size_t i = 0; i < rowBytes; ++i)
            raw.push_back(static_cast<uint8_t>(random()));
    }
    // compressBound gives the largest size the result can have, so compress cannot run out of
    // room. The buffer is then cut to the size really used.
    std::vector<uint8_t> compressed(compressBound(raw.size()));
    uLongf size = compressed.size();
    compress(compressed.data(), &size, raw.data(), raw.size());
    compressed.resize(size);
    const uint32_t height = static_cast<uint32_t>(filters.size());
    // Width and height are filled in below. The three closing zeros are the compression, filter
    // and interlace methods, the last meaning not interlaced.
    std::vector<uint8_t> header = {
        0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(depth), static_cast<uint8_t>(colorType),
        0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<uint8_t>(uint32_t(width) >> (24 - 8 * i));
        header[4 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", compressed);
    AppendChunk(png, "IEND", {});
    return png;
}

} // namespace

TEST(PngRowKernels, VectorAndPlainVersionsGiveTheSameBytes) {
    using namespace imaging::detail;
    std::mt19937 random(11);
    const auto randomRow = [&random](size_t n) {
        std::vector<uint8_t> row(n);
        // About a quarter of the bytes are forced to 0 or 255, so that sums wrap and Paeth
        // distances tie more often than with even noise.
        for (uint8_t& v : row)
            v = static_cast<uint8_t>(random() % 4 == 0 ? (random() % 2) * 255 : random());
        return row;
    };
    for (const size_t bpp : {1, 2, 3, 4, 6, 8}) {
        SCOPED_TRACE(bpp);
        // With 37 pixels none of the row lengths is a multiple of 16, so kernels that work on 16
        // bytes at a time have a tail to finish.
        const size_t n = bpp * 37;
        const std::vector<uint8_t> prev = randomRow(n), src = randomRow(n), below = randomRow(n);
        for (uint8_t filter = 0; filter <= 4; ++filter) {
            SCOPED_TRACE(int(filter));
            std::vector<uint8_t> expected(n);
            // The plain kernels give the expected bytes. The level has to be set again for each
            // filter, because WithEachKernelSet leaves the highest one active.
            UseRowKernelsUpTo(RowKernels::Plain);
            EXPECT_TRUE(UnfilterPngRow(filter, src.data(), expected.data(), prev.data(), n, bpp));
            WithEachKernelSet([&] {
                std::vector<uint8_t> out(n);
                EXPECT_TRUE(UnfilterPngRow(filter, src.data(), out.data(), prev.data(), n, bpp));
                EXPECT_EQ(out, expected);
            });
        }
        // A pair of Paeth rows is two single rows, whatever the kernels.
        std::vector<uint8_t> first(n), second(n);
        UseRowKernelsUpTo(RowKernels::Plain);
        UnfilterPngRow(4, src.data(), first.data(), prev.data(), n, bpp);
        // The second row is predicted from the first one after unfiltering, not from its filtered
        // bytes. The pair kernel has to respect the same dependency.
        UnfilterPngRow(4, below.data(), second.data(), first.data(), n, bpp);
        WithEachKernelSet([&] {
            std::vector<uint8_t> pair0(n), pair1(n);
            UnfilterPngPaethPair(src.data(), below.data(), pair0.data(), pair1.data(), prev.data(),
                                 n, bpp);
            EXPECT_EQ(pair0, first);
            EXPECT_EQ(pair1, second);
        });
    }
    std::vector<uint8_t> unused(8);
    // Filter types end at 4, so 5 must be reported by the return value. The two halves of the
    // buffer keep input and output apart.
    EXPECT_FALSE(UnfilterPngRow(5, unused.data(), unused.data() + 4, unused.data(), 4, 1));
}

TEST(PngRowKernels, SixteenBitSamplesRoundToNearestInEitherByteOrder) {
    using namespace imaging::detail;
    std::vector<uint16_t> values(65536 + 5); // a count that leaves a tail after the vector part
    // 40503 is odd, so the first 65536 products modulo 65536 are all the 16-bit values, once each
    // and in scattered order.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<uint16_t>(i * 40503u);
    std::vector<uint8_t> bigEndian;
    for (const uint16_t v : values) {
        bigEndian.push_back(static_cast<uint8_t>(v >> 8));
        bigEndian.push_back(static_cast<uint8_t>(v));
    }
    WithEachKernelSet([&] {
        std::vector<uint8_t> fromBig(values.size()), fromNative(values.size());
        ScaleBigEndian16(bigEndian.data(), fromBig.data(), values.size());
        ScaleNative16(values.data(), fromNative.data(), values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            // This is v / 257 rounded to nearest in whole numbers. For 128 the sum is 65535, which
            // shifts down to 0; for 129 it is 65790, which gives 1; 65535 gives 255.
            const auto expected = static_cast<uint8_t>((uint32_t(values[i]) * 255 + 32895) >> 16);
            ASSERT_EQ(fromBig[i], expected) << values[i];
            ASSERT_EQ(fromNative[i], expected) << values[i];
        }
    });
}

TEST(PngFastPath, RowsOfEveryFilterSequenceGiveLibpngsPixels) {
    // Runs of Paeth rows of odd and even length (taken two at a time), with
    // every other filter between them and as the first and last row.
    const std::vector<uint8_t> filters = {4, 4, 4, 1, 4, 4, 2, 3, 4, 0, 4, 4, 4, 4, 3, 2, 1, 0, 4};
    struct Layout {
        int depth, colorType;
    };
    for (const auto& [depth, colorType] :
         {Layout{8, 0}, Layout{8, 2}, Layout{8, 4}, Layout{8, 6}, Layout{16, 0}, Layout{16, 2},
          Layout{16, 4}, Layout{16, 6}}) {
        // At width 1 no pixel has a left neighbour, and the row is shorter than a vector. Width 23
        // has both full vectors and a tail.
        for (const int width : {1, 23}) {
            SCOPED_TRACE(testing::Message()
                         << depth << "-bit, colour type " << colorType << ", width " << width);
            const std::vector<uint8_t> bytes = PngWithFilters(width, depth, colorType, filters, 5);
            WithEachKernelSet([&] {
                // Checked first, because a file the fast path declined would be decoded by libpng
                // on both sides and the comparison would prove nothing.
                EXPECT_EQ(FastPath(bytes), FastPng::Decoded);
                imaging::Picture fast, reference;
                ASSERT_EQ(DecodeBoth(bytes, fast, reference), LoadStatus::Ok);
                ExpectSamePicture(fast, reference);
                // The same from a file buffer that was never cleared.
                const imaging::FileBytes fileBytes(bytes.begin(), bytes.end());
                imaging::IOControl io;
                imaging::Picture fromFileBytes;
                ASSERT_EQ(imaging::detail::DecodePng(fileBytes, io, fromFileBytes), LoadStatus::Ok);
                ExpectSamePicture(fromFileBytes, fast);
            });
        }
    }
}

TEST(PngFastPath, GivesLibpngsPixelsForEveryPngSuiteFile) {
    const QStringList files =
        QDir(CorpusFile("pngsuite", "")).entryList({"*.png"}, QDir::Files, QDir::Name);
    // The count includes the corrupt files, which take part too: for them only the equal status in
    // DecodeBoth is checked.
    ASSERT_GT(files.size(), 160);
    WithEachKernelSet([&files] {
        int taken = 0;
        for (const QString& name : files) {
            SCOPED_TRACE(name.toStdString());
            const std::vector<uint8_t> bytes = ReadAll(CorpusFile("pngsuite", name));
            imaging::Picture fast, reference;
            if (DecodeBoth(bytes, fast, reference) == LoadStatus::Ok)
                ExpectSamePicture(fast, reference);
            // Counts the files the fast path really took. Without the lower bound below, a fast
            // path that declined everything would still pass.
            taken += FastPath(bytes) == FastPng::Decoded ? 1 : 0;
        }
        // The plain 8- and 16-bit layouts (basn0g08, basn2c16, f00n2c08, ...).
        EXPECT_GT(taken, 20);
    });
}

TEST(PngFastPath, TakesCommonLayoutsOfEveryFilterAndDepth) {
    struct Case {
        QImage::Format format;
        int bytesPerPixel;
    };
    // The byte counts are those of the PNG row, not of the QImage: RGBX64 uses 8 bytes a pixel in
    // memory, but its file has no alpha and stores 6.
    const Case cases[] = {{QImage::Format_RGB888, 3},     {QImage::Format_RGBA8888, 4},
                          {QImage::Format_Grayscale8, 1}, {QImage::Format_RGBA64, 8},
                          {QImage::Format_RGBX64, 6},     {QImage::Format_Grayscale16, 2}};
    unsigned filters = 0;
    for (const auto& [format, bytesPerPixel] : cases) {
        SCOPED_TRACE(static_cast<int>(format));
        const std::vector<uint8_t> bytes = NoisyPng(format, 301, 97);
        // The filters are gathered over all the formats, since the writer need not pick every type
        // within one picture.
        filters |= FilterTypes(bytes, 301 * size_t(bytesPerPixel), 97);
        EXPECT_GT(ChunkOffsets(bytes).size(), 4u) << "several IDAT chunks";
        WithEachKernelSet([&bytes] {
            EXPECT_EQ(FastPath(bytes), FastPng::Decoded);
            imaging::Picture fast, reference;
            ASSERT_EQ(DecodeBoth(bytes, fast, reference), LoadStatus::Ok);
            ExpectSamePicture(fast, reference);
        });
    }
    EXPECT_EQ(filters, 0x1Fu) << "every filter type, 0 to 4, was met";
}

TEST(PngFastPath, LeavesOtherLayoutsToLibpng) {
    // One reason to decline in each file: a palette, interlacing, a transparent colour, and
    // samples of less than 8 bits.
    for (const char* name : {"basn3p08.png", "basi2c08.png", "tbrn2c08.png", "basn0g04.png"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FastPath(ReadAll(CorpusFile("pngsuite", name))), FastPng::NotHandled);
    }
}

TEST(PngFastPath, DamagedImageDataIsRefusedAsLibpngRefusesIt) {
    const std::vector<uint8_t> good = NoisyPng(QImage::Format_RGBA64, 200, 120);
    const std::vector<size_t> chunks = ChunkOffsets(good);
    ASSERT_GT(chunks.size(), 4u);
    const size_t idat = chunks[chunks.size() / 2]; // an IDAT in the middle
    ASSERT_EQ(std::string(good.begin() + idat + 4, good.begin() + idat + 8), "IDAT");

    std::vector<uint8_t> badCrc = good;
    // Flips bits inside the chunk's data, past its 8-byte head, and leaves the stored CRC as it
    // was.
    badCrc[idat + 100] ^= 0x55;
    std::vector<uint8_t> badData = badCrc;
    // With the CRC made to match again, the same damage can be noticed only through the compressed
    // stream itself.
    FixCrc(badData, idat);
    const std::vector<uint8_t> cut(good.begin(), good.begin() + idat + 50);
    std::vector<uint8_t> badLength = good;
    // The length becomes at least 0x7F000000, over two billion bytes, so the chunk claims to run
    // far past the end of the file.
    badLength[idat] = 0x7F;

    for (const auto& [what, bytes] : {std::pair{"checksum", badCrc},
                                      {"data", badData},
                                      {"cut short", cut},
                                      {"length", badLength}}) {
        SCOPED_TRACE(what);
        // The fast path does not judge damage itself. It declines, and the verdict comes from
        // libpng.
        EXPECT_EQ(FastPath(bytes), FastPng::NotHandled);
        imaging::Picture fast, reference;
        EXPECT_EQ(DecodeBoth(bytes, fast, reference), LoadStatus::Failed);
        EXPECT_FALSE(fast.HasPixels());
    }
}

// Large pictures are inflated a band of rows at a time; here small ones are,
// in bands of one row up to a few, so that Paeth pairs and rows kept as
// they are meet the end of a band.
TEST(PngFastPath, RowsInflatedInBandsGiveTheSamePixelsAndRefuseTheSameDamage) {
    const std::vector<uint8_t> filters = {1, 4, 4, 4, 1, 4, 4, 2, 3, 4, 0,
                                          4, 4, 4, 4, 3, 2, 0, 0, 4, 4};
    struct Layout {
        int depth, colorType;
    };
    std::vector<std::vector<uint8_t>> pictures;
    for (const auto& [depth, colorType] : {Layout{8, 2}, Layout{8, 6}, Layout{16, 0}})
        pictures.push_back(PngWithFilters(23, depth, colorType, filters, 9));
    pictures.push_back(NoisyPng(QImage::Format_RGBA8888, 301, 97)); // many IDAT chunks
    std::vector<uint8_t> emptyLast = pictures.front();              // an empty IDAT after the data
    // An IEND chunk has no data and so takes 12 bytes. It is removed here and added again after
    // the empty IDAT.
    emptyLast.resize(emptyLast.size() - 12);
    AppendChunk(emptyLast, "IDAT", {});
    AppendChunk(emptyLast, "IEND", {});
    pictures.push_back(emptyLast);

    // Damaged: cut inside the data, and a stream with bytes after its end.
    std::vector<uint8_t> cut = PngWithFilters(23, 8, 2, filters, 9);
    // PngWithFilters writes IHDR, IDAT and IEND, so index 1 is the only IDAT. The offset serves
    // `trailing` as well, which is built from the same arguments.
    const size_t idat = ChunkOffsets(cut)[1];
    // Keeps half of the compressed data while the length field still promises all of it. The four
    // zero bytes added next stand where a CRC would follow.
    cut.resize(idat + 8 + Be32(cut.data() + idat) / 2);
    cut.resize(cut.size() + 4);
    std::vector<uint8_t> trailing = PngWithFilters(23, 8, 2, filters, 9);
    // The extra bytes go between the end of the zlib stream and the CRC. Length and CRC are then
    // corrected, so the chunk itself is well formed and only the stream shows the surplus.
    trailing.insert(trailing.begin() + idat + 8 + Be32(trailing.data() + idat), {0, 0, 0});
    const uint32_t longer = Be32(trailing.data() + idat) + 3;
    for (int i = 0; i < 4; ++i)
        trailing[idat + i] = static_cast<uint8_t>(longer >> (24 - 8 * i));
    FixCrc(trailing, idat);
    // The bytes of one row and its filter byte.
    const auto rowSize = [](const std::vector<uint8_t>& png) {
        // Reads the IHDR at its fixed place: width at 16, depth at 24, colour type at 25. A row of
        // 23 RGB pixels at 8 bits gives 23 * 3 + 1 = 70 bytes.
        const int channels = png[25] == 0 ? 1 : png[25] == 2 ? 3 : png[25] == 4 ? 2 : 4;
        return size_t(Be32(png.data() + 16)) * channels * png[24] / 8 + 1;
    };

    for (const size_t rows : {1, 2, 3, 7}) {
        SCOPED_TRACE(testing::Message() << "bands of " << rows << " rows");
        for (const std::vector<uint8_t>& bytes : pictures) {
            imaging::IOControl io;
            imaging::Picture whole, banded;
            // Decoded with the default bands, so it must come before SetInflateBands. A failed
            // ASSERT here returns while the setting is still untouched.
            ASSERT_EQ(imaging::detail::DecodePngWholeBuffer(bytes, io, whole), FastPng::Decoded);
            imaging::detail::SetInflateBands(0, rows * rowSize(bytes));
            EXPECT_EQ(imaging::detail::DecodePngWholeBuffer(bytes, io, banded), FastPng::Decoded);
            // The band size comes from `bytes`, not from the damaged file, so the two need not
            // agree: one RGBA row of 23 pixels is 93 bytes, while a row of `cut` is 70.
            EXPECT_EQ(imaging::detail::DecodePngWholeBuffer(cut, io, banded), FastPng::NotHandled);
            EXPECT_EQ(imaging::detail::DecodePngWholeBuffer(trailing, io, banded),
                      FastPng::NotHandled);
            // Decodes the good file again into the picture the two refusals used, so anything they
            // left behind would show in the comparison below.
            EXPECT_EQ(imaging::detail::DecodePngWholeBuffer(bytes, io, banded), FastPng::Decoded);
            // The band size is shared state. It is reset before the next file, whose `whole`
            // picture needs the default again.
            imaging::detail::UseDefaultInflateBands();
            ExpectSamePicture(banded, whole);
        }
    }
    // The same damage must also be declined with the default bands.
    EXPECT_EQ(FastPath(cut), FastPng::NotHandled);
    EXPECT_EQ(FastPath(trailing), FastPng::NotHandled);
}
