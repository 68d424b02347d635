#pragma once

// A small text log: entries collected in memory, appended to a log file in a
// fixed layout, read back, and one stretch of work timed. Off after creation;
// Init or SetOpen(true) switches it on.
//
// File layout (CR LF line ends, UTF-8):
//   Type: Warning | Error | Information | Statistics
//   Time: yyyy/MM/dd/hh/mm/ss
//   Info: <first text line>          (absent when the entry has no text)
//         <each further line, after six blanks>
// WriteLog(index) puts an empty line before an entry, WriteLog(entry) one
// after it.

#include <QDateTime>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

enum TInfoType : int32_t { itWarning, itError, itInformation, itStatistics };

struct TLogInfo {
    QDateTime time;
    TInfoType infoType = itInformation;
    QStringList info; // one item per line
};
using PLogInfo = TLogInfo*;

class TLog {
public:
    TLog();
    ~TLog();
    TLog(const TLog&) = delete;
    TLog& operator=(const TLog&) = delete;

    // Switches logging on; false when no file is at the path and none can be
    // made there (with its folders). Stores the path on success.
    bool Init(const QString& DestDir);

    // A new entry stamped now, of kind itInformation, without text; returns its
    // index.
    int AppendLog();
    // Takes over the caller's entry; returns its index.
    int AppendLog(std::unique_ptr<TLogInfo> LogInfo);
    // The entry at Idx, or nullptr outside the list. The log keeps ownership.
    PLogInfo GetLogInfo(int Idx) const;

    // Writes the entry followed by an empty line. True in every case.
    bool WriteLog(const TLogInfo& LogInfo, bool ShowDebugString);
    // Writes the entry at Idx preceded by an empty line. True only when written.
    bool WriteLog(int Idx, bool ShowDebugString);

    // Every line of the log file; none when off or no file can be had.
    std::optional<QStringList> ReadAllLogs() const;
    // The lines of the LogIdx-th entry in the file (0-based), counting the
    // lines that begin with "Type: ": from that line up to the next empty
    // line, the next "Type: " line or the end of the file. None when off,
    // without a file, or when the file holds fewer entries. Works for both
    // framings and their mixtures: empty lines only end an entry and never
    // start one.
    std::optional<QStringList> ReadLog(int LogIdx) const;

    void StatisticStart();
    void StatisticEnd();

    // Releases every entry.
    void Clear();

    // Before StatisticEnd: the tick count at the start; after: elapsed ms.
    int64_t Statistic() const { return FStatistic; }
    bool Open() const { return FOpen; }
    void SetOpen(bool open) { FOpen = open; }

    QString FilePath() const { return FFilePath; }
    int Count() const { return static_cast<int>(FLogList.size()); }

    // The lines of one entry in the file layout, without framing.
    static QStringList FormatEntry(const TLogInfo& LogInfo);

private:
    bool FileAvailable() const;
    bool CanWrite() const;
    bool AppendLines(const QStringList& lines, bool ShowDebugString);

    QString FFilePath;
    std::vector<std::unique_ptr<TLogInfo>> FLogList;
    QDateTime FStartTime;
    QDateTime fEndTime;
    int64_t FStatistic = 0;
    bool FOpen = false;
};
