// The naming rule of one PDF per picture and the plan of destinations.

#include "engine/OutputNaming.h"
#include "support/FakePorts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using engine::BuildDesFiles;
using engine::NamingRequest;

namespace {

// Month, day, hour, minute and second are all below ten, so a missing leading zero would show in
// the expected texts.
const QDateTime kMorning(QDate(2024, 3, 5), QTime(7, 8, 9));

// The fixed clock makes date and time suffixes predictable. Tests that need a caption, the source
// folder or a moving clock change the returned request.
NamingRequest Request(const QString& folder, int pre, int suf, const QString& name = {}) {
    NamingRequest req;
    req.DesFolder = folder;
    req.EdtName = name;
    req.PreNameIdx = pre;
    req.SufNameIdx = suf;
    req.Now = [] { return kMorning; };
    return req;
}

// Numbers start at 1 and differ for each picture, so the stems do not clash by themselves: p1.jpg,
// p2.jpg and so on.
QStringList Sources(int count, const QString& stem = QStringLiteral("/pics/p")) {
    QStringList src;
    for (int i = 1; i <= count; ++i)
        src << stem + QString::number(i) + QStringLiteral(".jpg");
    return src;
}

} // namespace

// Three digits are a minimum and not a fixed width: 1000 must come out with four digits, neither
// cut nor wrapped.
TEST(OutputNaming, CounterIsPaddedToThreeDigits) {
    const std::pair<int, const char*> cases[] = {{1, "001"},    {9, "009"},   {10, "010"},
                                                 {99, "099"},   {100, "100"}, {999, "999"},
                                                 {1000, "1000"}};
    for (const auto& [n, text] : cases)
        EXPECT_EQ(engine::FormatCounter(n), QLatin1String(text)) << n;
}

TEST(OutputNaming, DateAndTimePiecesAreTwoDigitsOnA24HourClock) {
    // An hour after noon tells the two clocks apart: 17 would read 05 on a 12-hour clock.
    const QDateTime afternoon(QDate(2031, 11, 28), QTime(17, 45, 3));
    // Each row gives the suffix for the morning and for the afternoon. The last two rows do not
    // depend on the time: no suffix gives nothing, and the counter gives the 12 passed below,
    // padded to 012.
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

// The underscore stands only between two parts that both hold text, so a name never starts or ends
// with one because a part is missing.
TEST(OutputNaming, JoiningLeavesOutTheUnderscoreWhenAPartIsEmpty) {
    EXPECT_EQ(engine::JoinName("a", "001"), "a_001");
    EXPECT_EQ(engine::JoinName("", "001"), "001");
    EXPECT_EQ(engine::JoinName("a", ""), "a");
}

TEST(OutputNaming, OriginalNameWithDateSuffix) {
    fake::FakeEngineUi ui;
    // Only the last extension is taken off, so the dot inside holiday.final stays. The dots of the
    // date must not be taken for an extension either when .pdf is added.
    const QStringList des =
        BuildDesFiles({"/pics/holiday.final.jpg", "/pics/b.PNG"},
                      Request("/out", engine::piOriginalName, engine::siDate), ui);
    EXPECT_EQ(des, QStringList({"/out/holiday.final_2024.03.05.pdf", "/out/b_2024.03.05.pdf"}));
    EXPECT_TRUE(ui.messages.empty());
}

TEST(OutputNaming, TextPrefixCountsEveryPictureUpTo1000) {
    fake::FakeEngineUi ui;
    // A fixed text would give all pictures the same name, so the counter is added even though no
    // suffix is chosen. The folder's trailing slash must not be doubled.
    const QStringList des =
        BuildDesFiles(Sources(1000), Request("/out/", engine::piText, engine::siNone, "Trip"), ui);
    ASSERT_EQ(des.size(), 1000);
    EXPECT_EQ(des[0], "/out/Trip_001.pdf");
    EXPECT_EQ(des[9], "/out/Trip_010.pdf");
    EXPECT_EQ(des[99], "/out/Trip_100.pdf");
    EXPECT_EQ(des[999], "/out/Trip_1000.pdf");
    // The counter alone keeps the thousand names apart, so no clash question may come up.
    EXPECT_TRUE(ui.sameNameShown.empty());
}

TEST(OutputNaming, EmptiedTextGivesBareCounters) {
    fake::FakeEngineUi ui;
    // Without a text the counter is the whole name and still keeps the two pictures apart.
    const QStringList des =
        BuildDesFiles(Sources(2), Request("/out", engine::piText, engine::siNone, ""), ui);
    EXPECT_EQ(des, QStringList({"/out/001.pdf", "/out/002.pdf"}));
}

// The name .png has no stem and no suffix is chosen, so nothing is left to name the file. Planning
// ends there: a.pdf stays in the list and c.jpg is not reached. This differs from a cancelled
// clash, which empties the list.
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
    // The year comes from the fixed clock, so the stem-less picture becomes 2024.pdf and no
    // message is needed.
    EXPECT_EQ(
        BuildDesFiles({"/pics/.png"}, Request("/out", engine::piOriginalName, engine::siYear), ui2),
        QStringList({"/out/2024.pdf"}));
}

