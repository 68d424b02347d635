/*
 * Writes output through a 256 KiB buffer into a temporary file in the final name's folder, then
 * renames it into place. Open creates the file and the buffer; appending, copying, reading back
 * and truncating work only between it and Commit or Cancel. Operations that use the descriptor
 * directly flush the buffer first, so that the file holds everything written so far. A failed
 * write sticks: later calls are refused, and Commit then removes the temporary file instead of
 * renaming it.
 */
#include "imaging/ReplacingFile.h"

#include "imaging/SourceFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

namespace {

constexpr size_t kBufferBytes = 256 * 1024;

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// A symbolic link keeps pointing at the file: its target is what is replaced.
QString ResolveLinks(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    // The canonical path is empty when the target does not exist; the link's own target then
    // serves, so the file is created where the dangling link points.
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? info.symLinkTarget() : target;
}

} // namespace

ReplacingFile::ReplacingFile(const QString& path) : finalPath_(path) {}

ReplacingFile::~ReplacingFile() {
    Cancel();
}

bool ReplacingFile::Open() {
    Cancel();
    finalPath_ = ResolveLinks(finalPath_);
    const QByteArray final = Native(finalPath_);
    struct stat existing {};
    replaces_ = ::stat(final.constData(), &existing) == 0;
    if (replaces_ && (!S_ISREG(existing.st_mode) || ::access(final.constData(), W_OK) != 0))
        return false;
    // 0666 less the umask for a new file, as any program creates one; a
    // replaced file keeps its permissions.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        tempPath_ =
            finalPath_ + QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8,
                                                       16, QLatin1Char('0'));
        // O_EXCL refuses a name already taken, and only that case is worth another random name;
        // other errors end the loop.
        fd_ = ::open(Native(tempPath_).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        tempPath_.clear();
        return false;
    }
    // The umask has already cut the mode given to open, so the old file's bits are set explicitly;
    // 07777 includes the set-id and sticky bits.
    if (replaces_)
        ::fchmod(fd_, existing.st_mode & 07777);
    buffer_.reset(new char[kBufferBytes]); // no need to clear: only written bytes are read
    used_ = 0;
    failed_ = false;
    return true;
}

bool ReplacingFile::WriteAll(const char* data, size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd_, data, size);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            failed_ = true;
            return false;
        }
        // write may take only part of the data, so the loop goes on from where it stopped.
        data += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

bool ReplacingFile::Flush() {
    const size_t used = used_;
    used_ = 0;
    return WriteAll(buffer_.get(), used);
}

bool ReplacingFile::Write(const char* data, qint64 size) {
    if (!IsOpen() || failed_)
        return false;
    if (size <= 0)
        return true;
    const auto bytes = static_cast<size_t>(size);
    // With 262000 bytes held, a piece of 144 just fills the 262144-byte buffer. A piece of 200
    // does not fit: the held bytes are flushed first to keep the order, then the piece is written
    // directly, leaving the buffer empty.
    if (used_ + bytes <= kBufferBytes) {
        std::memcpy(buffer_.get() + used_, data, bytes);
        used_ += bytes;
        return true;
    }
    // Large pieces go straight to the file rather than through the buffer.
    return Flush() && WriteAll(data, bytes);
}

namespace {

// The kernel refuses to copy between these files (other file systems, or no
// support); the bytes then go through a buffer instead.
bool CopyUnsupported(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

} // namespace

bool ReplacingFile::CopyFrom(int sourceFd, qint64 offset, qint64 size) {
    if (!IsOpen() || failed_ || offset < 0 || size < 0 || !Flush())
        return false;
    auto from = static_cast<off_t>(offset);
    auto left = static_cast<size_t>(size);
    while (left > 0) {
        // The call advances `from` itself and, given a null output offset, writes at the
        // descriptor's own position and moves it, so the fallback below continues exactly where
        // the kernel copy stopped.
        const ssize_t done = ::copy_file_range(sourceFd, &from, fd_, nullptr, left, 0);
        if (done > 0) {
            left -= static_cast<size_t>(done);
            continue;
        }
        if (done == 0)
            return false; // the source is shorter than it was
        if (errno == EINTR)
            continue;
        if (!CopyUnsupported(errno))
            return false;
        break;
    }
    constexpr size_t kPiece = 1 << 20;
    std::unique_ptr<char[]> piece;
    if (left > 0)
        piece.reset(new char[std::min(left, kPiece)]);
    while (left > 0) {
        const ssize_t got = ::pread(sourceFd, piece.get(), std::min(left, kPiece), from);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        if (!WriteAll(piece.get(), static_cast<size_t>(got)))
            return false;
        from += got;
        left -= static_cast<size_t>(got);
    }
    return true;
}

bool ReplacingFile::ReadBack(qint64 offset, size_t count, unsigned char* dest) {
    if (!IsOpen() || failed_ || offset < 0 || !Flush())
        return false;
    return ReadExactly(fd_, offset, count, dest);
}

bool ReplacingFile::Truncate(qint64 size) {
    if (!IsOpen() || failed_ || size < 0 || !Flush())
        return false;
    // ftruncate leaves the write position where it was; without the seek, the next write after a
    // cut would land there and leave a gap of zeros.
    return ::ftruncate(fd_, size) == 0 && ::lseek(fd_, size, SEEK_SET) == size;
}

bool ReplacingFile::Commit() {
    if (!IsOpen())
        return false;
    bool ok = !failed_ && Flush();
    // A file that appeared under the final name since Open is replaced too.
    if (ok && (replaces_ || ::access(Native(finalPath_).constData(), F_OK) == 0))
        ok = ::fdatasync(fd_) == 0;
    // close stands first so that it runs even when an earlier step failed; its own error also
    // prevents the rename.
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    buffer_.reset();
    ok = ok && ::rename(Native(tempPath_).constData(), Native(finalPath_).constData()) == 0;
    if (!ok)
        ::unlink(Native(tempPath_).constData());
    tempPath_.clear();
    return ok;
}

void ReplacingFile::Cancel() {
    if (!IsOpen())
        return;
    ::close(fd_);
    fd_ = -1;
    buffer_.reset();
    ::unlink(Native(tempPath_).constData());
    tempPath_.clear();
}

} // namespace imaging
