#pragma once

// A file written under a temporary name beside its final name and renamed
// over it when complete, so no half-written file ever carries the final
// name. POSIX only: the one platform file of the writer.

#include <QString>

#include <cstddef>
#include <memory>

namespace imaging {

class ReplacingFile {
public:
    explicit ReplacingFile(const QString& path);
    ~ReplacingFile(); // an uncommitted file is cancelled
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // False when the file cannot be created: the folder refuses a new file,
    // or an existing file of that name may not be written.
    bool Open();
    bool IsOpen() const { return fd_ >= 0; }
    bool Write(const char* data, qint64 size);
    // Appends `size` bytes of the open file `sourceFd` from `offset`, copied
    // inside the kernel where the file systems allow it. False when the
    // source ended early or could not be read (this file stays usable: cut
    // it back with Truncate) or when writing failed.
    bool CopyFrom(int sourceFd, qint64 offset, qint64 size);
    // Reads back `count` bytes already written, from `offset`.
    bool ReadBack(qint64 offset, size_t count, unsigned char* dest);
    // Cuts the file back to its first `size` bytes; later writes follow them.
    bool Truncate(qint64 size);
    // Gives the file its final name. The data reaches the disk before an
    // existing file is replaced, so an overwrite can never lose both; a new
    // name is not synced, as its picture can be converted again.
    bool Commit();
    void Cancel(); // removes the temporary file; an existing file stays as it was

private:
    bool Flush();
    bool WriteAll(const char* data, size_t size);

    QString finalPath_;
    QString tempPath_;
    bool replaces_ = false;
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
    bool failed_ = false;
};

} // namespace imaging
