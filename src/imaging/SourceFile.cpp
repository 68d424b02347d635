/*
 * Opens a file for reading and fetches byte ranges at given offsets; the descriptor stays open as
 * long as the shared object lives, and the size is taken once, at opening.
 */
#include "imaging/SourceFile.h"

#include "util/FileNameCodec.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

std::shared_ptr<const SourceFile> SourceFile::Open(const QString& path) {
    const int fd = ::open(platform::EncodeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    // Opening a directory read-only succeeds, so it has to be turned away here.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // Only a regular file has a size to trust; anything else reads as empty.
    const long long size = S_ISREG(info.st_mode) ? static_cast<long long>(info.st_size) : 0;
    return std::shared_ptr<const SourceFile>(new SourceFile(fd, size));
}

SourceFile::~SourceFile() {
    ::close(fd_);
}

bool SourceFile::ReadAt(long long offset, size_t count, uint8_t* dest) const {
    return ReadExactly(fd_, offset, count, dest);
}

bool ReadExactly(int fd, long long offset, size_t count, uint8_t* dest) {
    while (count > 0) {
        // pread leaves the descriptor's position alone, which ReplacingFile::ReadBack needs to go
        // on appending afterwards.
        const ssize_t got = ::pread(fd, dest, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        // Reaching the end before `count` bytes is a failure too; `dest` may then be partly
        // filled.
        if (got <= 0)
            return false;
        dest += got;
        offset += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

} // namespace imaging
