#pragma once

// A file written under a short temporary name in the folder of its final
// name and renamed to it when complete, so no half-written file ever carries
// the final name. POSIX only: the one platform file of the writer.

#include <QString>

#include <cstddef>
#include <memory>

namespace imaging {

// What happens to a file that carries the final name when the new one is
// complete.
enum class ExistingFile {
    Keep,    // never replaced: the new file takes the next free name (name_001, ...)
    Replace, // replaced, as the user asked to overwrite it
};

// Removes the temporary files of every file being written now. Safe in a
// signal handler, for a program that ends on a signal.
void RemoveTemporaryFilesNow();

class ReplacingFile {
public:
    explicit ReplacingFile(const QString& path, ExistingFile existing = ExistingFile::Keep);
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
    // Gives the file its final name. With Replace the data reaches the disk
    // before an existing file is replaced, so an overwrite can never lose
    // both; a new name is not synced, as its picture can be converted again.
    // With Keep a file that took the name in the meantime (another run)
    // stays, and the next free name is used.
    bool Commit();
    void Cancel(); // removes the temporary file; an existing file stays as it was

    // The name the file has (or will have): after Commit, the one it got.
    const QString& FinalPath() const { return finalPath_; }
    // The system's error code of the first failure on this file, 0 when none.
    int Error() const { return error_; }
    // The file system (or the user's quota) had no room left.
    bool NoSpace() const;
    // The file reached the largest size this process may write (ulimit -f).
    bool OverSizeLimit() const;

private:
    bool Flush();
    // Writes what the buffer holds, then `size` bytes from `data` (none to
    // flush it); the only place bytes go to the file.
    bool WriteAfterBuffer(const char* data, size_t size);
    bool Fail(int error);
    bool Rename();

    QString finalPath_;
    QString tempPath_;
    ExistingFile existing_;
    int tempSlot_ = -1;
    int error_ = 0;
    bool replaces_ = false;
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
    bool failed_ = false;
};

} // namespace imaging
