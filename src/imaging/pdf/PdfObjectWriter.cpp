/*
 * Streams numbered PDF objects to a file and remembers where each one began, so that the closing
 * table can point to them. A number is reserved before its object is written, which lets objects
 * refer to one another in any order. The running offset has to match the file, as the table is
 * built from it.
 */
#include "imaging/pdf/PdfObjectWriter.h"

#include <cstdio>

namespace imaging {

PdfObjectWriter::PdfObjectWriter(const QString& path, ExistingFile existing)
    : file_(path, existing) {}

bool PdfObjectWriter::Open() {
    offset_ = 0;
    return file_.Open();
}

bool PdfObjectWriter::Write(const char* data, qint64 size) {
    if (size <= 0)
        return true;
    if (!file_.Write(data, size))
        return false;
    offset_ += size;
    return true;
}

int PdfObjectWriter::Reserve() {
    offsets_.push_back(-1);
    return static_cast<int>(offsets_.size() - 1);
}

bool PdfObjectWriter::BeginObject(int number) {
    // Refuses 0, the free head, and numbers that were never reserved.
    if (number <= 0 || static_cast<size_t>(number) >= offsets_.size())
        return false;
    offsets_[number] = offset_;
    return Write(QByteArray::number(number) + " 0 obj\n");
}

bool PdfObjectWriter::WriteObject(int number, const QByteArray& body) {
    return BeginObject(number) && Write(body) && EndObject();
}

// Numbers reserved since the mark will be given out again, so callers must forget those they kept.
bool PdfObjectWriter::RollBack(const Mark& mark) {
    if (!file_.Truncate(mark.offset))
        return false;
    offset_ = mark.offset;
    offsets_.resize(mark.objects);
    return true;
}

bool PdfObjectWriter::FinishFile(int root, int info, const QByteArray& id) {
    // Taken before the table is written, because startxref must give the position of the xref
    // keyword.
    const qint64 xref = offset_;
    QByteArray table = "xref\n0 " + QByteArray::number(offsets_.size()) + "\n";
    table += "0000000000 65535 f\r\n";
    char entry[32];
    for (size_t i = 1; i < offsets_.size(); ++i) {
        if (offsets_[i] < 0)
            return false; // a reserved object was never written
        // Every entry is exactly 20 bytes, line end included, as readers find entry n by
        // multiplication.
        std::snprintf(entry, sizeof entry, "%010lld 00000 n\r\n",
                      static_cast<long long>(offsets_[i]));
        table += entry;
    }
    table += "trailer\n<< /Size " + QByteArray::number(offsets_.size()) + " /Root " +
             QByteArray::number(root) + " 0 R";
    if (info > 0)
        table += " /Info " + QByteArray::number(info) + " 0 R";
    if (!id.isEmpty())
        table += " /ID " + id;
    table += " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return Write(table);
}

bool PdfObjectWriter::Commit() {
    return file_.Commit();
}

void PdfObjectWriter::Cancel() {
    file_.Cancel();
}

} // namespace imaging
