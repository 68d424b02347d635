#pragma once

// Makes a file or folder immutable for the life of the guard, so "cannot
// write" holds even for root, which ignores permission bits. The flag is
// cleared again on every way out of the test.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

class ImmutableGuard {
public:
    explicit ImmutableGuard(const QString& path) : m_path(QFile::encodeName(path)) {
        m_set = SetFlag(true);
    }
    ~ImmutableGuard() {
        if (m_set)
            SetFlag(false);
    }
    ImmutableGuard(const ImmutableGuard&) = delete;
    ImmutableGuard& operator=(const ImmutableGuard&) = delete;

    // False when the file system or the process's rights do not allow the flag.
    bool Active() const { return m_set; }

private:
    bool SetFlag(bool on) {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    QByteArray m_path;
    bool m_set = false;
};

#define REQUIRE_IMMUTABLE(guard)                                                                   \
    if (!(guard).Active())                                                                         \
    GTEST_SKIP() << "this file system or user cannot set the immutable flag"
