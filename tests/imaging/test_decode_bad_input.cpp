// Damaged, empty, mislabelled and oversized files of every family: a clear
// failure each time, OpenFailed only when the file cannot be opened.

#include "support/decode_fixtures.h"
#include "support/decode_test_support.h"

#include <QDir>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

using namespace decodetest;
using imaging::LoadStatus;

namespace {

// Writes in place without growing the vector, so the caller must already have at + 4 bytes. 100000
// is 0x000186A0 and lands as 00 01 86 A0.
void PutBE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
// The same value lands here as A0 86 01 00.
void PutLE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLE16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutBE16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

// Too big for a 16-bit field, so JPEG, GIF and TGA get values near 65535 instead.
constexpr uint32_t kHuge = 100000;

// Headers that claim 100000 x 100000 pixels (or the most a format can state),
// followed by almost no data.
std::vector<uint8_t> HugePng(std::vector<uint8_t> b) {
    // Width and height follow the 8-byte signature and the chunk's 4-byte length and 4-byte type,
    // hence offsets 16 and 20.
    PutBE32(b, 16, kHuge);
    PutBE32(b, 20, kHuge);
    // The checksum covers the chunk type and its 13 data bytes, 17 in all from offset 12. Left
    // stale, it could get the file refused for damage and not for its size.
    PutBE32(b, 29, static_cast<uint32_t>(crc32(0, b.data() + 12, 17))); // keep IHDR valid
    return b;
}
std::vector<uint8_t> HugeJpeg(std::vector<uint8_t> b) {
    // Starts after the two-byte start marker and looks for a baseline (C0) or progressive (C2)
    // frame header. Marker, length and precision take five bytes, so height is at i + 5 and width
    // at i + 7; the loop bound keeps both writes inside the vector.
    for (size_t i = 2; i + 9 < b.size(); ++i)
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
            PutBE16(b, i + 5, 65500); // the most a JPEG frame header holds
            PutBE16(b, i + 7, 65500);
            break;
        }
    return b;
}
std::vector<uint8_t> HugeTiff() {
    std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // Tag and field type, in the ascending tag order TIFF asks for: type 4 is a 32-bit value, type
    // 3 a 16-bit one. The values below pair with these by index.
    const uint16_t entries[][2] = {{256, 4}, {257, 4}, {258, 3}, {259, 3}, {262, 3},
                                   {273, 4}, {277, 3}, {278, 4}, {279, 4}};
    const uint32_t values[] = {kHuge, kHuge, 8, 1, 1, 200, 1, kHuge, 64};
    // Header, entry count, nine 12-byte entries, a zero next-directory offset and 100 spare bytes:
    // 222 in total, against the billions of pixels claimed.
    b.resize(8 + 2 + 9 * 12 + 4 + 100, 0);
    PutLE16(b, 8, 9);
    for (int i = 0; i < 9; ++i) {
        const size_t at = 10 + 12 * static_cast<size_t>(i);
        PutLE16(b, at, entries[i][0]);
        PutLE16(b, at + 2, entries[i][1]);
        // With a count of 1 the value fits in the entry itself, so the last four bytes hold it and
        // not an offset.
        PutLE32(b, at + 4, 1);
        PutLE32(b, at + 8, values[i]);
    }
    return b;
}
std::vector<uint8_t> HugeGif(std::vector<uint8_t> b) {
    PutLE16(b, 6, 65535);
    PutLE16(b, 8, 65535);
    return b;
}
std::vector<uint8_t> HugeWebp() {
    // An extended-format header whose canvas is 100000 x 100000.
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0,  0, 0, 0, 'W', 'E', 'B', 'P',
                              'V', 'P', '8', 'X', 10, 0, 0, 0, 0,   0,   0,   0};
    // The canvas is stored as size minus one in 24 bits, low byte first: 99999 becomes 9F 86 01,
    // once for each side.
    const uint32_t m = kHuge - 1;
    for (int side = 0; side < 2; ++side)
        for (int shift = 0; shift < 24; shift += 8)
            b.push_back(static_cast<uint8_t>(m >> shift));
    // The RIFF size leaves out its own first 8 bytes, so it can only be set once the canvas is
    // appended: 30 - 8 = 22.
    PutLE32(b, 4, static_cast<uint32_t>(b.size() - 8));
    return b;
}
std::vector<uint8_t> HugeJ2k(std::vector<uint8_t> b) {
    // SIZ: image and tile size, so one tile covers the claimed picture.
    PutBE32(b, 8, kHuge);
    PutBE32(b, 12, kHuge);
    PutBE32(b, 24, kHuge);
    PutBE32(b, 28, kHuge);
    return b;
}
std::vector<uint8_t> HugeBmp(std::vector<uint8_t> b) {
    // The 14-byte file header and the 4-byte info header size come before the width.
    PutLE32(b, 18, kHuge);
    PutLE32(b, 22, kHuge);
    return b;
}
std::vector<uint8_t> HugePpm() {
    const std::string text = "P6\n100000 100000\n255\n\x01\x02\x03";
    return std::vector<uint8_t>(text.begin(), text.end());
}
std::vector<uint8_t> HugeTga(std::vector<uint8_t> b) {
    PutLE16(b, 12, 65535);
    PutLE16(b, 14, 65535);
    return b;
}

