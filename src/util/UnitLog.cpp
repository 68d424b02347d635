/*
 * Keeps log entries in memory and appends them as text blocks to one UTF-8 file, which it can also
 * split back into entries. The two stores are separate: an entry reaches the file when a WriteLog
 * call formats it, and reading parses the file without touching the list. FOpen and FFilePath gate
 * the file access, so Init has to store a path before a write or read can succeed. The timing pair
 * shares only the object.
 */
#include "util/UnitLog.h"

#include "util/UnitUtility.h"

#include <QDebug>
#include <QFile>

#include <chrono>

namespace {

const QLatin1StringView kLineEnd("\r\n");
const QLatin1StringView kTypePrefix("Type: ");

// Milliseconds of a monotonic clock, the analogue of the system tick count.
int64_t TickCount() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QString TypeName(TInfoType type) {
    switch (type) {
    case itWarning:
        return QStringLiteral("Warning");
    case itError:
        return QStringLiteral("Error");
    case itInformation:
        return QStringLiteral("Information");
    case itStatistics:
        return QStringLiteral("Statistics");
    }
    return QString();
}

QStringList SplitFileLines(const QByteArray& bytes) {
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // Splitting "a\r\nb\r\n" yields "a", "b" and an empty piece; only that last piece goes, so an
    // empty line written after an entry survives.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast(); // the final line end
    return lines;
}

} // namespace

TLog::TLog() : FStartTime(QDateTime::currentDateTime()), fEndTime(FStartTime) {}

TLog::~TLog() {
    Clear();
    FFilePath.clear();
    FStatistic = 0;
}

bool TLog::Init(const QString& DestDir) {
    FOpen = true;
    if (!QFile::exists(ToPlatformSeparators(DestDir)) && !CreateEmptyFile(DestDir))
        return false;
    FFilePath = DestDir;
    return true;
}

int TLog::AppendLog() {
    auto entry = std::make_unique<TLogInfo>();
    entry->time = QDateTime::currentDateTime();
    entry->infoType = itInformation;
    return AppendLog(std::move(entry));
}

int TLog::AppendLog(std::unique_ptr<TLogInfo> LogInfo) {
    FLogList.push_back(std::move(LogInfo));
    return static_cast<int>(FLogList.size()) - 1;
}

PLogInfo TLog::GetLogInfo(int Idx) const {
    if (Idx < 0 || Idx >= static_cast<int>(FLogList.size()))
        return nullptr;
    return FLogList[static_cast<size_t>(Idx)].get();
}

QStringList TLog::FormatEntry(const TLogInfo& LogInfo) {
    QStringList lines;
    lines << kTypePrefix + TypeName(LogInfo.infoType);
    lines << QStringLiteral("Time: ") +
                 LogInfo.time.toString(QStringLiteral("yyyy'/'MM'/'dd'/'HH'/'mm'/'ss"));
    // Later lines get six blanks, the width of "Info: ", so an empty text line is not empty in the
    // file and a text starting with "Type: " is not taken for a new entry by ReadLog. This holds
    // while no item contains a line break.
    for (qsizetype i = 0; i < LogInfo.info.size(); ++i)
        lines << (i == 0 ? QStringLiteral("Info: ") : QStringLiteral("      ")) + LogInfo.info[i];
    return lines;
}

bool TLog::FileAvailable() const {
    // A log file deleted after Init is made again here, so a mere read can also create an empty
    // file.
    return FOpen && (QFile::exists(ToPlatformSeparators(FFilePath)) || CreateEmptyFile(FFilePath));
}

bool TLog::CanWrite() const {
    return FileAvailable() && CanOverwriteFile(FFilePath);
}

bool TLog::AppendLines(const QStringList& lines, bool ShowDebugString) {
    QFile file(ToPlatformSeparators(FFilePath));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    bool ok = true;
    for (const QString& line : lines) {
        // The write stands left of && so that it runs for each line even after one has failed;
        // swapped, the first failure would skip the rest.
        ok = file.write((line + kLineEnd).toUtf8()) >= 0 && ok;
        if (ShowDebugString && !line.isEmpty())
            qDebug().noquote() << line;
    }
    file.close();
    return ok;
}

bool TLog::WriteLog(const TLogInfo& LogInfo, bool ShowDebugString) {
    if (CanWrite())
        AppendLines(FormatEntry(LogInfo) << QString(), ShowDebugString);
    return true;
}

bool TLog::WriteLog(int Idx, bool ShowDebugString) {
    const PLogInfo entry = GetLogInfo(Idx);
    if (entry == nullptr || !CanWrite())
        return false;
    return AppendLines(QStringList{QString()} + FormatEntry(*entry), ShowDebugString);
}

std::optional<QStringList> TLog::ReadAllLogs() const {
    if (!FileAvailable())
        return std::nullopt;
    QFile file(ToPlatformSeparators(FFilePath));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return SplitFileLines(file.readAll());
}

std::optional<QStringList> TLog::ReadLog(int LogIdx) const {
    const std::optional<QStringList> all = ReadAllLogs();
    if (!all || LogIdx < 0)
        return std::nullopt;
    int seen = -1;
    for (qsizetype i = 0; i < all->size(); ++i) {
        // Only type lines raise the count, because || skips ++seen on the others: with LogIdx 1
        // the first type line makes seen 0 and is passed over, the second makes it 1 and is taken.
        if (!all->at(i).startsWith(kTypePrefix) || ++seen != LogIdx)
            continue;
        QStringList entry;
        entry << all->at(i);
        // An index-form entry written right after a record-form one has no
        // empty line before it, so the next type line ends an entry too.
        for (qsizetype j = i + 1;
             j < all->size() && !all->at(j).isEmpty() && !all->at(j).startsWith(kTypePrefix); ++j)
            entry << all->at(j);
        return entry;
    }
    return std::nullopt;
}

void TLog::StatisticStart() {
    FStartTime = QDateTime::currentDateTime();
    FStatistic = TickCount();
}

void TLog::StatisticEnd() {
    // The field turns from a start tick into a duration: 5000 at the start and 5250 now leave 250.
    // Each call therefore needs its own StatisticStart before it.
    FStatistic = TickCount() - FStatistic;
    fEndTime = QDateTime::currentDateTime();
}

void TLog::Clear() {
    FLogList.clear();
}
