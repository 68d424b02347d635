// GIF frames as a viewer shows them: each frame over the canvas the earlier
// frames left behind, by their disposal rules and transparency.

#include "support/decode_fixtures.h"
#include "support/decode_test_support.h"

#include "imaging/decoders/GifDecoder.h"

#include <QDateTime>
#include <QFile>

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <thread>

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

namespace {

// Twelve frames over one another with every disposal, some with transparent
// columns, interlaced or partly off the canvas.
std::vector<uint8_t> ManyFrames(uint8_t firstFill) {
    std::vector<GifFrame> frames;
    const int disposals[] = {DISPOSE_DO_NOT, DISPOSE_BACKGROUND, DISPOSE_PREVIOUS,
                             DISPOSAL_UNSPECIFIED};
    for (int k = 0; k < 12; ++k) {
        GifFrame f{k % 3,     (k / 3) % 3,      2 + k % 3,
                   1 + k % 4, disposals[k % 4], static_cast<uint8_t>((firstFill + k) % 3)};
        f.transparentFrom = k % 5 == 0 ? 1 : -1;
        f.interlace = k % 2 == 1;
        frames.push_back(f);
    }
    return MakeGif(frames);
}

// Frame k decoded on its own, from the first frame on.
imaging::Picture Alone(const std::vector<uint8_t>& bytes, int frame) {
    imaging::IOControl io;
    imaging::Picture picture;
    EXPECT_EQ(imaging::detail::DecodeGif(bytes, frame, io, picture), LoadStatus::Ok);
    return picture;
}

} // namespace

TEST(GifFrames, FramesReadInAnyOrderMatchEachFrameDecodedAlone) {
    const std::vector<uint8_t> bytes = ManyFrames(Red);
    const QString path = WriteTempFile("order.gif", bytes);
    ASSERT_EQ(imaging::CountFrames(path), 12);
    // In turn, again, one back, skipping ahead, an earlier one, the same twice.
    const int order[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 0, 5, 3, 3, 11, 9, 10, 2};
    for (const int k : order) {
        SCOPED_TRACE("frame " + std::to_string(k));
        imaging::Picture picture;
        ASSERT_EQ(Load(path, picture, k), LoadStatus::Ok);
        const imaging::Picture alone = Alone(bytes, k);
        EXPECT_EQ(picture.format, alone.format);
        EXPECT_EQ(picture.pixels, alone.pixels);
    }
}

TEST(GifFrames, LoadsRunningAtOnceGetTheirOwnFrames) {
    const std::vector<uint8_t> bytes = ManyFrames(Green);
    const QString path = WriteTempFile("threads.gif", bytes);
    // As loading ahead asks: a few later frames at once, in any order.
    for (int base = 0; base + 3 < 12; base += 3) {
        imaging::Picture pictures[3];
        std::vector<std::thread> threads;
        for (int t = 2; t >= 0; --t)
            threads.emplace_back([&, t] { Load(path, pictures[t], base + 1 + t); });
        for (std::thread& thread : threads)
            thread.join();
        for (int t = 0; t < 3; ++t)
            EXPECT_EQ(pictures[t].pixels, Alone(bytes, base + 1 + t).pixels) << base + 1 + t;
    }
}

TEST(GifFrames, AFileReplacedBetweenLoadsIsReadAnew) {
    const QString path = WriteTempFile("replaced.gif", ManyFrames(Red));
    imaging::Picture before;
    ASSERT_EQ(Load(path, before, 4), LoadStatus::Ok);
    const std::vector<uint8_t> changed = ManyFrames(Blue);
    WriteTempFile("replaced.gif", changed);
    // Of the same size, and perhaps within the same clock tick: a later time, as an editor gives.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                 QFileDevice::FileModificationTime));
    imaging::Picture after;
    ASSERT_EQ(Load(path, after, 5), LoadStatus::Ok);
    EXPECT_EQ(after.pixels, Alone(changed, 5).pixels);
}
