// Crafted files that once cost minutes or gigabytes: each is refused, or read,
// within a bounded amount of memory (the peak of this process and of its
// decoding children), with a named failure where the file is bad; and a
// cancel reaches every decoder during a long decode.

#include "imaging/decoders/ChildDecode.h"
#include "imaging/decoders/JpegDecoder.h"
#include "support/decode_fixtures.h"
#include "support/decode_test_support.h"
#include "support/pdf_reader.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <webp/encode.h>
#include <zlib.h>

using namespace decodetest;
using imaging::LoadStatus;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

// Far below what any of these files cost before, far above a sound decode
// of them (with room for a sanitizer's own memory).
constexpr long kPeakCeilingMb = 700;

long PeakMb() {
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return std::max(self.ru_maxrss, children.ru_maxrss) / 1024;
}

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> Progressive(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setProgressiveScanWrite(true);
    writer.setQuality(90);
    writer.write(image);
    return std::vector<uint8_t>(data.begin(), data.end());
}

// The first scan (its header and data) repeated until the file has `scans`
// more: a first DC scan read again decodes cleanly, as a hostile file's would.
std::vector<uint8_t> WithScans(const std::vector<uint8_t>& jpeg, int scans) {
    size_t first = 0;
    while (first + 1 < jpeg.size() && !(jpeg[first] == 0xFF && jpeg[first + 1] == 0xDA))
        ++first;
    size_t end = first + 2 + ((jpeg[first + 2] << 8) | jpeg[first + 3]);
    while (end + 1 < jpeg.size() &&
           !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] & 0xF8) != 0xD0))
        ++end;
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + end);
    for (int k = 0; k < scans; ++k)
        out.insert(out.end(), jpeg.begin() + first, jpeg.begin() + end);
    out.insert(out.end(), jpeg.begin() + end, jpeg.end());
    return out;
}

// The frame header's size patched; the data stays that of the small picture.
std::vector<uint8_t> ClaimingSize(std::vector<uint8_t> jpeg, int width, int height) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<uint8_t>(height);
            jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<uint8_t>(width);
            break;
        }
    return jpeg;
}

void PutPngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
    PutBe32(out, static_cast<uint32_t>(body.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBe32(out, Crc32(typed.data(), typed.size()));
}

// An RGB PNG whose header claims 20000 x 20000 over a few hundred bytes of data.
std::vector<uint8_t> LyingPng() {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBe32(header, 20000);
    PutBe32(header, 20000);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    PutPngChunk(out, "IHDR", header);
    const QByteArray packed = qCompress(QByteArray(4000, '\0'));
    PutPngChunk(out, "IDAT", std::vector<uint8_t>(packed.begin() + 4, packed.end()));
    PutPngChunk(out, "IEND", {});
    return out;
}

// The JPEG 2000 codestream `bytes` with its size marker claiming `width` x
// `height` in tiles of `tile` x `tile`.
std::vector<uint8_t> ClaimingSize(std::vector<uint8_t> bytes, uint32_t width, uint32_t height,
                                  uint32_t tile) {
    for (size_t i = 0; i + 40 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0x51) {
            // Xsiz, Ysiz, XTsiz, YTsiz
            for (const auto& [at, v] : {std::pair{i + 6, width}, std::pair{i + 10, height},
                                        std::pair{i + 22, tile}, std::pair{i + 26, tile}}) {
                bytes[at] = static_cast<uint8_t>(v >> 24);
                bytes[at + 1] = static_cast<uint8_t>(v >> 16);
                bytes[at + 2] = static_cast<uint8_t>(v >> 8);
                bytes[at + 3] = static_cast<uint8_t>(v);
            }
            break;
        }
    return bytes;
}

// A small picture's codestream claiming `width` x `height` in tiles of
// `tile` x `tile`.
std::vector<uint8_t> LyingJpeg2000(uint32_t width, uint32_t height, uint32_t tile) {
    return ClaimingSize(EncodeJpeg2000(TestCard(24, 16), false), width, height, tile);
}

// The codestream with precincts of 2 x 2 samples at every resolution, set in
// its coding style segment.
std::vector<uint8_t> WithTinyPrecincts(const std::vector<uint8_t>& bytes) {
    size_t cod = 2;
    while (cod + 1 < bytes.size() && !(bytes[cod] == 0xFF && bytes[cod + 1] == 0x52))
        ++cod;
    const size_t length = bytes[cod + 2] << 8 | bytes[cod + 3];
    const int resolutions = bytes[cod + 9] + 1; // after Scod, SGcod
    std::vector<uint8_t> out(bytes.begin(), bytes.begin() + cod + 2 + length);
    out[cod + 2] = static_cast<uint8_t>((length + resolutions) >> 8);
    out[cod + 3] = static_cast<uint8_t>(length + resolutions);
    out[cod + 4] |= 1; // precinct sizes given
    out.insert(out.end(), resolutions, 0x11);
    out.insert(out.end(), bytes.begin() + cod + 2 + length, bytes.end());
    return out;
}

// The small picture's codestream with its main coding style copied into the
// first tile-part header, asking for `layers` layers in that tile only.
std::vector<uint8_t> WithTilePartLayers(uint16_t layers) {
    const std::vector<uint8_t> bytes = EncodeJpeg2000(TestCard(24, 16), false);
    const auto find = [&bytes](uint8_t marker) {
        size_t i = 2;
        while (i + 1 < bytes.size() && !(bytes[i] == 0xFF && bytes[i + 1] == marker))
            ++i;
        return i;
    };
    const size_t cod = find(0x52), sot = find(0x90);
    std::vector<uint8_t> segment(bytes.begin() + cod,
                                 bytes.begin() + cod + 2 + (bytes[cod + 2] << 8 | bytes[cod + 3]));
    segment[6] = static_cast<uint8_t>(layers >> 8); // after the marker, length, Scod, progression
    segment[7] = static_cast<uint8_t>(layers);
    std::vector<uint8_t> out(bytes.begin(), bytes.begin() + sot + 12);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), bytes.begin() + sot + 12, bytes.end());
    // Psot: the tile-part's length grows by the segment.
    uint32_t length = 0;
    for (int k = 0; k < 4; ++k)
        length = length << 8 | out[sot + 6 + k];
    length += static_cast<uint32_t>(segment.size());
    for (int k = 0; k < 4; ++k)
        out[sot + 6 + k] = static_cast<uint8_t>(length >> (24 - 8 * k));
    return out;
}

// A flat JP2 picture of `side` x `side` whose header box gains a palette of
// 255 channels, each mapped from the first component.
std::vector<uint8_t> WithWidePalette(int side) {
    QImage flat(side, side, QImage::Format_RGB888);
    flat.fill(Qt::gray);
    const std::vector<uint8_t> jp2 = EncodeJpeg2000(flat, true);
    constexpr int kChannels = 255;
    std::vector<uint8_t> boxes;
    PutBe32(boxes, 8 + 3 + 2 * kChannels);
    boxes.insert(boxes.end(), {'p', 'c', 'l', 'r', 0, 1, kChannels}); // one entry
    boxes.insert(boxes.end(), kChannels, 7);                          // 8-bit channels
    for (int i = 0; i < kChannels; ++i)
        boxes.push_back(static_cast<uint8_t>(i));
    PutBe32(boxes, 8 + 4 * kChannels);
    boxes.insert(boxes.end(), {'c', 'm', 'a', 'p'});
    for (int i = 0; i < kChannels; ++i)
        boxes.insert(boxes.end(), {0, 0, 1, static_cast<uint8_t>(i)}); // component 0, palette
    // The header box follows the signature and file type boxes: its boxes go last.
    size_t pos = 0;
    while (pos + 8 <= jp2.size() && std::memcmp(&jp2[pos + 4], "jp2h", 4) != 0)
        pos += jp2[pos] << 24 | jp2[pos + 1] << 16 | jp2[pos + 2] << 8 | jp2[pos + 3];
    const uint32_t length = jp2[pos] << 24 | jp2[pos + 1] << 16 | jp2[pos + 2] << 8 | jp2[pos + 3];
    std::vector<uint8_t> out(jp2.begin(), jp2.begin() + pos);
    PutBe32(out, length + static_cast<uint32_t>(boxes.size()));
    out.insert(out.end(), jp2.begin() + pos + 4, jp2.begin() + pos + length);
    out.insert(out.end(), boxes.begin(), boxes.end());
    out.insert(out.end(), jp2.begin() + pos + length, jp2.end());
    return out;
}

