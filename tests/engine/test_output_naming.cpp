// The naming rule of one PDF per picture and the plan of destinations.

#include "engine/OutputNaming.h"
#include "support/FakePorts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using engine::BuildDesFiles;
using engine::NamingRequest;

namespace {

const QDateTime kMorning(QDate(2024, 3, 5), QTime(7, 8, 9));

NamingRequest Request(const QString& folder, int pre, int suf, const QString& name = {}) {
    NamingRequest req;
    req.DesFolder = folder;
    req.EdtName = name;
    req.PreNameIdx = pre;
    req.SufNameIdx = suf;
    req.Now = [] { return kMorning; };
    return req;
}

QStringList Sources(int count, const QString& stem = QStringLiteral("/pics/p")) {
    QStringList src;
    for (int i = 1; i <= count; ++i)
        src << stem + QString::number(i) + QStringLiteral(".jpg");
    return src;
}

} // namespace

TEST(OutputNaming, CounterIsPaddedToThreeDigits) {
    const std::pair<int, const char*> cases[] = {{1, "001"},    {9, "009"},   {10, "010"},
                                                 {99, "099"},   {100, "100"}, {999, "999"},
                                                 {1000, "1000"}};
    for (const auto& [n, text] : cases)
        EXPECT_EQ(engine::FormatCounter(n), QLatin1String(text)) << n;
}

TEST(OutputNaming, DateAndTimePiecesAreTwoDigitsOnA24HourClock) {
    const QDateTime afternoon(QDate(2031, 11, 28), QTime(17, 45, 3));
    const std::tuple<int, const char*, const char*> cases[] = {
        {engine::siDate, "2024.03.05", "2031.11.28"},
        {engine::siYear, "2024", "2031"},
        {engine::siMonth, "03", "11"},
        {engine::siDay, "05", "28"},
        {engine::siTime, "07.08.09", "17.45.03"},
        {engine::siHour, "07", "17"},
        {engine::siMinute, "08", "45"},
        {engine::siSecond, "09", "03"},
        {engine::siNone, "", ""},
        {engine::siCounter, "012", "012"}};
    for (const auto& [idx, morning, later] : cases) {
        EXPECT_EQ(engine::SuffixPart(engine::piOriginalName, idx, 12, kMorning),
                  QLatin1String(morning))
            << idx;
        EXPECT_EQ(engine::SuffixPart(engine::piOriginalName, idx, 12, afternoon),
                  QLatin1String(later))
            << idx;
    }
}

TEST(OutputNaming, JoiningLeavesOutTheUnderscoreWhenAPartIsEmpty) {
    EXPECT_EQ(engine::JoinName("a", "001"), "a_001");
    EXPECT_EQ(engine::JoinName("", "001"), "001");
    EXPECT_EQ(engine::JoinName("a", ""), "a");
}

TEST(OutputNaming, OriginalNameWithDateSuffix) {
    fake::FakeEngineUi ui;
    const QStringList des =
        BuildDesFiles({"/pics/holiday.final.jpg", "/pics/b.PNG"},
                      Request("/out", engine::piOriginalName, engine::siDate), ui);
    EXPECT_EQ(des, QStringList({"/out/holiday.final_2024.03.05.pdf", "/out/b_2024.03.05.pdf"}));
    EXPECT_TRUE(ui.messages.empty());
}

TEST(OutputNaming, TextPrefixCountsEveryPictureUpTo1000) {
    fake::FakeEngineUi ui;
    const QStringList des =
        BuildDesFiles(Sources(1000), Request("/out/", engine::piText, engine::siNone, "Trip"), ui);
    ASSERT_EQ(des.size(), 1000);
    EXPECT_EQ(des[0], "/out/Trip_001.pdf");
    EXPECT_EQ(des[9], "/out/Trip_010.pdf");
    EXPECT_EQ(des[99], "/out/Trip_100.pdf");
    EXPECT_EQ(des[999], "/out/Trip_1000.pdf");
    EXPECT_TRUE(ui.sameNameShown.empty());
}

TEST(OutputNaming, EmptiedTextGivesBareCounters) {
    fake::FakeEngineUi ui;
    const QStringList des =
        BuildDesFiles(Sources(2), Request("/out", engine::piText, engine::siNone, ""), ui);
    EXPECT_EQ(des, QStringList({"/out/001.pdf", "/out/002.pdf"}));
}

TEST(OutputNaming, ExtensionOnlyNameStopsPlanningWithAMessage) {
    fake::FakeEngineUi ui;
    ui.messageAnswers = {ports::mrYes};
    NamingRequest req = Request("/out", engine::piOriginalName, engine::siNone);
    req.Caption = "Title";
    const QStringList des = BuildDesFiles({"/pics/a.jpg", "/pics/.png", "/pics/c.jpg"}, req, ui);
    EXPECT_EQ(des, QStringList({"/out/a.pdf"}));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, ports::MsgKind::Information);
    EXPECT_EQ(ui.messages[0].text, "File name can't be empty.");
    EXPECT_EQ(ui.messages[0].buttons, unsigned(ports::mbYes));
    EXPECT_EQ(ui.messages[0].caption, "Title");

    // A suffix that gives something names it alone.
    fake::FakeEngineUi ui2;
    EXPECT_EQ(
        BuildDesFiles({"/pics/.png"}, Request("/out", engine::piOriginalName, engine::siYear), ui2),
        QStringList({"/out/2024.pdf"}));
}

TEST(OutputNaming, NamesAreCutToThe240Limit) {
    const QString folder = QStringLiteral("/") + QString(235, QLatin1Char('d')); // 236 chars
    fake::FakeEngineUi ui;
    const QStringList des = BuildDesFiles(
        {"/pics/abcdefgh.jpg"}, Request(folder, engine::piOriginalName, engine::siNone), ui);
    EXPECT_EQ(des, QStringList({folder + "/abc.pdf"}));

    const QString shortFolder = QStringLiteral("/o");
    const QString longName(300, QLatin1Char('n'));
    const QStringList des2 = BuildDesFiles(
        {"/pics/x.jpg"}, Request(shortFolder, engine::piText, engine::siNone, longName), ui);
    ASSERT_EQ(des2.size(), 1);
    EXPECT_EQ(des2[0].size() - 4, 240); // folder + name, without ".pdf"
}

TEST(OutputNaming, SameFolderAsSourcePlansBesideEachPicture) {
    fake::FakeEngineUi ui;
    NamingRequest req = Request("/ignored", engine::piOriginalName, engine::siNone);
    req.OriginalFolder = true;
    EXPECT_EQ(BuildDesFiles({"/a/one.jpg", "/b/c/two.png"}, req, ui),
              QStringList({"/a/one.pdf", "/b/c/two.pdf"}));
}

TEST(OutputNaming, TimeIsReadAfreshForEachPicture) {
    fake::FakeEngineUi ui;
    NamingRequest req = Request("/out", engine::piOriginalName, engine::siTime);
    int calls = 0;
    req.Now = [&calls] { return kMorning.addSecs(calls++); };
    EXPECT_EQ(BuildDesFiles({"/p/a.jpg", "/p/b.jpg"}, req, ui),
              QStringList({"/out/a_07.08.09.pdf", "/out/b_07.08.10.pdf"}));
}
