#include "imaging/decoders/FormatSniffer.h"

#include <QFileInfo>

#include <cstring>

namespace imaging::detail {

namespace {

bool StartsWith(const std::vector<uint8_t>& head, const char* magic, size_t length,
                size_t offset = 0) {
    return head.size() >= offset + length && std::memcmp(head.data() + offset, magic, length) == 0;
}

// An ISO media file (HEIF, AVIF) whose brands say it holds pictures
// libheif reads: the major brand or one of the compatible brands that fit in
// the head.
bool IsHeifFile(const std::vector<uint8_t>& head) {
    if (!StartsWith(head, "ftyp", 4, 4))
        return false;
    static const char* const kBrands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm",
                                          "hevs", "mif1", "mif2", "msf1", "avif", "avis"};
    for (size_t at = 8; at + 4 <= head.size(); at += 4) {
        if (at == 12) // the minor version
            continue;
        for (const char* brand : kBrands)
            if (StartsWith(head, brand, 4, at))
                return true;
    }
    return false;
}

} // namespace

Codec SniffCodec(const std::vector<uint8_t>& head) {
    if (StartsWith(head, "\xFF\xD8\xFF", 3))
        return Codec::Jpeg;
    if (StartsWith(head, "\x89PNG\r\n\x1A\n", 8))
        return Codec::Png;
    if (StartsWith(head, "GIF87a", 6) || StartsWith(head, "GIF89a", 6))
        return Codec::Gif;
    // Classic TIFF (42) and BigTIFF (43), both byte orders.
    if (StartsWith(head, "II*\0", 4) || StartsWith(head, "MM\0*", 4) ||
        StartsWith(head, "II+\0", 4) || StartsWith(head, "MM\0+", 4))
        return Codec::Tiff;
    if (StartsWith(head, "RIFF", 4) && StartsWith(head, "WEBP", 4, 8))
        return Codec::WebP;
    if (StartsWith(head, "\0\0\0\x0CjP  \r\n\x87\n", 12) || StartsWith(head, "\xFF\x4F\xFF\x51", 4))
        return Codec::Jpeg2000;
    if (IsHeifFile(head))
        return Codec::Heif;
    // JPEG XL: a bare code stream or the container's signature box.
    if (StartsWith(head, "\xFF\x0A", 2) || StartsWith(head, "\0\0\0\x0CJXL \r\n\x87\n", 12))
        return Codec::Jxl;
    if (StartsWith(head, "8BPS", 4))
        return Codec::Psd;
    return Codec::Unknown;
}

QString ExtensionOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix;
}

const QStringList& BuiltInExtensions() {
    static const QStringList list = {
        ".tif", ".tiff", ".fax", ".g3n", ".g3f", ".xif", ".gif", ".jpg", ".jpeg", ".jpe", ".jif",
        ".pcx", ".bmp", ".dib", ".rle", ".ico", ".cur", ".png", ".dcm", ".dic", ".dicom", ".v2",
        ".wmf", ".emf", ".tga", ".targa", ".vda", ".icb", ".vst", ".pix", ".pxm", ".ppm", ".pgm",
        ".pbm", ".wbmp", ".jp2", ".j2k", ".jpc", ".j2c", ".dcx", ".psd", ".iev", ".lyr", ".all",
        ".wdp", ".hdp", ".heic", ".heif", ".hif", ".avif", ".jxl",
        // Read by content or by the fallback decoder, so folder scans and
        // drops take them too.
        ".webp", ".svg", ".xbm", ".xpm", ".sgi", ".sun", ".ras"};
    return list;
}

bool IsTiffExtension(const QString& ext) {
    return ext == ".tif" || ext == ".tiff" || ext == ".xif";
}

} // namespace imaging::detail