// A GIF whose one frame, 16 x 65280 at row 65280 of a 2308-wide screen,
// has no image data at all.
std::vector<uint8_t> GifFrameWithoutData() {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    PutLe(out, 2308, 2);
    PutLe(out, 0, 2); // screen height left to the first frame
    out.insert(out.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255}); // two colours
    out.push_back(0x2C);
    for (const uint32_t v : {0u, 65280u, 16u, 65280u}) // left, top, width, height
        PutLe(out, v, 2);
    out.insert(out.end(), {0, 2, 0, 0x3B}); // code size 2, no data, end
    return out;
}

void PutRiffChunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& body) {
    out.insert(out.end(), tag, tag + 4);
    PutLe(out, static_cast<uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2)
        out.push_back(0);
}

// An animation on a canvas of `side` x `side` whose one frame is a single
// red pixel at (2, 2).
std::vector<uint8_t> AnimatedWebp(int side) {
    const uint8_t red[4] = {255, 0, 0, 255};
    uint8_t* encoded = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(red, 1, 1, 4, &encoded);
    const std::vector<uint8_t> still(encoded, encoded + size);
    WebPFree(encoded);
    const std::vector<uint8_t> image(still.begin() + 12, still.end()); // its VP8L chunk
    std::vector<uint8_t> vp8x = {0x02, 0, 0, 0};                       // animation
    PutLe(vp8x, side - 1, 3);
    PutLe(vp8x, side - 1, 3);
    std::vector<uint8_t> anim;
    PutLe(anim, 0, 4); // background
    PutLe(anim, 0, 2); // loops
    std::vector<uint8_t> frame;
    PutLe(frame, 1, 3); // x / 2
    PutLe(frame, 1, 3); // y / 2
    PutLe(frame, 0, 3); // width - 1
    PutLe(frame, 0, 3); // height - 1
    PutLe(frame, 100, 3);
    frame.push_back(0); // blended, no disposal
    frame.insert(frame.end(), image.begin(), image.end());
    std::vector<uint8_t> body = {'W', 'E', 'B', 'P'};
    PutRiffChunk(body, "VP8X", vp8x);
    PutRiffChunk(body, "ANIM", anim);
    PutRiffChunk(body, "ANMF", frame);
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    PutLe(out, static_cast<uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace

TEST(CraftedInput, AJpegWithThousandsOfScansIsRefusedByName) {
    const std::vector<uint8_t> normal = Progressive(TestCard(64, 48));
    const std::vector<uint8_t> many = WithScans(normal, 2000);
    imaging::Picture picture;
    // A real progressive file goes into the PDF unchanged.
    ASSERT_EQ(Load(WriteTempFile("progressive.jpg", normal), picture), LoadStatus::Ok);
    EXPECT_TRUE(picture.jpeg);
    EXPECT_EQ(Load(WriteTempFile("scans.jpg", many), picture), LoadStatus::TooManyScans);
    EXPECT_FALSE(picture.jpeg);
    // The decoder refuses it on its own too, while reading the scans.
    imaging::IOControl io;
    EXPECT_EQ(imaging::detail::DecodeJpegPixels(many.data(), many.size(), io, picture),
              LoadStatus::TooManyScans);
    EXPECT_TRUE(imaging::LoadThumbnail(WriteTempFile("scans-thumb.jpg", many), 32, 32).isNull());
    EXPECT_LT(PeakMb(), kPeakCeilingMb);
}

TEST(CraftedInput, AJpegThatFailsItsMarkerWalkIsDecodedNotPassedThrough) {
    const std::vector<uint8_t> good = EncodeWithQt(TestCard(64, 48), "JPG");
    std::vector<uint8_t> junk = good; // bytes between the first two header segments
    junk.insert(junk.begin() + 4 + ((good[4] << 8) | good[5]), {0x12, 0x34, 0x56});
    std::vector<uint8_t> cut(good.begin(), good.begin() + good.size() * 2 / 3); // no end marker
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        LoadStatus status;
    } cases[] = {
        {"claims 20000 x 20000 over 64 x 48 of data", ClaimingSize(good, 20000, 20000),
         LoadStatus::Failed},
        {"cut inside its scan data", cut, LoadStatus::Failed},
        {"bytes between segments", junk, LoadStatus::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        imaging::Picture picture;
        EXPECT_EQ(Load(WriteTempFile("walk.jpg", c.bytes), picture), c.status);
        EXPECT_FALSE(picture.jpeg); // never passed through
        EXPECT_EQ(picture.HasPixels(), c.status == LoadStatus::Ok);
    }
    EXPECT_LT(PeakMb(), kPeakCeilingMb);
}

TEST(CraftedInput, APngClaimingMoreThanItsDataCanHoldFailsBeforeAllocating) {
    imaging::Picture picture;
    EXPECT_EQ(Load(WriteTempFile("lying.png", LyingPng()), picture), LoadStatus::Failed);
    EXPECT_LT(PeakMb(), kPeakCeilingMb);
}

TEST(CraftedInput, AJpeg2000ClaimingAHugeSizeOverLittleDataFails) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"20000 x 20000 in one tile", LyingJpeg2000(20000, 20000, 20000)},
        // OpenJPEG sets up every tile while reading the header: 0.7 GB here.
        {"4000 x 4096 in 64000 tiles", LyingJpeg2000(4000, 4096, 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        imaging::Picture picture;
        EXPECT_EQ(Load(WriteTempFile("lying.j2k", c.bytes), picture), LoadStatus::Failed);
        EXPECT_FALSE(picture.HasPixels());
    }
    EXPECT_LT(PeakMb(), kPeakCeilingMb);
}

// A picture of fine detail in every channel, which codes to many packets.
QImage Detailed(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.scanLine(y) + 3 * x;
            for (int c = 0; c < 3; ++c)
                p[c] =
                    static_cast<uint8_t>(static_cast<int>(127 + 100 * std::sin(x * 0.05 * (c + 1)) *
                                                                    std::cos(y * 0.07)) ^
                                         ((x * y) & 7));
        }
    return image;
}

