// HEIC, AVIF and JPEG XL: files made at test time with Debian's encoders
// (heif-enc, avifenc, cjxl) decode to what the formats' own tools
// (heif-convert, avifdec, djxl) give, within a small tolerance; damaged,
// cut and oversized files fail without a crash.

#include "imaging/decoders/ImageIO.h"
#include "support/decode_fixtures.h"
#include "support/decode_test_support.h"
#include "support/pdf_reader.h"

#include <QFile>
#include <QPainter>

#include <cstring>

#include <gtest/gtest.h>

using namespace decodetest;
using imaging::LoadStatus;

namespace {

// A picture with gradients, edges and (when asked) a transparent corner and
// a half-transparent band, saved as 8- or 16-bit PNG.
QString SourcePng(bool alpha, bool deep) {
    QImage image(64, 48, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(x * 4, y * 5, 255 - x * 2, 255));
    QPainter painter(&image);
    painter.fillRect(8, 8, 20, 12, Qt::yellow);
    painter.fillRect(36, 24, 20, 16, Qt::darkGreen);
    painter.end();
    if (alpha) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                image.setPixelColor(x, y, QColor(0, 0, 0, 0));
        for (int y = 30; y < 40; ++y)
            for (int x = 0; x < 64; ++x) {
                QColor c = image.pixelColor(x, y);
                c.setAlpha(128);
                image.setPixelColor(x, y, c);
            }
    }
    if (deep)
        image = image.convertToFormat(alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
    const QString path = TempPath(QString("src-%1-%2.png").arg(alpha).arg(deep));
    image.save(path);
    return path;
}

struct Codec {
    const char* name;
    const char* ext;
    QStringList (*encode)(const QString& in, const QString& out, bool deep);
    QStringList (*decode)(const QString& in, const QString& out);
    const char* encoder;
    const char* decoder;
};

const Codec kCodecs[] = {
    {"heic", ".heic",
     [](const QString& in, const QString& out, bool) {
         return QStringList{"-q", "90", in, "-o", out};
     },
     [](const QString& in, const QString& out) {
         return QStringList{in, out};
     },
     "heif-enc", "heif-convert"},
    {"avif", ".avif",
     [](const QString& in, const QString& out, bool deep) {
         return QStringList{"-d", deep ? "10" : "8", "--min", "10", "--max", "10", in, out};
     },
     [](const QString& in, const QString& out) {
         return QStringList{in, out};
     },
     "avifenc", "avifdec"},
    {"jxl", ".jxl",
     [](const QString& in, const QString& out, bool) {
         return QStringList{in, out};
     },
     [](const QString& in, const QString& out) {
         return QStringList{in, out};
     },
     "cjxl", "djxl"},
};

QString Encode(const Codec& codec, bool alpha, bool deep) {
    const QString out = TempPath(QString("pic-%1-%2%3").arg(alpha).arg(deep).arg(codec.ext));
    QFile::remove(out);
    testpdf::RunTool(codec.encoder, codec.encode(SourcePng(alpha, deep), out, deep));
    return out;
}

// The format's own tool's reading, alpha merged onto white as ours is.
QImage ToolReading(const Codec& codec, const QString& file) {
    const QString out = TempPath(QString("tool-%1.png").arg(codec.name));
    QFile::remove(out);
    testpdf::RunTool(codec.decoder, codec.decode(file, out));
    return MergedOntoWhite(QImage(out));
}

} // namespace

