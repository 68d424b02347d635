#pragma once

// Path, folder and file helpers shared by every layer. None of them asks the
// user anything or throws: a failure ends in a neutral result (false, 0, an
// empty text or an invalid date-time).
//
// "\" and "/" are both accepted as separators; the platform's own separator
// is the one written. Functions that hand a path to the file system first turn
// every "\" into the platform's separator, so paths read from files written on
// Windows reach the right place.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

// Special-folder numbers understood by GetSpecialFolder.
constexpr int kFolderUserConfig = 26; // per-user configuration (roaming application data)
constexpr int kFolderUserPictures = 39;

// Result codes of CheckDestFolder.
enum TDestFolderCheck : int {
    dfEmpty = 0,
    dfUsable = 1,
    dfNotWritable = 2,
    dfMissing = 3,
};

// The platform's own path separator, the one the helpers write.
QChar PathSeparator();

// The path with every "\" and "/" turned into the platform's separator.
QString ToPlatformSeparators(const QString& path);

// Appends the platform's separator unless the path is empty or already ends
// with "\" or "/".
QString AddPathSeparator(const QString& path);

// Removes every "\" and "/" at the end of the path.
QString RemoveTrailingSeparators(const QString& path);

// True when an item of the list equals the text exactly (letter case counts).
bool IsInList(const QString& text, const QStringList& list);

// True when the file exists, is a regular file and can be replaced now: this
// user may write it, it is not read-only (no write permission bit at all),
// not immutable or append-only, and no other open file description holds a
// lock on it.
bool CanOverwriteFile(const QString& fileName);

// name + "_" + counter (at least three digits, from firstNumber up) such that
// neither folder + "/" + candidate + ext exists on disk nor
// folder + candidate + ext is in the list. Callers pass the folder with its
// trailing separator.
QString FindFreeName(const QString& folder, const QString& ext, const QString& name,
                     int firstNumber, const QStringList& list);

// The text between the nearest separator and the last "." of the whole path
// (even when that dot lies in a folder name); empty when there is no dot or the
// path starts with it.
QString GetBaseName(const QString& path);

// A destination folder as typed, in the one form that every later step uses:
// blanks and control characters trimmed from both ends, every separator the
// platform's, and "~" or "~/..." the user's home folder.
QString DestinationText(const QString& typed);

// 0 empty, 1 usable, 2 exists but no file can be created in it, 3 missing.
// Probes by creating and deleting a file; leaves nothing behind.
int CheckDestFolder(const QString& path);

// Creates the file empty (emptying one already there), with any missing
// folders above it.
bool CreateEmptyFile(const QString& fileName);

// Creates every missing level of the path below its root; true when the whole
// path exists as a folder afterwards.
bool ForceFolder(const QString& path);

// Text before the first "=" (the whole line without one); not trimmed.
QString GetKeyPart(const QString& line);

// Text after the first "=" (empty without one); not trimmed.
QString GetValuePart(const QString& line);

// Mode 2 keeps the beginning: the first (maxLength - 6) characters and "...".
// Mode 0 keeps the end: "..." and the last (maxLength - 3) characters.
// Texts that fit, a maximum below 3 and any other mode leave the text as it is.
// Lengths are UTF-16 units; a cut never separates a surrogate pair.
QString ShortenText(const QString& text, int maxLength, int mode);

// The running program's folder with a trailing separator; empty when unknown.
QString GetAppFolder();

// 39: the user's pictures folder; 26: the per-user configuration folder.
// Created when missing, with a trailing separator; empty for other numbers or
// when the folder cannot be had.
QString GetSpecialFolder(int folderNumber);

// The file's last modification in local time; an invalid QDateTime (which
// sorts before every valid one) when the file cannot be found.
QDateTime GetFileModifiedTime(const QString& fileName);

// The file's size in bytes; 0 when it cannot be found.
int64_t GetFileSizeBytes(const QString& fileName);

// Scales width x height to fit the box, keeping the aspect ratio; each result
// is truncated and at least 1. Leaves the outputs alone when width or height
// is 0.
void FitSize(int width, int height, int boxWidth, int boxHeight, int& outWidth, int& outHeight);
