/*
 * Builds a file's stamp from one stat call: device, inode, size and both times. A path that cannot
 * be examined or is no regular file gives a default stamp.
 */
#include "imaging/FileStamp.h"

#include "util/FileNameCodec.h"

#include <sys/stat.h>

namespace imaging::detail {

namespace {

// Widened before multiplying: 2 s and 5 ns give 2000000005.
long long Nanoseconds(const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

} // namespace

FileStamp FileStamp::Of(const QString& path) {
    struct stat info {};
    if (::stat(platform::EncodeFileName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    FileStamp stamp;
    stamp.device = static_cast<unsigned long long>(info.st_dev);
    stamp.inode = static_cast<unsigned long long>(info.st_ino);
    stamp.size = static_cast<long long>(info.st_size);
    stamp.modifiedNs = Nanoseconds(info.st_mtim);
    stamp.changedNs = Nanoseconds(info.st_ctim);
    return stamp;
}

} // namespace imaging::detail
