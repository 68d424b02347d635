// GIF frames as a viewer shows them: each frame over the canvas the earlier
// frames left behind, by their disposal rules and transparency.

#include "support/decode_fixtures.h"
#include "support/decode_test_support.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

using namespace decodetest;
using imaging::LoadStatus;

namespace {

enum Index : uint8_t { Red, Green, Blue, Clear };

// The pixel at (x, y) once the frame is merged onto white, as "r,g,b".
std::string PixelAt(const QString& path, int frame, int x, int y) {
    imaging::Picture picture;
    if (Load(path, picture, frame) != LoadStatus::Ok)
        return "failed";
    imaging::RemoveAlphaChannel(picture);
    const QImage image = ToRgba(picture);
    const QColor c = image.pixelColor(x, y);
    return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," +
           std::to_string(c.blue());
}

const std::string kRed = "255,0,0", kGreen = "0,255,0", kBlue = "0,0,255", kWhite = "255,255,255";

} // namespace

TEST(GifFrames, ATransparentAreaShowsTheEarlierFrame) {
    const QString path = WriteTempFile(
        "overlay.gif", MakeGif({{0, 0, 4, 4, DISPOSE_DO_NOT, Red},
                                {0, 0, 4, 4, DISPOSE_DO_NOT, Blue, /*transparentFrom=*/2}}));
    ASSERT_EQ(imaging::CountFrames(path), 2);
    EXPECT_EQ(PixelAt(path, 0, 3, 0), kRed);
    EXPECT_EQ(PixelAt(path, 1, 0, 0), kBlue);
    EXPECT_EQ(PixelAt(path, 1, 3, 3), kRed); // through the transparent columns
}

TEST(GifFrames, RestoreToBackgroundClearsTheFrameArea) {
    const QString path = WriteTempFile(
        "background.gif", MakeGif({{0, 0, 4, 4, DISPOSE_BACKGROUND, Red},
                                   {1, 1, 2, 2, DISPOSE_DO_NOT, Green, -1, /*interlace=*/true}}));
    EXPECT_EQ(PixelAt(path, 1, 1, 1), kGreen);
    EXPECT_EQ(PixelAt(path, 1, 2, 2), kGreen);
    EXPECT_EQ(PixelAt(path, 1, 0, 0), kWhite); // cleared, then merged onto white
    EXPECT_EQ(PixelAt(path, 1, 3, 3), kWhite);
}

TEST(GifFrames, RestoreToPreviousBringsBackTheCanvas) {
    const QString path =
        WriteTempFile("previous.gif", MakeGif({{0, 0, 4, 4, DISPOSE_DO_NOT, Red},
                                               {2, 2, 2, 2, DISPOSE_PREVIOUS, Green},
                                               {0, 0, 1, 1, DISPOSE_DO_NOT, Blue}}));
    ASSERT_EQ(imaging::CountFrames(path), 3);
    EXPECT_EQ(PixelAt(path, 1, 3, 3), kGreen);
    EXPECT_EQ(PixelAt(path, 2, 3, 3), kRed);
    EXPECT_EQ(PixelAt(path, 2, 0, 0), kBlue);
    EXPECT_EQ(PixelAt(path, 3, 0, 0), "failed"); // no such frame
}

TEST(GifFrames, AFileCutInsideAFrameCountsOnlyTheCompleteOnes) {
    std::vector<uint8_t> bytes =
        MakeGif({{0, 0, 4, 4, DISPOSE_DO_NOT, Red}, {0, 0, 4, 4, DISPOSE_DO_NOT, Blue, 1}});
    bytes.resize(bytes.size() - 6); // into the second frame's image data
    const QString path = WriteTempFile("cut.gif", bytes);
    EXPECT_EQ(imaging::CountFrames(path), 1);
    EXPECT_EQ(PixelAt(path, 0, 0, 0), kRed);
    EXPECT_EQ(PixelAt(path, 1, 0, 0), "failed");
}
