/*
 * Builds small pictures on disk and reads finished PDFs back through command-line tools, so a test
 * compares the engine's output with what another program sees. The PDF readers start a tool, wait
 * for it and pick their answer out of its standard output; output they cannot use becomes an empty
 * value, an invalid colour or -1. The rest looks at the process and its surroundings: folder
 * listings, a file attribute held for the life of a guard object, the user id and the thread
 * count.
 */
#include "support/Fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>

#include <tiffio.h>
#include <unistd.h>

#include <vector>

namespace fixtures {

namespace {

// Waits at most 30 seconds and returns standard output only, so a tool's error text never reaches
// a parser. A tool that crashed gives -1 as its exit code.
QString Run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The colon belongs to the match, so the key "Page" does not pick up "Pages: 2". For "Page size"
// the first 10 characters go and the padding is trimmed, leaving for example "612 x 792 pts
// (letter)".
QString PdfInfoLine(const QString& path, const QString& key) {
    const QString out = Run(QStringLiteral("pdfinfo"), {path});
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char(':')))
            return line.mid(key.size() + 1).trimmed();
    }
    return QString();
}

} // namespace

bool MakeJpeg(const QString& path, int w, int h, QColor color) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    return img.save(path, "JPG");
}

bool MakeDamagedJpeg(const QString& path, int w, int h) {
    if (!MakeNoisePng(path + ".png", w, h))
        return false;
    // Noise compresses badly, so there is plenty of scan data to cut. The PNG is fully decoded
    // here, which is why it can be deleted next.
    const QImage noise(path + ".png");
    QFile::remove(path + ".png");
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!noise.save(&buffer, "JPG", 90))
            return false;
    }
    const qsizetype sos = bytes.indexOf(QByteArray("\xFF\xDA", 2));
    if (sos < 0)
        return false;
    // The two bytes behind the scan marker hold the header length, high byte first, counting
    // themselves but not the marker. With 00 0C, which is 12, the picture data starts at sos + 14.
    const qsizetype dataStart = sos + 2 + ((uchar(bytes[sos + 2]) << 8) | uchar(bytes[sos + 3]));
    QByteArray cut = bytes.left(dataStart + (bytes.size() - dataStart) / 2);
    // In scan data FF opens a two-byte code that the cut may have split, so trailing FFs go before
    // the end marker is appended.
    while (cut.endsWith('\xFF'))
        cut.chop(1);
    return WriteBytes(path, cut + QByteArray("\xFF\xD9", 2));
}

bool MakePng(const QString& path, int w, int h, bool transparent) {
    QImage img(w, h, QImage::Format_ARGB32);
    // The transparent variant is blue underneath, so a writer that drops alpha shows blue where
    // white is expected.
    img.fill(transparent ? QColor(0, 0, 255, 0) : QColor(Qt::red));
    return img.save(path, "PNG");
}

bool MakeNoisePng(const QString& path, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Unsigned arithmetic wraps at 32 bits and the seed is fixed, so every run gets the
            // same pixels. The shift below uses the upper 24 bits, which vary more than the low
            // ones.
            seed = seed * 1664525u + 1013904223u;
            line[x] = 0xff000000u | (seed >> 8);
        }
    }
    QImageWriter writer(path, "png");
    writer.setCompression(1); // quick to write, slow enough to read
    return writer.write(img);
}

bool MakeTiff(const QString& path, int pages, int w, int h) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    for (int p = 0; p < pages; ++p) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, p, pages);
        // The page number shifts the pattern so that pages differ: byte 2 is 14 on page 0 and 74
        // on page 1.
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<unsigned char>((i * 7 + p * 60) & 0xff);
        for (int y = 0; y < h; ++y) {
            if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) {
                TIFFClose(tif);
                return false;
            }
        }
        // Closes this page's directory and starts an empty one, which is why all tags are set
        // again for each page.
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return true;
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int PdfPageCount(const QString& path) {
    int rc = 0;
    const QString out = Run(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path}, &rc);
    bool ok = false;
    const int n = out.trimmed().toInt(&ok);
    // qpdf exits with 3 when it only had warnings, and the page count it printed is still valid.
    return (rc == 0 || rc == 3) && ok ? n : -1;
}

QString PdfPageSize(const QString& path) {
    static const QRegularExpression re(QStringLiteral("^([0-9.]+) x ([0-9.]+) pts"));
    const auto m = re.match(PdfInfoLine(path, QStringLiteral("Page size")));
    return m.hasMatch() ? m.captured(1) + QStringLiteral(" x ") + m.captured(2) : QString();
}

QString PdfInfoField(const QString& path, const QString& key) {
    return PdfInfoLine(path, key);
}

std::vector<int> PdfImageWidths(const QString& path) {
    const QStringList lines =
        Run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path}).split(QLatin1Char('\n'));
    std::vector<int> widths;
    // Two header lines, then one line per image; the width is the fourth column.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList cols = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Skips the blank piece that split leaves behind the last line break.
        if (cols.size() > 3)
            widths.push_back(cols[3].toInt());
    }
    return widths;
}

QStringList PdfStreamFilters(const QString& path) {
    // Matches a single filter name only. A stream without a filter adds nothing, so an
    // uncompressed document gives an empty list.
    static const QRegularExpression re(QStringLiteral("\"/Filter\": \"(/[A-Za-z]+)\""));
    const QString json = Run(QStringLiteral("qpdf"), {QStringLiteral("--json"), path});
    QStringList filters;
    for (auto it = re.globalMatch(json); it.hasNext();)
        filters << it.next().captured(1);
    return filters;
}

QColor PdfPixel(const QString& path, int x, int y) {
    // Starts the tool directly because Run decodes output as UTF-8, which would corrupt the PNG
    // bytes. At 72 dpi one pixel is one point, counted from the top left.
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), QStringLiteral("1"),
             QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), path});
    p.waitForFinished(30000);
    const QImage page = QImage::fromData(p.readAllStandardOutput(), "PNG");
    return page.valid(x, y) ? page.pixelColor(x, y) : QColor();
}

QStringList FilesIn(const QString& dir) {
    // Hidden files are listed too, so a leftover temporary file with a leading dot shows up in a
    // comparison.
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    return names;
}

ImmutableGuard::ImmutableGuard(QString path) : path_(std::move(path)) {
    int rc = -1;
    Run(QStringLiteral("chattr"), {QStringLiteral("+i"), path_}, &rc);
    ok_ = rc == 0;
}

ImmutableGuard::~ImmutableGuard() {
    // Clears only an attribute this guard has set; left in place, it would keep the temporary
    // folder from being deleted.
    if (ok_)
        Run(QStringLiteral("chattr"), {QStringLiteral("-i"), path_});
}

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

int ThreadCount() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task"))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                .size());
}

} // namespace fixtures
