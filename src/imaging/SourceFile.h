#pragma once

// A picture file kept open from its load until its page is written, so its
// bytes can go into the PDF without passing through memory. Holding the
// descriptor keeps the same file even when another one is renamed over its
// name meanwhile. POSIX only.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace imaging {

// Exactly `count` bytes of the open file `fd` from `offset`, whatever the
// file position; false when the file ends first or cannot be read.
bool ReadExactly(int fd, long long offset, size_t count, uint8_t* dest);

class SourceFile {
public:
    // Null when the path cannot be opened for reading or is a folder.
    static std::shared_ptr<const SourceFile> Open(const QString& path);
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    int Descriptor() const { return fd_; }
    long long Size() const { return size_; } // as it was when opened
    // Exactly `count` bytes from `offset`; false when the file is shorter now
    // or cannot be read.
    bool ReadAt(long long offset, size_t count, uint8_t* dest) const;

private:
    SourceFile(int fd, long long size) : fd_(fd), size_(size) {}

    int fd_;
    long long size_;
};

} // namespace imaging
