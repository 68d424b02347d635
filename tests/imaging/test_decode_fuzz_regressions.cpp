// Inputs the decoder fuzzers once found slow or broken, replayed through
// every entry point under the name they were fuzzed with.

#include "support/decode_test_support.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace decodetest;
using imaging::LoadStatus;

namespace {

// The fallback decoder's fuzzer takes its first byte as the choice of name.
const char* const kMagickExtensions[] = {".bmp", ".tga", ".psd", ".pcx", ".svg",
                                         ".ico", ".ppm", ".xpm", ".sgi", ".ras"};

} // namespace

// Success and failure are both accepted; what counts is that each call returns and that status and
// picture agree.
TEST(FuzzRegressions, EveryStoredInputEndsInAnAnswer) {
    const QDir root(QStringLiteral(LUMORA_TEST_DATA_DIR "/../../fuzz/crashes"));
    // A null extension means the input's first byte picks the name.
    const std::pair<const char*, const char*> families[] = {
        {"png", ".png"},  {"pngsource", ".png"}, {"jpeg", ".jpg"},   {"exif", ".jpg"},
        {"tiff", ".tif"}, {"gif", ".gif"},       {"webp", ".webp"},  {"jp2", ".jp2"},
        {"raw", ".dng"},  {"psd", ".psd"},       {"magick", nullptr}};
    int replayed = 0;
    for (const auto& [family, ext] : families) {
        const QDir dir(root.filePath(family));
        // A missing folder lists no files and is passed over, which is why the count is checked at
        // the end.
        for (const QString& name : dir.entryList(QDir::Files)) {
            SCOPED_TRACE(std::string(family) + "/" + name.toStdString());
            std::vector<uint8_t> bytes = ReadAll(dir.filePath(name));
            QString suffix = QString::fromLatin1(ext ? ext : "");
            if (!ext) {
                // Without a first byte there is nothing to choose by, and bytes[0] would read out
                // of range.
                ASSERT_FALSE(bytes.empty());
                // With ten extensions, a first byte of 23 gives index 3, .pcx.
                suffix = kMagickExtensions[bytes[0] % std::size(kMagickExtensions)];
                // The choosing byte is not part of the image, so it must go before the file is
                // written.
                bytes.erase(bytes.begin());
            }
            const QString path = WriteTempFile(name + suffix, bytes);
            imaging::Picture picture;
            const LoadStatus status = Load(path, picture);
            EXPECT_NE(status, LoadStatus::OpenFailed);
            // Holds both ways: a success must bring pixels or JPEG data, a failure neither.
            EXPECT_EQ(status == LoadStatus::Ok, picture.HasPixels() || picture.jpeg != nullptr);
            // Frame 0 was loaded above. The cap of 64 stops at frame 63, so a file claiming a vast
            // number of frames cannot stall the test.
            for (int k = 1; k < std::min(imaging::CountFrames(path), 64); ++k)
                Load(path, picture, k);
            imaging::LoadThumbnail(path, 48, 48);
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0);
}
