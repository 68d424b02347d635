#pragma once

// Low-level PDF output: numbered objects streamed to the file in order, with
// only their byte offsets kept for the cross-reference table. The file is
// written under a temporary name and takes its real name at Commit, so an
// existing file is replaced only by a complete new one.

#include "imaging/pdf/ReplacingFile.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <vector>

namespace imaging {

class PdfObjectWriter {
public:
    // A point to return to when a page cannot be finished.
    struct Mark {
        qint64 offset = 0;
        size_t objects = 0;
    };

    PdfObjectWriter(const QString& path, ExistingFile existing);

    bool Open(); // false: the file cannot be created
    bool Write(const char* data, qint64 size);
    bool Write(const QByteArray& bytes) { return Write(bytes.constData(), bytes.size()); }
    // Bytes already written, read back from the file.
    bool ReadBack(qint64 offset, size_t count, unsigned char* dest) {
        return file_.ReadBack(offset, count, dest);
    }
    qint64 Offset() const { return offset_; }

    int Reserve(); // a new object number, written later with BeginObject
    bool BeginObject(int number);
    bool EndObject() { return Write("\nendobj\n"); }
    // A whole object whose body is a dictionary or other direct value.
    bool WriteObject(int number, const QByteArray& body);

    Mark GetMark() const { return {offset_, offsets_.size()}; }
    bool RollBack(const Mark& mark);

    // xref and trailer; info 0: none; `id` the /ID array or empty.
    bool FinishFile(int root, int info, const QByteArray& id = {});
    bool Commit();
    void Cancel();

    // The file's name; after Commit, the one it got (see ReplacingFile).
    const QString& FinalPath() const { return file_.FinalPath(); }
    // Writing the file itself failed (not reading a source copied into it).
    bool FileFailed() const { return file_.Error() != 0; }
    bool NoSpace() const { return file_.NoSpace(); }
    bool OverSizeLimit() const { return file_.OverSizeLimit(); }

private:
    ReplacingFile file_;
    qint64 offset_ = 0;
    std::vector<qint64> offsets_{-1}; // by object number; 0 is the free head
};

} // namespace imaging