// Names are never cut: within the file system's limits (255 bytes a name,
// 4095 a path) they are planned whole; past them the picture is refused with
// a message that names the limit, and the others are still planned.
TEST(OutputNaming, NamesAreWholeWithinTheFileSystemLimits) {
    // The folder takes 3001 bytes. With a separator and a 255-byte name the path has 3257, well
    // below 4095, so only the limit on names is tested in this part.
    const QString deepFolder = QStringLiteral("/") + QString(3000, QLatin1Char('d'));
    const QString fits(251, QLatin1Char('n'));    // 255 bytes with ".pdf"
    const QString tooLong(252, QLatin1Char('n')); // 256
    // The character takes two bytes in UTF-8. With ".pdf" the name has just 130 characters but 256
    // bytes, which shows that the limit counts bytes.
    const QString wide(126, QChar(0x00e9));       // 252 bytes, 256 with ".pdf"
    const QString pathTooLong = QString(1100, QLatin1Char('p'));
    fake::FakeEngineUi ui;
    // One answer for each refused picture, as both refusals show a message of their own.
    ui.messageAnswers = {ports::mrOk, ports::mrOk};
    NamingRequest req = Request(deepFolder, engine::piOriginalName, engine::siNone);
    req.Caption = "Title";
    const QStringList des = BuildDesFiles({"/pics/" + fits + ".jpg", "/pics/" + tooLong + ".jpg",
                                           "/pics/" + wide + ".png", "/pics/short.jpg"},
                                          req, ui);
    // A refused picture keeps its place as a marker, so the list still matches the sources by
    // index and short.jpg stays fourth.
    EXPECT_EQ(des, QStringList({deepFolder + "/" + fits + ".pdf", kSkipMarker, kSkipMarker,
                                deepFolder + "/short.pdf"}));
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].kind, ports::MsgKind::Warning);
    EXPECT_EQ(ui.messages[0].text, "The file name \"" + tooLong +
                                       ".pdf\" is too long: a file name may have at most 255 "
                                       "bytes, this one has 256.\r\nThe picture is not converted.");
    EXPECT_TRUE(ui.messages[1].text.contains("this one has 256."))
        << ui.messages[1].text.toStdString();

    fake::FakeEngineUi ui2;
    ui2.messageAnswers = {ports::mrOk};
    // The folder has 3001 + 1 + 1100 = 4102 bytes. "/n_001.pdf" adds 10, which gives the 4112 in
    // the message. The file name alone is short, so here only the path limit can refuse it.
    const QString folder4000 = deepFolder + "/" + pathTooLong;
    const QStringList des2 = BuildDesFiles(
        {"/pics/x.jpg"}, Request(folder4000, engine::piText, engine::siNone, "n"), ui2);
    EXPECT_EQ(des2, QStringList{kSkipMarker});
    ASSERT_EQ(ui2.messages.size(), 1u);
    EXPECT_TRUE(ui2.messages[0].text.startsWith("The path \"" + folder4000 +
                                                "/n_001.pdf\" is too "
                                                "long: a path may have at most 4095 bytes, this "
                                                "one has 4112."))
        << ui2.messages[0].text.toStdString();
}

// With OriginalFolder set, each destination takes the folder of its own source, and DesFolder
// plays no part.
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
    // The first call gives 07:08:09 and each later one a second more. One reading for the whole
    // batch would give both pictures 09, and an extra reading per picture would move the second
    // past 10.
    req.Now = [&calls] { return kMorning.addSecs(calls++); };
    EXPECT_EQ(BuildDesFiles({"/p/a.jpg", "/p/b.jpg"}, req, ui),
              QStringList({"/out/a_07.08.09.pdf", "/out/b_07.08.10.pdf"}));
}
