// Inputs the decoder fuzzers once found slow or broken, replayed through
// every entry point under the extension they were fuzzed with.

#include "support/decode_test_support.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace decodetest;
using imaging::LoadStatus;

TEST(FuzzRegressions, EveryStoredInputEndsInAnAnswer) {
    const QDir root(QStringLiteral(LUMORA_TEST_DATA_DIR "/../../fuzz/crashes"));
    const std::pair<const char*, const char*> families[] = {
        {"png", ".png"},   {"jpeg", ".jpg"}, {"tiff", ".tif"}, {"gif", ".gif"},
        {"webp", ".webp"}, {"jp2", ".jp2"},  {"bmp", ".bmp"},  {"tga", ".tga"},
        {"pnm", ".ppm"},   {"ico", ".ico"},  {"raw", ".dng"}};
    int replayed = 0;
    for (const auto& [family, ext] : families) {
        const QDir dir(root.filePath(family));
        for (const QString& name : dir.entryList(QDir::Files)) {
            SCOPED_TRACE(std::string(family) + "/" + name.toStdString());
            const QString path = WriteTempFile(name + ext, ReadAll(dir.filePath(name)));
            imaging::Picture picture;
            const LoadStatus status = Load(path, picture);
            EXPECT_NE(status, LoadStatus::OpenFailed);
            EXPECT_EQ(status == LoadStatus::Ok, picture.HasPixels() || picture.jpeg != nullptr);
            imaging::CountFrames(path);
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0);
}
