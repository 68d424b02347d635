/*
 * Brings decoded pictures into a form that tests can compare, and handles the files that the
 * decoders read. ToRgba widens each pixel format to RGBA through Expand, MergedOntoWhite removes
 * transparency, and two measures tell how far two images differ, with -1 for different sizes.
 * Temporary files share one folder that is made on first use and kept until the program ends, so
 * writing the same name again replaces the earlier file.
 */
#include "support/decode_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace decodetest {

using imaging::PixelFormat;

QString CorpusFile(const QString& set, const QString& name) {
    return QStringLiteral(LUMORA_TEST_DATA_DIR "/corpus/") + set + "/" + name;
}

namespace {

void Expand(const imaging::Picture& p, int x, const uint8_t* row, uint8_t* rgba) {
    switch (p.format) {
    case PixelFormat::Bilevel: {
        // The leftmost pixel is the highest bit, and a set bit is white. For x = 10 this reads
        // byte 1 with the mask 0x20.
        const uint8_t v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        rgba[0] = rgba[1] = rgba[2] = v;
        rgba[3] = 255;
        break;
    }
    case PixelFormat::Gray8:
        rgba[0] = rgba[1] = rgba[2] = row[x];
        rgba[3] = 255;
        break;
    case PixelFormat::GrayA8:
        rgba[0] = rgba[1] = rgba[2] = row[2 * x];
        rgba[3] = row[2 * x + 1];
        break;
    case PixelFormat::RGB8:
        std::copy(row + 3 * x, row + 3 * x + 3, rgba);
        rgba[3] = 255;
        break;
    case PixelFormat::RGBA8:
        std::copy(row + 4 * x, row + 4 * x + 4, rgba);
        break;
    }
}

QTemporaryDir& TempDir() {
    static QTemporaryDir dir;
    return dir;
}

} // namespace

QImage ToRgba(const imaging::Picture& picture) {
    QImage image(picture.width, picture.height, QImage::Format_RGBA8888);
    for (int y = 0; y < picture.height; ++y) {
        // The two images may pad their rows differently, so each row start comes from its own
        // image: Stride here, scanLine for the copy.
        const uint8_t* row = picture.pixels.data() + picture.Stride() * y;
        uint8_t* out = image.scanLine(y);
        for (int x = 0; x < picture.width; ++x)
            Expand(picture, x, row, out + 4 * x);
    }
    return image;
}

QImage MergedOntoWhite(const QImage& image) {
    QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < rgba.height(); ++y) {
        uint8_t* p = rgba.scanLine(y);
        for (int x = 0; x < rgba.width(); ++x, p += 4) {
            const int a = p[3];
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>((p[c] * a + 255 * (255 - a) + 127) / 255);
            p[3] = 255;
        }
    }
    return rgba;
}

// Returns -1 for different sizes, which would pass a check that only sets an upper bound, so
// callers must rule it out. Two null images give 0.
int MaxChannelDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uint8_t* p = x.constScanLine(row);
        const uint8_t* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 4; ++i)
            worst = std::max(worst, std::abs(p[i] - q[i]));
    }
    return worst;
}

double MeanChannelDifference(const QImage& a, const QImage& b) {
    // A null image has no pixels, so the division at the end would be by zero.
    if (a.size() != b.size() || a.isNull())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888);
    double total = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uint8_t* p = x.constScanLine(row);
        const uint8_t* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 4; ++i)
            total += std::abs(p[i] - q[i]);
    }
    // Alpha counts as a channel: one pixel with a single channel off by 8 gives a mean of 2.
    return total / (double(x.width()) * x.height() * 4);
}

QString TempPath(const QString& name) {
    return TempDir().filePath(name);
}

// The path is returned even if the file could not be opened, so such a failure shows only when the
// file is read.
QString WriteTempFile(const QString& name, const std::vector<uint8_t>& bytes) {
    const QString path = TempPath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path;
}

// An unreadable file and an empty one both give an empty vector.
std::vector<uint8_t> ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return std::vector<uint8_t>(data.begin(), data.end());
}

// Each load gets a new IOControl and default RAW options, so no state passes from one load to the
// next.
imaging::LoadStatus Load(const QString& path, imaging::Picture& out, int index) {
    imaging::IOControl io;
    return imaging::LoadPicture(path, index, imaging::RawOptions{}, io, out);
}

} // namespace decodetest