TEST(HeifJxl, DecodesAsTheFormatsOwnToolsDo) {
    for (const Codec& codec : kCodecs)
        for (bool alpha : {false, true})
            for (bool deep : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << codec.name << " alpha " << alpha << " 16-bit source " << deep);
                // djxl 0.7 writes no file of 16-bit samples with alpha (and noise
                // when asked for 8 bits), so that one has no reference.
                if (codec.ext == QString(".jxl") && alpha && deep)
                    continue;
                const QString file = Encode(codec, alpha, deep);
                ASSERT_TRUE(QFile::exists(file));
                EXPECT_TRUE(imaging::HasImageReader(file));
                const QImage reference = ToolReading(codec, file);
                ASSERT_EQ(reference.size(), QSize(64, 48));
                imaging::Picture picture;
                ASSERT_EQ(Load(file, picture), LoadStatus::Ok);
                EXPECT_EQ(imaging::HasAlpha(picture.format), alpha);
                imaging::RemoveAlphaChannel(picture);
                const QImage ours = ToRgba(picture);
                EXPECT_LE(MaxChannelDifference(ours, reference), 4);
                EXPECT_LT(MeanChannelDifference(ours, reference), 1.0);
                // The list's thumbnail agrees with the load.
                LoadStatus thumbStatus = LoadStatus::Failed;
                EXPECT_EQ(imaging::LoadThumbnail(file, 32, 32, &thumbStatus).size(), QSize(32, 24));
                EXPECT_EQ(thumbStatus, LoadStatus::Ok);
            }
}

namespace {

// A bare JPEG XL code stream whose size header claims `side` x `side`, with
// default metadata and nothing after it.
std::vector<uint8_t> JxlClaiming(uint32_t side) {
    std::vector<uint8_t> out = {0xFF, 0x0A};
    // The header is 69 bits, more than one integer holds: packed bit by bit,
    // least significant first.
    int count = 0;
    auto put = [&](uint64_t value, int n) {
        for (int i = 0; i < n; ++i, ++count) {
            if (count % 8 == 0)
                out.push_back(0);
            out.back() |= static_cast<uint8_t>(((value >> i) & 1) << (count % 8));
        }
    };
    put(0, 1); // not a multiple of 8
    put(3, 2); // 30-bit height
    put(side - 1, 30);
    put(0, 3); // no aspect ratio: the width follows
    put(3, 2);
    put(side - 1, 30);
    put(1, 1); // default image metadata
    return out;
}

} // namespace

// Damaged files are failures, never crashes; a header claiming a huge size is
// refused before the pixels are allocated.
TEST(HeifJxl, DamagedCutAndHugeFilesFail) {
    for (const Codec& codec : kCodecs) {
        SCOPED_TRACE(codec.name);
        const auto bytes = ReadAll(Encode(codec, true, false));
        ASSERT_GT(bytes.size(), 64u);
        std::vector<std::pair<QString, std::vector<uint8_t>>> bad;
        bad.emplace_back("empty", std::vector<uint8_t>{});
        bad.emplace_back("head only", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 24));
        bad.emplace_back("cut",
                         std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
        auto scrambled = bytes;
        for (size_t i = scrambled.size() / 3; i < scrambled.size(); i += 3)
            scrambled[i] ^= 0x5A;
        bad.emplace_back("scrambled", scrambled);
        if (codec.ext == QString(".jxl")) {
            bad.emplace_back("huge", JxlClaiming(1u << 20));
        } else {
            // The image's spatial extent box claims 100000 x 100000.
            auto huge = bytes;
            for (size_t i = 0; i + 16 < huge.size(); ++i)
                if (std::memcmp(huge.data() + i, "ispe", 4) == 0)
                    for (int side : {8, 12}) {
                        huge[i + side] = 0x00, huge[i + side + 1] = 0x01;
                        huge[i + side + 2] = 0x86, huge[i + side + 3] = 0xA0;
                    }
            bad.emplace_back("huge", huge);
        }
        for (const auto& [name, data] : bad) {
            SCOPED_TRACE(name.toStdString());
            const QString path = WriteTempFile("bad-" + name + codec.ext, data);
            imaging::Picture picture;
            LoadStatus status = Load(path, picture);
            // A scrambled file may still decode to something; it must not crash.
            if (name != "scrambled") {
                EXPECT_EQ(status, LoadStatus::Failed);
                EXPECT_TRUE(picture.IsEmpty());
            }
            imaging::LoadThumbnail(path, 32, 32, &status);
        }
    }
}
