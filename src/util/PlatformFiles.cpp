// Files on Linux: separators, path roots, and whether a file can be replaced
// (permission bits, inode flags, advisory locks).

#include "util/Platform.h"

#include "util/FileNameCodec.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QChar NativeSeparator() {
    return QLatin1Char('/');
}

qsizetype RootLength(const QString& path) {
    qsizetype i = 0;
    while (i < path.size() && path[i] == QLatin1Char('/'))
        ++i;
    if (i > 0)
        return i; // "/" (or "//") is the whole root of an absolute path
    // A relative path takes its first name as the root, as a drive would be.
    while (i < path.size() && path[i] != QLatin1Char('/'))
        ++i;
    return i < path.size() ? i + 1 : i;
}

bool EntryExists(const QString& path) {
    struct stat st;
    return !path.isEmpty() && ::lstat(EncodeFileName(path).constData(), &st) == 0;
}

namespace {

bool StatOf(const QString& path, struct stat& st) {
    return !path.isEmpty() && ::stat(EncodeFileName(path).constData(), &st) == 0;
}

} // namespace

bool PathExists(const QString& path) {
    struct stat st;
    return StatOf(path, st);
}

bool IsRegularFile(const QString& path) {
    struct stat st;
    return StatOf(path, st) && S_ISREG(st.st_mode);
}

bool IsFolderPath(const QString& path) {
    struct stat st;
    return StatOf(path, st) && S_ISDIR(st.st_mode);
}

bool IsSymbolicLink(const QString& path) {
    struct stat st;
    return !path.isEmpty() && ::lstat(EncodeFileName(path).constData(), &st) == 0 &&
           S_ISLNK(st.st_mode);
}

qint64 RegularFileSize(const QString& path) {
    struct stat st;
    return StatOf(path, st) && S_ISREG(st.st_mode) ? static_cast<qint64>(st.st_size) : -1;
}

QDateTime ModifiedTime(const QString& path) {
    struct stat st;
    if (!StatOf(path, st))
        return QDateTime();
    const qint64 ms = static_cast<qint64>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime();
}

QString CanonicalPath(const QString& path) {
    if (path.isEmpty())
        return QString();
    char* resolved = ::realpath(EncodeFileName(path).constData(), nullptr);
    if (!resolved)
        return QString();
    const QString result = DecodeFileName(QByteArray(resolved));
    std::free(resolved);
    return result;
}

QString AbsolutePath(const QString& path) {
    if (path.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(path);
    QByteArray here(PATH_MAX, '\0');
    if (!::getcwd(here.data(), static_cast<size_t>(here.size())))
        return QDir::cleanPath(path);
    here.truncate(static_cast<qsizetype>(std::strlen(here.constData())));
    return QDir::cleanPath(DecodeFileName(here) + QLatin1Char('/') + path);
}

bool OpenForReading(QFile& file, const QString& path) {
    if (path.isEmpty())
        return false;
    const int fd = ::open(EncodeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // A folder opens for reading here, but is no file to read.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

QStringList FolderEntryNames(const QString& dir, int* errorNumber) {
    QStringList names;
    DIR* handle = ::opendir(EncodeFileName(dir).constData());
    if (!handle) {
        if (errorNumber)
            *errorNumber = errno;
        return names;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(handle)) {
        const QByteArray raw(entry->d_name);
        if (raw != "." && raw != "..")
            names << DecodeFileName(raw);
        errno = 0;
    }
    const int failure = errno;
    ::closedir(handle);
    if (errorNumber)
        *errorNumber = failure;
    std::sort(names.begin(), names.end());
    return names;
}

bool MakeFolder(const QString& path) {
    return ::mkdir(EncodeFileName(path).constData(), 0777) == 0;
}

bool CanCreateNewFile(const QString& path) {
    const QByteArray name = EncodeFileName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(name.constData());
    return true;
}

bool CreateEmptyFileAt(const QString& path) {
    const int fd =
        ::open(EncodeFileName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

namespace {

// The analogue of the read-only attribute: no one has write permission. Root
// ignores the bits when writing, so they are read explicitly.
bool HasAnyWriteBit(const struct stat& st) {
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Immutable and append-only files cannot be replaced, not even by root.
bool HasProtectingInodeFlags(int fd) {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        return false; // file system without such flags
    return (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

// Another open file description holds a flock or a POSIX/OFD record lock.
// A file system that cannot tell (the call fails for another reason) counts
// as unlocked, or no file on it could ever be replaced.
bool IsLockedByOthers(int fd) {
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    ::flock(fd, LOCK_UN);
    return false;
}

} // namespace

bool CanReplaceFile(const QString& path) {
    if (path.isEmpty())
        return false;
    const QByteArray name = EncodeFileName(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode) || !HasAnyWriteBit(st))
        return false;
    if (::access(name.constData(), W_OK) != 0)
        return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool ok = !HasProtectingInodeFlags(fd) && !IsLockedByOthers(fd);
    ::close(fd);
    return ok;
}

} // namespace platform
