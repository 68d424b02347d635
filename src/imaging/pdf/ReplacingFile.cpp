#include "imaging/pdf/ReplacingFile.h"

#include "util/FileNameCodec.h"
#include "util/Platform.h"
#include "util/UnitUtility.h"

#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace imaging {

namespace {

constexpr size_t kBufferBytes = 256 * 1024;
// Pieces this large are not worth a copy through the buffer.
constexpr size_t kDirectBytes = 64 * 1024;

// Exactly `count` bytes of `fd` from `offset`, whatever the file position;
// false when the file ends first or cannot be read.
bool ReadExactly(int fd, long long offset, size_t count, unsigned char* dest) {
    while (count > 0) {
        const ssize_t got = ::pread(fd, dest, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        dest += got;
        offset += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

QByteArray Native(const QString& path) {
    return platform::EncodeFileName(path);
}

// The folder part of a path with its separator; empty for a bare name.
QString FolderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

// Where a link whose target does not exist yet points, as a path from here.
QString DanglingLinkTarget(const QString& link) {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(Native(link).constData(), buffer, sizeof buffer);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof buffer))
        return link;
    const QString target = platform::DecodeFileName(QByteArray(buffer, length));
    return target.startsWith(QLatin1Char('/')) ? target : FolderOf(link) + target;
}

// A symbolic link keeps pointing at the file: its target is what is replaced.
QString ResolveLinks(const QString& path) {
    if (!platform::IsSymbolicLink(path))
        return path;
    const QString target = platform::CanonicalPath(path);
    return target.isEmpty() ? DanglingLinkTarget(path) : target;
}

// The name a file of `path` gets when `path` is taken: name_001, name_002,
// ... by the rule every output name follows.
QString NextFreePath(const QString& path) {
    const QString folder = FolderOf(path);
    QString name = path.mid(folder.size());
    QString ext;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        ext = name.mid(dot);
        name.truncate(dot);
    }
    return folder +
           FindFreeName(folder.isEmpty() ? QStringLiteral(".") : folder, ext, name, 1, {}) + ext;
}

// Renames without replacing a file that has the new name: EEXIST when there
// is one.
int RenameNoReplace(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return -1;
    // A file system without it: a hard link is refused on a taken name too.
    if (::link(from, to) == 0) {
        ::unlink(from);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
        return -1;
    // Nor hard links (FAT): only a test just before the rename is left.
    struct stat st {};
    if (::lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from, to);
}

// The temporary files being written now, for RemoveTemporaryFilesNow. A slot
// is claimed by the thread that writes and read by a signal handler, so the
// path is complete before the slot is marked in use.
constexpr int kTempSlots = 16;
struct TempSlot {
    std::atomic<bool> claimed{false};
    volatile std::sig_atomic_t inUse = 0;
    char path[PATH_MAX + 1] = {};
};
TempSlot gTempSlots[kTempSlots];

int ClaimTempSlot(const QByteArray& path) {
    if (path.size() > PATH_MAX)
        return -1;
    for (int i = 0; i < kTempSlots; ++i) {
        bool expected = false;
        if (!gTempSlots[i].claimed.compare_exchange_strong(expected, true))
            continue;
        std::memcpy(gTempSlots[i].path, path.constData(), static_cast<size_t>(path.size()) + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        gTempSlots[i].inUse = 1;
        return i;
    }
    return -1;
}

void ReleaseTempSlot(int slot) {
    if (slot < 0)
        return;
    gTempSlots[slot].inUse = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gTempSlots[slot].claimed.store(false);
}

} // namespace

void RemoveTemporaryFilesNow() {
    for (TempSlot& slot : gTempSlots)
        if (slot.inUse)
            ::unlink(slot.path);
}

ReplacingFile::ReplacingFile(const QString& path, ExistingFile existing)
    : finalPath_(path), existing_(existing) {}

ReplacingFile::~ReplacingFile() {
    Cancel();
}

bool ReplacingFile::NoSpace() const {
    return error_ == ENOSPC || error_ == EDQUOT;
}

bool ReplacingFile::OverSizeLimit() const {
    return error_ == EFBIG;
}

bool ReplacingFile::Fail(int error) {
    if (error_ == 0)
        error_ = error;
    failed_ = true;
    return false;
}

bool ReplacingFile::Open() {
    Cancel();
    error_ = 0;
    if (existing_ == ExistingFile::Replace)
        finalPath_ = ResolveLinks(finalPath_);
    const QByteArray final = Native(finalPath_);
    struct stat existing {};
    replaces_ = existing_ == ExistingFile::Replace && ::stat(final.constData(), &existing) == 0;
    if (replaces_ && (!S_ISREG(existing.st_mode) || ::access(final.constData(), W_OK) != 0))
        return false;
    const QString folder = FolderOf(finalPath_);
    // A short name, so that any final name the folder allows can be written:
    // 0666 less the umask for a new file, as any program creates one; a
    // replaced file keeps its permissions.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        tempPath_ =
            folder + QStringLiteral(".lumora-%1.tmp")
                         .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        fd_ = ::open(Native(tempPath_).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        error_ = errno;
        tempPath_.clear();
        return false;
    }
    tempSlot_ = ClaimTempSlot(Native(tempPath_));
    if (replaces_)
        ::fchmod(fd_, existing.st_mode & 07777);
    buffer_.reset(new char[kBufferBytes]); // no need to clear: only written bytes are read
    used_ = 0;
    failed_ = false;
    return true;
}

bool ReplacingFile::WriteAfterBuffer(const char* data, size_t size) {
    iovec parts[2] = {{buffer_.get(), used_}, {const_cast<char*>(data), size}};
    iovec* const end = parts + 2;
    used_ = 0;
    iovec* next = parts;
    // Parts written whole (or empty) are passed; the kernel may take less
    // than it is given.
    const auto pass = [&](size_t written) {
        while (next != end && written >= next->iov_len)
            written -= (next++)->iov_len;
        if (next != end) {
            next->iov_base = static_cast<char*>(next->iov_base) + written;
            next->iov_len -= written;
        }
    };
    pass(0);
    while (next != end) {
        const ssize_t done = ::writev(fd_, next, static_cast<int>(end - next));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        pass(static_cast<size_t>(done));
    }
    return true;
}

bool ReplacingFile::Flush() {
    return WriteAfterBuffer(nullptr, 0);
}

bool ReplacingFile::Write(const char* data, qint64 size) {
    if (!IsOpen() || failed_)
        return false;
    if (size <= 0)
        return true;
    // Large pieces go to the kernel a buffer's size at a time, straight from
    // where they lie and together with what the buffer holds: one write of a
    // whole picture's data costs the kernel about three times as much, and a
    // copy through the buffer costs us.
    auto left = static_cast<size_t>(size);
    while (left >= kDirectBytes) {
        const size_t part = std::min(left, kBufferBytes);
        if (!WriteAfterBuffer(data, part))
            return false;
        data += part;
        left -= part;
    }
    if (left > kBufferBytes - used_ && !Flush())
        return false;
    std::memcpy(buffer_.get() + used_, data, left);
    used_ += left;
    return true;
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
        const ssize_t done = ::copy_file_range(sourceFd, &from, fd_, nullptr, left, 0);
        if (done > 0) {
            left -= static_cast<size_t>(done);
            continue;
        }
        if (done == 0)
            return false; // the source is shorter than it was
        if (errno == EINTR)
            continue;
        // A full disk is this file's failure; anything else the source's.
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)
            return Fail(errno);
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
        if (!WriteAfterBuffer(piece.get(), static_cast<size_t>(got)))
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
    return ::ftruncate(fd_, size) == 0 && ::lseek(fd_, size, SEEK_SET) == size;
}

bool ReplacingFile::Rename() {
    const QByteArray temp = Native(tempPath_);
    if (existing_ == ExistingFile::Replace)
        return ::rename(temp.constData(), Native(finalPath_).constData()) == 0 || Fail(errno);
    // Another run may take the name between any test and the rename, so the
    // rename itself refuses a taken name and the next free one is tried.
    const QString wanted = finalPath_;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (RenameNoReplace(temp.constData(), Native(finalPath_).constData()) == 0)
            return true;
        if (errno != EEXIST)
            return Fail(errno);
        finalPath_ = NextFreePath(wanted);
    }
    return Fail(EEXIST);
}

bool ReplacingFile::Commit() {
    if (!IsOpen())
        return false;
    bool ok = !failed_ && Flush();
    // A file that appeared under the final name since Open is replaced too.
    const bool replacing = existing_ == ExistingFile::Replace &&
                           (replaces_ || ::access(Native(finalPath_).constData(), F_OK) == 0);
    if (ok && replacing && ::fdatasync(fd_) != 0)
        ok = Fail(errno);
    if (::close(fd_) != 0)
        ok = Fail(errno);
    fd_ = -1;
    buffer_.reset();
    ok = ok && Rename();
    if (!ok)
        ::unlink(Native(tempPath_).constData());
    ReleaseTempSlot(tempSlot_);
    tempSlot_ = -1;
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
    ReleaseTempSlot(tempSlot_);
    tempSlot_ = -1;
    tempPath_.clear();
}

} // namespace imaging