TEST(CraftedInput, AJpeg2000WhosePacketsDoNotFitItsSizeIsDamaged) {
    // Coded at six resolutions, as encoders do by default.
    const std::vector<uint8_t> card = EncodeJpeg2000(Detailed(320, 240), false, 6);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        LoadStatus status;
    } cases[] = {
        {"as coded", card, LoadStatus::Ok},
        // Decoded at a reduced size for memory, into a flat grey page.
        {"size raised to 20000 x 20000", ClaimingSize(card, 20000, 20000, 20000),
         LoadStatus::Failed},
        {"size raised to 640 x 480", ClaimingSize(card, 640, 480, 640), LoadStatus::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        imaging::Picture picture;
        EXPECT_EQ(Load(WriteTempFile("raised.j2k", c.bytes), picture), c.status);
        EXPECT_EQ(picture.HasPixels(), c.status == LoadStatus::Ok);
    }
    EXPECT_LT(PeakMb(), kPeakCeilingMb);
}

TEST(CraftedInput, AJpeg2000WhoseDecodeCannotFitInMemoryIsRefusedByName) {
    // OpenJPEG sets up the code-blocks and precincts of every resolution
    // whatever the reduction asked for, before a sample is read.
    std::vector<uint8_t> wide = LyingJpeg2000(134217736, 1, 134217736);
    wide[46] = 7; // the second component's XRsiz
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        // 4.5 million code-blocks: 1.9 GB.
        {"one row 134 million wide, a component subsampled", wide},
        // A code-block per sample: 1.6 GB for a 1000 x 1000 picture.
        {"precincts of 2 x 2", WithTinyPrecincts(LyingJpeg2000(1000, 1000, 1000))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        imaging::Picture picture;
        EXPECT_EQ(Load(WriteTempFile("costly.j2k", c.bytes), picture), LoadStatus::OutOfMemory);
        EXPECT_FALSE(picture.HasPixels());
    }
    EXPECT_LT(PeakMb(), kPeakCeilingMb);
}

