/*
 * Checks a text log that holds entries in memory and writes them to a file, by comparing exact
 * file bytes, returned lines and captured debug output. The fixture gives each test its own
 * temporary folder and a log that is off until Init receives a path. Entries reach the file either
 * directly, in the record form, or through AppendLog and a later write by index, and the two forms
 * put their empty line at opposite ends. Reading back works from the file, so its numbering can
 * differ from the one in memory.
 */
#include "util/UnitLog.h"

#include "QtPrinters.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The fixed time makes the Time line predictable: 2 January 2024, 13:04:05 becomes
// 2024/01/02/13/04/05, with single digits padded.
TLogInfo Entry(TInfoType type, QStringList lines) {
    TLogInfo e;
    e.time = QDateTime(QDate(2024, 1, 2), QTime(13, 4, 5));
    e.infoType = type;
    e.info = std::move(lines);
    return e;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QByteArray FileBytes() const {
        // The placeholder keeps a file that cannot be opened distinct from an empty one in a
        // failed comparison.
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_dir;
    // Must stay below m_dir, since members are initialized in declaration order. Neither logs nor
    // run exists yet, so Init has to create both.
    QString m_path = m_dir.path() + "/logs/run/app.log";
    TLog m_log;
};

TEST_F(LogTest, RecordFormWritesTheEntryThenAnEmptyLine) {
    ASSERT_TRUE(m_log.Init(m_path));
    EXPECT_TRUE(m_log.WriteLog(Entry(itError, {"one", "two", "three"}), false));
    EXPECT_EQ(QByteArray("Type: Error\r\n"
                         "Time: 2024/01/02/13/04/05\r\n"
                         "Info: one\r\n"
                         "      two\r\n"
                         "      three\r\n"
                         "\r\n"),
              FileBytes());
}

TEST_F(LogTest, IndexFormWritesAnEmptyLineThenTheEntry) {
    ASSERT_TRUE(m_log.Init(m_path));
    auto entry = std::make_unique<TLogInfo>(Entry(itStatistics, {}));
    ASSERT_EQ(0, m_log.AppendLog(std::move(entry)));
    EXPECT_TRUE(m_log.WriteLog(0, false));
    // An entry without info lines gets no Info line at all.
    EXPECT_EQ(QByteArray("\r\nType: Statistics\r\nTime: 2024/01/02/13/04/05\r\n"), FileBytes());
}

TEST_F(LogTest, TypeNames) {
    ASSERT_TRUE(m_log.Init(m_path));
    const struct {
        TInfoType type;
        const char* line;
    } cases[] = {{itWarning, "Type: Warning"},
                 {itError, "Type: Error"},
                 {itInformation, "Type: Information"},
                 {itStatistics, "Type: Statistics"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.line, TLog::FormatEntry(Entry(c.type, {"x"})).front());
}

TEST_F(LogTest, OffAfterCreationWritesAndReadsNothing) {
    TLog log;
    EXPECT_FALSE(log.Open());
    // Gives index 0 a real entry, so the refusal below comes from logging being off and not from a
    // bad index.
    log.AppendLog();
    EXPECT_TRUE(log.WriteLog(Entry(itWarning, {"x"}), false)) << "the record form always says true";
    EXPECT_FALSE(log.WriteLog(0, false));
    EXPECT_FALSE(log.ReadAllLogs().has_value());
    EXPECT_FALSE(log.ReadLog(0).has_value());

    ASSERT_TRUE(log.Init(m_path));
    log.SetOpen(false);
    EXPECT_FALSE(log.WriteLog(0, false));
    EXPECT_EQ(0, QFileInfo(m_path).size());
    QFile::remove(m_path);
    log.WriteLog(Entry(itWarning, {"x"}), false);
    EXPECT_FALSE(QFileInfo::exists(m_path)) << "no file is created while off";
}

TEST_F(LogTest, ReadOnlyFileIsNotWritten) {
    ASSERT_TRUE(m_log.Init(m_path));
    ASSERT_TRUE(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ReadGroup));
    // The index form reports the refused write, but the record form returns true regardless, so
    // only the file size shows that nothing was written.
    m_log.AppendLog();
    EXPECT_FALSE(m_log.WriteLog(0, false));
    EXPECT_TRUE(m_log.WriteLog(Entry(itError, {"x"}), false));
    EXPECT_EQ(0, QFileInfo(m_path).size());
}

TEST_F(LogTest, InitCreatesFoldersAndFileOrReportsFailure) {
    EXPECT_TRUE(m_log.Init(m_path));
    EXPECT_TRUE(m_log.Open());
    EXPECT_TRUE(QFileInfo(m_path).isFile());
    EXPECT_EQ(m_path, m_log.FilePath());

    TLog below;
    EXPECT_FALSE(below.Init(m_path + "/below.log")) << "a file is no folder";
    EXPECT_TRUE(below.Open()) << "Init switches logging on first";
    EXPECT_EQ("", below.FilePath());
}

TEST_F(LogTest, EntriesInMemory) {
    EXPECT_EQ(0, m_log.AppendLog());
    EXPECT_EQ(1, m_log.AppendLog());
    const PLogInfo first = m_log.GetLogInfo(0);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(itInformation, first->infoType);
    EXPECT_TRUE(first->info.isEmpty());
    EXPECT_LE(qAbs(first->time.secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_EQ(2, m_log.AppendLog(std::make_unique<TLogInfo>(Entry(itError, {"e"}))));
    EXPECT_EQ(itError, m_log.GetLogInfo(2)->infoType);
    EXPECT_EQ(nullptr, m_log.GetLogInfo(3));
    EXPECT_EQ(nullptr, m_log.GetLogInfo(-1));
    // With logging on, index 3 is refused because three entries end at index 2.
    ASSERT_TRUE(m_log.Init(m_path));
    EXPECT_FALSE(m_log.WriteLog(3, false));
    m_log.Clear();
    EXPECT_EQ(0, m_log.Count());
    EXPECT_EQ(nullptr, m_log.GetLogInfo(0));
}

TEST_F(LogTest, ReadLogFindsEntriesOfBothFramings) {
    ASSERT_TRUE(m_log.Init(m_path));
    m_log.AppendLog(std::make_unique<TLogInfo>(Entry(itWarning, {"w1", "w2"})));
    m_log.AppendLog(std::make_unique<TLogInfo>(Entry(itStatistics, {})));
    ASSERT_TRUE(m_log.WriteLog(0, false));
    m_log.WriteLog(Entry(itError, {"e1"}), false);
    ASSERT_TRUE(m_log.WriteLog(1, false));

    const std::optional<QStringList> all = m_log.ReadAllLogs();
    ASSERT_TRUE(all.has_value());
    // An index-form entry right after a record-form one follows its empty line,
    // a record-form one right after an index-form one follows it directly.
    EXPECT_EQ(12, all->size());

    const QString time = "Time: 2024/01/02/13/04/05";
    EXPECT_EQ((QStringList{"Type: Warning", time, "Info: w1", "      w2"}), m_log.ReadLog(0));
    // ReadLog counts entries in file order: the error was never appended in memory, yet it is
    // number 1 and moves the statistics entry to 2.
    EXPECT_EQ((QStringList{"Type: Error", time, "Info: e1"}), m_log.ReadLog(1));
    EXPECT_EQ((QStringList{"Type: Statistics", time}), m_log.ReadLog(2));
    EXPECT_FALSE(m_log.ReadLog(3).has_value());
    EXPECT_FALSE(m_log.ReadLog(-1).has_value());
}

TEST_F(LogTest, DebugOutputGetsEveryNonEmptyLine) {
    // Static because the handler must be a plain function pointer, so its lambda cannot capture a
    // local. Clearing it keeps repeated runs independent.
    static QStringList captured;
    captured.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& msg) { captured << msg; });
    ASSERT_TRUE(m_log.Init(m_path));
    m_log.WriteLog(Entry(itInformation, {"a", "b"}), true);
    m_log.WriteLog(Entry(itInformation, {"quiet"}), false);
    qInstallMessageHandler(previous);
    EXPECT_EQ((QStringList{"Type: Information", "Time: 2024/01/02/13/04/05", "Info: a", "      b"}),
              captured);
}

TEST_F(LogTest, StatisticGivesElapsedMilliseconds) {
    m_log.StatisticStart();
    QThread::msleep(60);
    m_log.StatisticEnd();
    EXPECT_GE(m_log.Statistic(), 60);
    EXPECT_LT(m_log.Statistic(), 60 * 1000) << "a tick count, not an elapsed time";
}

} // namespace
