// Every load reports progress as it goes and stops when asked to.

#include "support/decode_fixtures.h"
#include "support/decode_test_support.h"

#include <gtest/gtest.h>

using namespace decodetest;
using imaging::LoadStatus;

namespace {

// What one watched load leaves behind. `percents` keeps the callback values in call order, so its
// size is also the number of progress calls made.
struct Outcome {
    LoadStatus status;
    std::vector<int> percents;
    imaging::Picture picture;
};

// Loads with a progress callback that asks to stop at call `abortAt` (never when -1).
Outcome LoadWatched(const QString& path, int abortAt = -1) {
    Outcome outcome;
    imaging::IOControl io;
    // The lambda captures `outcome` and `io` by reference. Both outlive the load, and setting the
    // flag from inside the callback reaches the same `io` the loader was given.
    io.onProgress = [&](int percent) {
        outcome.percents.push_back(percent);
        // The value is stored before the test, so size minus one is the zero-based number of the
        // current call. With `abortAt` 10 the flag goes up on the eleventh call. The size is at
        // least 1 here, so -1 matches no call.
        if (static_cast<int>(outcome.percents.size()) - 1 == abortAt)
            io.aborting = true;
    };
    outcome.status = imaging::LoadPicture(path, 0, imaging::RawOptions{}, io, outcome.picture);
    return outcome;
}

std::vector<std::pair<QString, QString>> EveryFamilyFile() {
    std::vector<std::pair<QString, QString>> files;
    for (const Family& f : EveryFamily())
        files.emplace_back(f.name, WriteTempFile("progress" + f.ext, f.bytes));
    files.emplace_back("passthrough jpeg", CorpusFile("libjpeg-turbo", "testorig.jpg"));
    files.emplace_back("arithmetic jpeg", CorpusFile("libjpeg-turbo", "testimgari.jpg"));
    files.emplace_back("tiled tiff", CorpusFile("libtiff", "quad-tile.jpg.tiff"));
    files.emplace_back("fax tiff", CorpusFile("libtiff", "testfax4.tiff"));
    return files;
}

} // namespace

TEST(LoadProgress, EveryDecoderReportsRisingPercentages) {
    for (const auto& [name, path] : EveryFamilyFile()) {
        SCOPED_TRACE(name.toStdString());
        const Outcome outcome = LoadWatched(path);
        ASSERT_EQ(outcome.status, LoadStatus::Ok);
        ASSERT_FALSE(outcome.percents.empty());
        // Equal neighbours count as sorted, so a repeated percentage passes. Together with the two
        // checks below this keeps all the values within 0 to 100.
        EXPECT_TRUE(std::is_sorted(outcome.percents.begin(), outcome.percents.end()));
        EXPECT_GE(outcome.percents.front(), 0);
        EXPECT_EQ(outcome.percents.back(), 100);
    }
}

TEST(LoadProgress, LargerPicturesReportManyTimes) {
    for (const char* file : {"testimgari.jpg"}) {
        const Outcome outcome = LoadWatched(CorpusFile("libjpeg-turbo", file));
        EXPECT_GT(outcome.percents.size(), 50u) << file;
    }
    const Outcome tiff = LoadWatched(CorpusFile("libtiff", "testfax4.tiff"));
    EXPECT_GT(tiff.percents.size(), 50u);
    // The card has just 3200 pixels but 400 rows, so a decoder that reports by rows has enough
    // steps to pass 50 calls.
    const Outcome png =
        LoadWatched(WriteTempFile("tall.png", EncodeWithQt(TestCard(8, 400), "PNG")));
    EXPECT_GT(png.percents.size(), 50u);
}

TEST(LoadProgress, AbortingStopsTheLoadWithAFailure) {
    for (const auto& [name, path] : EveryFamilyFile()) {
        SCOPED_TRACE(name.toStdString());
        // Call 0 is the first report, whatever its percentage. A decoder that made no call could
        // not be stopped here and would fail the status check.
        const Outcome outcome = LoadWatched(path, 0);
        EXPECT_EQ(outcome.status, LoadStatus::Failed);
        EXPECT_TRUE(outcome.picture.IsEmpty());
        EXPECT_FALSE(outcome.picture.HasPixels());
        EXPECT_FALSE(outcome.picture.jpeg);
    }
}

TEST(LoadProgress, AbortingPartWayStopsBeforeTheEnd) {
    const Outcome outcome = LoadWatched(CorpusFile("libtiff", "testfax4.tiff"), 10);
    EXPECT_EQ(outcome.status, LoadStatus::Failed);
    EXPECT_EQ(outcome.percents.size(), 11u); // nothing more after the request
    EXPECT_LT(outcome.percents.back(), 100);
}