TEST(CraftedInput, AJp2PaletteOfManyChannelsIsDecodedSmallerWithinTheLimit) {
    // OpenJPEG makes a component of 32-bit samples for each palette channel:
    // 1.7 GB for this flat 1300 x 1300 picture at its full size.
    imaging::Picture picture;
    EXPECT_EQ(Load(WriteTempFile("palette.jp2", WithWidePalette(1300)), picture), LoadStatus::Ok);
    EXPECT_GT(picture.width, 0);
    EXPECT_LT(picture.width, 1300);
    EXPECT_LT(PeakMb(), kPeakCeilingMb);
}

TEST(CraftedInput, AJpeg2000TilePartAskingForLayersItsDataCannotHoldFails) {
    // The main header asks for one layer; the tile's own header takes over.
    const struct {
        uint16_t layers;
        LoadStatus status;
    } cases[] = {{1, LoadStatus::Ok}, {65535, LoadStatus::Failed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layers);
        imaging::Picture picture;
        EXPECT_EQ(Load(WriteTempFile("layers.j2k", WithTilePartLayers(c.layers)), picture),
                  c.status);
        EXPECT_EQ(picture.HasPixels(), c.status == LoadStatus::Ok);
    }
    EXPECT_LT(PeakMb(), kPeakCeilingMb);
}

TEST(CraftedInput, AnSvgClaimingMoreThanTheFallbackDecoderMayHoldFails) {
    // GraphicsMagick rendered 4 x 82222220 in 16-bit pixels: 2.9 GB and 30 s.
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='82222220'/>";
    imaging::Picture picture;
    EXPECT_EQ(
        Load(WriteTempFile("tall.svg", std::vector<uint8_t>(svg.begin(), svg.end())), picture),
        LoadStatus::Failed);
    EXPECT_LT(PeakMb(), kPeakCeilingMb);
}

TEST(CraftedInput, AGifFrameItsDataCannotHoldFailsBeforeTheCanvas) {
    // The canvas, 2308 x 130560, was allocated and cleared first: 1.2 GB.
    const QString path = WriteTempFile("lying.gif", GifFrameWithoutData());
    imaging::Picture picture;
    EXPECT_EQ(Load(path, picture), LoadStatus::Failed);
    EXPECT_TRUE(imaging::LoadThumbnail(path, 48, 48).isNull());
    EXPECT_LT(PeakMb(), kPeakCeilingMb);
}

TEST(CraftedInput, AnAnimatedWebpHoldsOneCanvasOnly) {
    imaging::Picture picture;
    ASSERT_EQ(Load(WriteTempFile("canvas.webp", AnimatedWebp(8000)), picture), LoadStatus::Ok);
    ASSERT_EQ(picture.width, 8000);
    ASSERT_EQ(picture.format, imaging::PixelFormat::RGBA8);
    const uint8_t* at = picture.pixels.data() + picture.Stride() * 2 + 4 * 2;
    EXPECT_EQ(std::vector<uint8_t>(at, at + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(picture.pixels[3], 0); // the rest of the canvas is clear
    picture = imaging::Picture{};
    // A canvas, the animation decoder's two and a copy were 1 GB here.
    EXPECT_LT(PeakMb(), kPeakCeilingMb);
}

TEST(CraftedInput, TheChildDecoderEndsADecodeThatRunsOverItsTime) {
    if (kSanitizedBuild)
        GTEST_SKIP() << "under the sanitizers decodes run in the process itself";
    imaging::IOControl io;
    imaging::Picture picture;
    const auto spin = [](imaging::IOControl&, imaging::Picture&) {
        for (std::atomic<unsigned long long> i = 0;; ++i) {
        }
        return LoadStatus::Ok;
    };
    EXPECT_EQ(imaging::detail::DecodeInChild(spin, {1, 0}, io, picture), LoadStatus::TimedOut);
    EXPECT_EQ(imaging::detail::DecodeInChild(spin, {0, 1}, io, picture), LoadStatus::TimedOut);
}

namespace {

// Nested <use>: each level draws the one below ten times over.
std::vector<uint8_t> SvgBomb() {
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' "
                     "xmlns:xlink='http://www.w3.org/1999/xlink' width='200' height='200'>"
                     "<defs><circle id='l0' cx='5' cy='5' r='4'/>";
    for (int level = 1; level <= 9; ++level) {
        svg += "<g id='l" + QByteArray::number(level) + "'>";
        for (int k = 0; k < 10; ++k)
            svg += "<use xlink:href='#l" + QByteArray::number(level - 1) + "' x='" +
                   QByteArray::number(k) + "'/>";
        svg += "</g>";
    }
    svg += "</defs><use xlink:href='#l9'/></svg>";
    return std::vector<uint8_t>(svg.begin(), svg.end());
}

// Pixels no encoder can pack small.
QImage Noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    uint32_t state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x) {
            state = state * 1664525u + 1013904223u;
            image.scanLine(y)[x] = static_cast<uint8_t>(state >> 24);
        }
    return image;
}

} // namespace

