// The camera-RAW plug-in: loaded by its file name, it registers its
// extensions and decodes RAW files; without it no RAW file is read.
// The cases run in order: the first one needs a process without the plug-in.

#include "support/decode_dng.h"
#include "support/decode_test_support.h"

#include <gtest/gtest.h>

using namespace decodetest;
using imaging::FileKind;
using imaging::LoadStatus;

namespace {

const char* kPluginName = "libdcrawlib.so";

void Install() {
    ASSERT_TRUE(imaging::InstallRawPlugin(kPluginName));
}

} // namespace

TEST(RawPlugin, WithoutThePluginRawFilesAreNotRead) {
    ASSERT_FALSE(imaging::RawPluginInstalled());
    EXPECT_FALSE(imaging::HasImageReader("photo.cr2"));
    EXPECT_FALSE(imaging::HasImageReader("photo.dng"));
    const QString dng = WriteDng("plain.dng");
    EXPECT_NE(imaging::DetectFormat(dng), FileKind::CameraRaw);
    imaging::Picture picture;
    EXPECT_EQ(Load(dng, picture), LoadStatus::Failed);
}

TEST(RawPlugin, ALibraryThatIsMissingOrNotThePluginIsNotInstalled) {
    EXPECT_FALSE(imaging::InstallRawPlugin("libno-such-plugin.so"));
    EXPECT_FALSE(imaging::InstallRawPlugin(TempPath("missing/libdcrawlib.so")));
    EXPECT_FALSE(imaging::InstallRawPlugin("libz.so.1")); // loads, but has no plug-in entries
    EXPECT_FALSE(imaging::RawPluginInstalled());
}

TEST(RawPlugin, LoadsByFileNameAndRegistersItsExtensions) {
    Install();
    EXPECT_TRUE(imaging::RawPluginInstalled());
    EXPECT_TRUE(imaging::InstallRawPlugin(kPluginName)); // already there: nothing changes
    for (const char* name : {"a.crw", "a.CR2", "a.nef", "a.raw", "a.pef", "a.raf", "a.x3f", "a.bay",
                             "a.orf", "a.srf", "a.mrw", "a.dcr", "a.sr2", "a.dng"})
        EXPECT_TRUE(imaging::HasImageReader(name)) << name;
    EXPECT_TRUE(imaging::ReadableExtensions().contains(".cr2"));
    EXPECT_TRUE(imaging::HasImageReader("a.jpg"));
}

TEST(RawPlugin, DecodesACameraRawFile) {
    Install();
    const QString dng = WriteDng("camera.dng", 64, 48);
    EXPECT_EQ(imaging::DetectFormat(dng), FileKind::CameraRaw);
    int progressCalls = 0;
    imaging::IOControl io;
    io.onProgress = [&](int) { ++progressCalls; };
    imaging::Picture picture;
    ASSERT_EQ(imaging::LoadPicture(dng, 0, imaging::RawOptions{}, io, picture), LoadStatus::Ok);
    EXPECT_EQ(picture.width, 64);
    EXPECT_EQ(picture.height, 48);
    EXPECT_EQ(picture.format, imaging::PixelFormat::RGB8);
    EXPECT_EQ(picture.pixels.size(), 64u * 48u * 3u);
    EXPECT_GT(progressCalls, 1);
    // A flat grey mosaic comes out as one even, neutral tone.
    const QImage image = ToRgba(picture);
    const QColor centre = image.pixelColor(32, 24);
    EXPECT_GT(centre.green(), 20);
    EXPECT_NEAR(centre.red(), centre.green(), 8);
    EXPECT_NEAR(centre.blue(), centre.green(), 8);
    // Other RAW options are honoured too.
    imaging::IOControl quiet;
    imaging::Picture quick;
    EXPECT_EQ(imaging::LoadPicture(dng, 0, {.useCameraWB = false, .quickInterpolate = true}, quiet,
                                   quick),
              LoadStatus::Ok);
    EXPECT_EQ(quick.width, 64);
}

TEST(RawPlugin, RawLoadsReportFailuresAndStopWhenAborted) {
    Install();
    imaging::Picture picture;
    EXPECT_EQ(Load(TempPath("absent.cr2"), picture), LoadStatus::OpenFailed);
    EXPECT_EQ(Load(WriteTempFile("garbage.cr2", std::vector<uint8_t>(5000, 0x5A)), picture),
              LoadStatus::Failed);
    imaging::IOControl io;
    io.onProgress = [&](int) { io.aborting = true; };
    EXPECT_EQ(imaging::LoadPicture(WriteDng("abort.dng"), 0, imaging::RawOptions{}, io, picture),
              LoadStatus::Failed);
    EXPECT_FALSE(picture.HasPixels());
    // The thumbnail goes the same way as the full load.
    LoadStatus status = LoadStatus::Failed;
    EXPECT_FALSE(imaging::LoadThumbnail(WriteDng("thumb.dng"), 32, 32, &status).isNull());
    EXPECT_EQ(status, LoadStatus::Ok);
}