// An empty result tells the caller to skip the family. TIFF, WebP and PPM are built from nothing;
// the others patch a copy of the valid fixture.
std::vector<uint8_t> HugeVersion(const Family& f) {
    if (f.name == "png")
        return HugePng(f.bytes);
    if (f.name == "jpeg")
        return HugeJpeg(f.bytes);
    if (f.name == "tiff")
        return HugeTiff();
    if (f.name == "gif")
        return HugeGif(f.bytes);
    if (f.name == "webp")
        return HugeWebp();
    if (f.name == "j2k")
        return HugeJ2k(f.bytes);
    if (f.name == "bmp")
        return HugeBmp(f.bytes);
    if (f.name == "ppm")
        return HugePpm();
    if (f.name == "tga")
        return HugeTga(f.bytes);
    return {}; // the format cannot state such a size
}

// How many leading bytes scrambling must spare so that the file is still recognised and its
// decoder meets the damage. Zero where there is no signature.
size_t SignatureLength(const Family& f) {
    if (f.name == "png" || f.name == "gif")
        return f.name == "png" ? 8 : 6;
    if (f.name == "webp" || f.name == "jp2")
        return 12;
    if (f.name == "tiff" || f.name == "j2k")
        return 4;
    return f.signature ? 2 : 0;
}

// Also checks that a failed load leaves nothing in the picture, so each test using this covers
// that too.
LoadStatus LoadBytes(const QString& name, const std::vector<uint8_t>& bytes) {
    imaging::Picture picture;
    const LoadStatus status = Load(WriteTempFile(name, bytes), picture);
    if (status != LoadStatus::Ok) {
        EXPECT_TRUE(picture.IsEmpty()) << name.toStdString();
        EXPECT_FALSE(picture.HasPixels()) << name.toStdString();
    }
    return status;
}

} // namespace

// Guards the tests below: a fixture that never loaded would make their expected failures
// meaningless.
TEST(BadInput, TheValidFixturesLoad) {
    for (const Family& f : EveryFamily()) {
        ASSERT_FALSE(f.bytes.empty()) << f.name.toStdString();
        EXPECT_EQ(LoadBytes("valid" + f.ext, f.bytes), LoadStatus::Ok) << f.name.toStdString();
    }
}

TEST(BadInput, EmptyCutAndScrambledFilesFail) {
    for (const Family& f : EveryFamily()) {
        SCOPED_TRACE(f.name.toStdString());
        EXPECT_EQ(LoadBytes("empty" + f.ext, {}), LoadStatus::Failed);
        std::vector<uint8_t> cut = f.bytes;
        cut.resize(cut.size() / 2);
        EXPECT_EQ(LoadBytes("cut" + f.ext, cut), LoadStatus::Failed);
        std::vector<uint8_t> scrambled = f.bytes;
        // For PNG this overwrites bytes 8 to 63, which takes in the whole IHDR chunk.
        for (size_t i = SignatureLength(f); i < 64 && i < scrambled.size(); ++i)
            scrambled[i] = 0xFF;
        EXPECT_EQ(LoadBytes("scrambled" + f.ext, scrambled), LoadStatus::Failed);
    }
}