TEST(CraftedInput, CancelReachesEveryDecoderDuringALongDecode) {
    const QImage big = TestCard(3000, 2000);
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"jpeg", WriteTempFile("long.jpg", Progressive(big))},
        {"png", WriteTempFile("long.png", EncodeWithQt(big, "PNG"))},
        {"webp", WriteTempFile("long.webp", EncodeWebp(Noise(1000, 1000), false))},
        {"tiff", CorpusFile("libtiff", "testfax4.tiff")},
        {"jpeg 2000", WriteTempFile("long.jp2", EncodeJpeg2000(TestCard(1500, 1000), true))},
        {"bmp (fallback decoder)", WriteTempFile("long.bmp", EncodeWithQt(big, "BMP"))},
        {"svg (fallback decoder)", WriteTempFile("long.svg", SvgBomb())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only a child can be ended inside such a library's call.
        if (kSanitizedBuild && (QString(c.name).contains("fallback") ||
                                QString(c.name) == "jpeg 2000" || QString(c.name) == "webp"))
            continue;
        imaging::IOControl io;
        std::chrono::steady_clock::time_point asked;
        int calls = 0;
        io.onProgress = [&](int) {
            if (++calls == 3) { // under way
                io.aborting = true;
                asked = std::chrono::steady_clock::now();
            }
        };
        imaging::Picture picture;
        LoadStatus status = imaging::LoadPicture(c.path, 0, imaging::RawOptions{}, io, picture);
        if (status == LoadStatus::Ok && picture.jpeg) // passed through: decoded when written
            status = imaging::DecodeJpegSource(picture, io);
        EXPECT_EQ(status, LoadStatus::Failed);
        EXPECT_FALSE(picture.HasPixels());
        ASSERT_GE(calls, 3);
        // A generous bound: the decode itself runs far longer than this.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
    }
}

namespace {

void PutChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
    PutBe32(out, static_cast<uint32_t>(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    PutBe32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(size + 4))));
}

// An RGB PNG of noise in 16 levels: deflate codes it in literals only, the
// slowest data to inflate, over 100 MB of it.
std::vector<uint8_t> SlowToInflatePng(uint32_t width, uint32_t height) {
    const size_t rowSize = size_t(width) * 3 + 1;
    std::vector<uint8_t> raw(rowSize * height);
    uint32_t state = 99;
    for (size_t i = 0; i < raw.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        raw[i] = i % rowSize == 0 ? 0 : static_cast<uint8_t>(state >> 28 << 4);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 1);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    PutBe32(header, width);
    PutBe32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    PutChunk(png, "IHDR", header.data(), header.size());
    for (size_t at = 0; at < packedSize; at += 1u << 23)
        PutChunk(png, "IDAT", packed.data() + at, std::min<size_t>(1u << 23, packedSize - at));
    PutChunk(png, "IEND", nullptr, 0);
    return png;
}

