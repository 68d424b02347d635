#pragma once

// Pictures made by the tests, an independent look at the PDF files written
// (qpdf and poppler's pdfinfo, never our own writer), and guards that always
// undo what they changed on disk.

#include <QColor>
#include <QString>
#include <QStringList>

#include <vector>

namespace fixtures {

bool MakeJpeg(const QString& path, int w, int h, QColor color = Qt::darkCyan);
// A JPEG whose header is sound and which ends in its end marker, but whose
// picture data stops halfway: it loads for passthrough, and fails to decode.
bool MakeDamagedJpeg(const QString& path, int w, int h);
bool MakePng(const QString& path, int w, int h, bool transparent = false);
// Random pixels: a PNG that takes a while to decode.
bool MakeNoisePng(const QString& path, int w, int h);
// A TIFF with `pages` directories of w x h RGB pixels.
bool MakeTiff(const QString& path, int pages, int w = 40, int h = 30);
bool WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadBytes(const QString& path);

// -1 when qpdf cannot read the file.
int PdfPageCount(const QString& path);
// "595 x 842" style size of page 1 in points; empty when unreadable.
QString PdfPageSize(const QString& path);
// A document-information entry as pdfinfo shows it; empty when absent.
QString PdfInfoField(const QString& path, const QString& key);

// The pixel width of every image, in page order (pdfimages -list).
std::vector<int> PdfImageWidths(const QString& path);

// The /Filter of every stream, as qpdf --json shows them ("/DCTDecode", ...).
QStringList PdfStreamFilters(const QString& path);
// The colour of one pixel of page 1 rendered by poppler at 72 dpi.
QColor PdfPixel(const QString& path, int x, int y);

// Sorted names of the files in a folder.
QStringList FilesIn(const QString& dir);

// Sets the immutable attribute (root only) and always clears it again.
class ImmutableGuard {
public:
    explicit ImmutableGuard(QString path);
    ~ImmutableGuard();
    bool ok() const { return ok_; }

private:
    QString path_;
    bool ok_ = false;
};

bool RunningAsRoot();

// Threads of this process now (Linux).
int ThreadCount();

} // namespace fixtures