TEST(BadInput, AHeaderClaimingAHugePictureIsRefused) {
    int tried = 0;
    for (const Family& f : EveryFamily()) {
        const std::vector<uint8_t> huge = HugeVersion(f);
        if (huge.empty())
            continue;
        ++tried;
        EXPECT_EQ(LoadBytes("huge" + f.ext, huge), LoadStatus::Failed) << f.name.toStdString();
        // Starts as the opposite of what is expected, so the check below passes only if the call
        // sets it.
        LoadStatus thumb = LoadStatus::Ok;
        // Reads the file LoadBytes has just written under the same name, so it must come second.
        EXPECT_TRUE(imaging::LoadThumbnail(TempPath("huge" + f.ext), 64, 64, &thumb).isNull());
        EXPECT_EQ(thumb, LoadStatus::Failed) << f.name.toStdString();
    }
    // Catches a renamed family, which HugeVersion would otherwise skip silently.
    EXPECT_EQ(tried, 9);
}

TEST(BadInput, AWrongExtensionLoadsByContentWhereTheFormatHasASignature) {
    for (const Family& f : EveryFamily()) {
        // A BMP called .bmp would not be mislabelled, so it gets another extension.
        const QString name = f.name == "bmp" ? "named.pcx" : "named.bmp";
        const LoadStatus expected = f.signature ? LoadStatus::Ok : LoadStatus::Failed;
        EXPECT_EQ(LoadBytes(f.name + "-" + name, f.bytes), expected) << f.name.toStdString();
    }
}

TEST(BadInput, OnlyAFileThatCannotBeOpenedIsAnOpenFailure) {
    imaging::Picture picture;
    EXPECT_EQ(Load(TempPath("no-such-file.png"), picture), LoadStatus::OpenFailed);
    EXPECT_EQ(Load(TempPath("no-such-file.tif"), picture), LoadStatus::OpenFailed);
    const QString folder = TempPath("folder.jpg");
    // A folder exists at its path but cannot be read as a file, which must count as an open
    // failure too.
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(Load(folder, picture), LoadStatus::OpenFailed);
    LoadStatus thumb = LoadStatus::Ok;
    EXPECT_TRUE(imaging::LoadThumbnail(TempPath("no-such-file.gif"), 32, 32, &thumb).isNull());
    EXPECT_EQ(thumb, LoadStatus::OpenFailed);
}

// A text chunk whose length claims 1.3 GB in a file of a few hundred bytes:
// refused as damage before anything of that size is allocated.
TEST(BadInput, APngChunkLongerThanItsFileIsRefusedWithoutAllocatingForIt) {
    std::vector<uint8_t> png;
    for (const Family& f : EveryFamily())
        if (f.name == "png")
            png = f.bytes;
    // The signature takes 8 bytes and the IHDR chunk 25, so 33 is where the next chunk begins.
    ASSERT_GT(png.size(), 33u);
    // The first four bytes are the length, 0x4D4D4D2B or 1296911659, then the type tEXt and the
    // start of its text.
    const std::vector<uint8_t> text = {0x4D, 0x4D, 0x4D, 0x2B, 't', 'E',
                                       'X',  't',  'd',  'a',  't', 'e'};
    png.insert(png.begin() + 33, text.begin(), text.end()); // right after IHDR
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    EXPECT_EQ(LoadBytes("longchunk.png", png), LoadStatus::Failed);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // Linux gives ru_maxrss in KiB as a peak that does not fall when memory is freed, so a
    // short-lived buffer can still show. The limit is 256 MiB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "KiB more at peak";
}