// A lossless WebP of a flat picture in a few bytes: every prefix code has a
// single symbol, so no pixel costs a bit and the whole picture comes out of
// the first piece of input.
std::vector<uint8_t> FlatLosslessWebp(int width, int height) {
    std::vector<uint8_t> bits;
    const auto put = [&bits](uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            bits.push_back(static_cast<uint8_t>((value >> i) & 1));
    };
    put(0x2f, 8); // signature
    put(static_cast<uint32_t>(width - 1), 14);
    put(static_cast<uint32_t>(height - 1), 14);
    put(0, 4); // no alpha, version 0
    put(0, 3); // no transform, no colour cache, no meta prefix codes
    for (const uint32_t symbol :
         {128u, 128u, 128u, 255u, 0u}) { // green, red, blue, alpha, distance
        put(1, 1);                       // simple code
        put(0, 1);                       // one symbol
        put(1, 1);                       // of 8 bits
        put(symbol, 8);
    }
    std::vector<uint8_t> stream((bits.size() + 15) / 16 * 2, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        stream[i / 8] |= static_cast<uint8_t>(bits[i] << (i % 8));
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    PutLe(file, static_cast<uint32_t>(12 + stream.size()), 4);
    file.insert(file.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'});
    PutLe(file, static_cast<uint32_t>(stream.size()), 4);
    file.insert(file.end(), stream.begin(), stream.end());
    return file;
}

// A file made by one of the formats' own encoders from noise (slow to decode).
QString EncodedWithTool(const char* name, const QString& tool, QStringList args) {
    const QString png = TempPath("card-for-tool.png");
    if (!QFile::exists(png))
        Noise(2400, 1800).save(png, "PNG", 100); // stored, not packed: quick to write
    const QString out = TempPath(name);
    QFile::remove(out);
    args.replaceInStrings("IN", png);
    args.replaceInStrings("OUT", out);
    testpdf::RunTool(tool, args);
    return out;
}

} // namespace

// Pictures that a library decodes in one call: a cancel asked for from
// another thread part way through still ends the decode long before the
// whole decode would end.
TEST(CraftedInput, CancelReachesADecodeInsideOneLibraryCall) {
    using Clock = std::chrono::steady_clock;
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"png", WriteTempFile("slow.png", SlowToInflatePng(6000, 6000))},
        {"webp", WriteTempFile("flat.webp", FlatLosslessWebp(8000, 7500))},
        {"heic", EncodedWithTool("card.heic", "heif-enc",
                                 {"-q", "50", "-p", "preset=ultrafast", "IN", "-o", "OUT"})},
        {"jxl", EncodedWithTool("card.jxl", "cjxl", {"-e", "1", "IN", "OUT"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (kSanitizedBuild && std::string(c.name) != "png")
            continue; // only a child can be ended inside such a call
        imaging::Picture picture;
        imaging::IOControl whole;
        const Clock::time_point start = Clock::now();
        ASSERT_EQ(imaging::LoadPicture(c.path, 0, imaging::RawOptions{}, whole, picture),
                  LoadStatus::Ok);
        const Clock::duration wholeTime = Clock::now() - start;
        picture = imaging::Picture{};

        imaging::IOControl io;
        std::atomic<bool> underWay{false};
        io.onProgress = [&underWay](int) { underWay = true; };
        LoadStatus status = LoadStatus::Ok;
        Clock::time_point ended;
        std::thread decode([&] {
            status = imaging::LoadPicture(c.path, 0, imaging::RawOptions{}, io, picture);
            ended = Clock::now();
        });
        while (!underWay)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(wholeTime / 10);
        const Clock::time_point asked = Clock::now();
        io.aborting = true;
        decode.join();
        EXPECT_EQ(status, LoadStatus::Failed);
        EXPECT_FALSE(picture.HasPixels());
        // Without a point to stop inside the call, the decode runs on for
        // about 90 % of its whole time; half of it leaves room for a loaded
        // machine.
        EXPECT_LT(ended - asked, wholeTime / 2);
    }
}

// A sound lossless WebP of the largest side (16383 x 16383) needs its
// decoder's 32-bit copy beside the pixels, more than a decode may take: it is
// refused for memory, never as damaged.
TEST(CraftedInput, AValidWebpPastTheDecodeMemoryIsRefusedForMemory) {
    imaging::Picture picture;
    imaging::IOControl io;
    EXPECT_EQ(imaging::LoadPicture(WriteTempFile("side.webp", FlatLosslessWebp(16383, 16383)), 0,
                                   imaging::RawOptions{}, io, picture),
              LoadStatus::OutOfMemory);
    EXPECT_FALSE(picture.HasPixels());
    EXPECT_LT(PeakMb(), kPeakCeilingMb);
}
