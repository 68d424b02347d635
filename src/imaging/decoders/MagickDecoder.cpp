#include "imaging/decoders/MagickDecoder.h"

#include "imaging/DecodeSupport.h"
#include "imaging/ImagingLog.h"
#include "imaging/decoders/MagickPluginAbi.h"
#include "imaging/decoders/PluginLibrary.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <cctype>
#include <cstring>

namespace imaging::detail {

namespace {

// The coders we let GraphicsMagick use. Others (MVG, MSL, TEXT, URL, ...)
// can draw files or addresses into the picture and are never accepted.
const QSet<QString>& AllowedCoders() {
    static const QSet<QString> coders = {
        "BMP",  "BMP2", "BMP3", "DIB", "ICO", "CUR", "PCX", "DCX",  "DCM", "TGA", "ICB",
        "VDA",  "VST",  "PNM",  "PBM", "PGM", "PPM", "PAM", "WBMP", "XBM", "XPM", "SVG",
        "SVGZ", "SGI",  "SUN",  "RAS", "PSD", "WMF", "FAX", "G3",   "PIX", "CALS"};
    return coders;
}

// Format names for extensions whose data carries no signature.
QString CoderForExtension(const QString& ext) {
    static const QHash<QString, QString> map = {
        {".bmp", "BMP"}, {".dib", "BMP"},   {".rle", "BMP"},   {".ico", "ICO"}, {".cur", "CUR"},
        {".pcx", "PCX"}, {".dcx", "DCX"},   {".dcm", "DCM"},   {".dic", "DCM"}, {".dicom", "DCM"},
        {".v2", "DCM"},  {".tga", "TGA"},   {".targa", "TGA"}, {".vda", "TGA"}, {".icb", "TGA"},
        {".vst", "TGA"}, {".wmf", "WMF"},   {".fax", "FAX"},   {".g3n", "FAX"}, {".g3f", "FAX"},
        {".pix", "PIX"}, {".wbmp", "WBMP"}, {".psd", "PSD"},   {".pxm", "PNM"}, {".ppm", "PNM"},
        {".pgm", "PNM"}, {".pbm", "PNM"},   {".xbm", "XBM"},   {".xpm", "XPM"}, {".svg", "SVG"},
        {".sgi", "SGI"}, {".rgb", "SGI"},   {".ras", "SUN"},   {".sun", "SUN"}};
    return map.value(ext);
}

bool HasAt(const std::vector<uint8_t>& b, size_t at, const char* magic, size_t n) {
    return b.size() >= at + n && std::memcmp(b.data() + at, magic, n) == 0;
}

// Formats with a signature of their own, recognised here so that
// GraphicsMagick is only ever asked for a coder we chose.
QString CoderFromContent(const std::vector<uint8_t>& b) {
    if (HasAt(b, 0, "BM", 2))
        return "BMP";
    if (b.size() >= 3 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7' && std::isspace(b[2]))
        return "PNM";
    if (HasAt(b, 0, "/* XPM */", 9))
        return "XPM";
    if (HasAt(b, 0, "#define", 7))
        return "XBM";
    if (HasAt(b, 0, "\x01\xDA", 2))
        return "SGI";
    if (HasAt(b, 0, "\x59\xA6\x6A\x95", 4))
        return "SUN";
    if (HasAt(b, 0, "8BPS", 4))
        return "PSD";
    if (HasAt(b, 0, "\xB1\x68\xDE\x3A", 4))
        return "DCX";
    if (HasAt(b, 128, "DICM", 4))
        return "DCM";
    if (HasAt(b, 0, "\xD7\xCD\xC6\x9A", 4))
        return "WMF";
    return {};
}

// GraphicsMagick draws SVG through its MVG drawing coder, so a drawing
// result is accepted only for data that is an SVG document.
bool LooksLikeSvg(const std::vector<uint8_t>& bytes) {
    const size_t n = std::min<size_t>(bytes.size(), 4096);
    const QByteArray head(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(n));
    return head.contains("<svg") || head.contains("<SVG");
}

// The coder for the data, "" when it is no format we accept.
QString ChooseCoder(const std::vector<uint8_t>& bytes, const QString& ext) {
    QString chosen = CoderFromContent(bytes);
    if (chosen.isEmpty())
        chosen = LooksLikeSvg(bytes) ? "SVG" : CoderForExtension(ext);
    return chosen;
}

// The plug-in is opened the first time a picture needs it and kept for the
// whole run; a run that meets none of its formats never maps GraphicsMagick.
struct MagickPluginApi {
    decltype(&magick_abi_version) abiVersion = nullptr;
    decltype(&magick_read) read = nullptr;
    decltype(&magick_export) exportPixels = nullptr;
    decltype(&magick_close) close = nullptr;
};

const MagickPluginApi* OpenPlugin() {
    static const MagickPluginApi* api = []() -> const MagickPluginApi* {
        // GraphicsMagick's own font map names font files Debian no longer
        // ships, so text (SVG <text>) could not be drawn; the map beside the
        // program names installed ones. Set before GraphicsMagick starts.
        if (qEnvironmentVariableIsEmpty("MAGICK_CONFIGURE_PATH"))
            qputenv(
                "MAGICK_CONFIGURE_PATH",
                QFile::encodeName(QDir(ProgramFolder()).filePath(QStringLiteral("data/magick"))));
        void* handle = OpenPluginLibrary(QStringLiteral("libmagickdecoder.so"));
        if (!handle)
            return nullptr;
        static MagickPluginApi loaded;
        const bool complete =
            ResolvePluginSymbol(handle, "magick_abi_version", loaded.abiVersion) &&
            ResolvePluginSymbol(handle, "magick_read", loaded.read) &&
            ResolvePluginSymbol(handle, "magick_export", loaded.exportPixels) &&
            ResolvePluginSymbol(handle, "magick_close", loaded.close) &&
            loaded.abiVersion() == MAGICKDECODER_ABI_VERSION;
        if (!complete) {
            ClosePluginLibrary(handle);
            return nullptr;
        }
        return &loaded;
    }();
    return api;
}

struct ProgressForward {
    IOControl& io;
    int lastPercent = 0;
};

int ForwardProgress(void* context, int percent) {
    auto* forward = static_cast<ProgressForward*>(context);
    if (percent > forward->lastPercent) {
        forward->lastPercent = percent;
        forward->io.Progress(percent);
    }
    return forward->io.Aborted() ? 1 : 0;
}

// A picture read by the plug-in, released on every way out.
class MagickImage {
public:
    MagickImage(const MagickPluginApi& api, void* handle) : api_(api), handle_(handle) {}
    ~MagickImage() { api_.close(handle_); }
    MagickImage(const MagickImage&) = delete;
    MagickImage& operator=(const MagickImage&) = delete;
    bool Export(const char* map, uint8_t* dest) const {
        return api_.exportPixels(handle_, map, dest) == 1;
    }

private:
    const MagickPluginApi& api_;
    void* handle_;
};

} // namespace

bool MagickPluginReady() {
    return OpenPlugin() != nullptr;
}

bool MagickMayRead(const std::vector<uint8_t>& head, const QString& ext) {
    return !ChooseCoder(head, ext).isEmpty();
}

namespace {
// GraphicsMagick holds a picture in 16-bit RGBA (8 bytes a pixel) next to our
// copy of it and the plug-in's 256 MB of room: its own pixel limit keeps that
// within the decode limit, so a header claiming more is refused before the
// pixels are allocated (or an SVG rendered onto them).
constexpr long long kMaxMagickPixels =
    static_cast<long long>((kMaxDecodeBytes - (256ULL << 20)) / (8 + 4));
} // namespace

LoadStatus DecodeWithMagick(const std::vector<uint8_t>& bytes, const QString& ext, IOControl& io,
                            Picture& out) {
    out = Picture{};
    io.Progress(0);
    const QString chosen = ChooseCoder(bytes, ext);
    if (chosen.isEmpty()) // no format we know: GraphicsMagick does not guess
        return LoadStatus::Failed;
    const MagickPluginApi* api = OpenPlugin();
    if (!api)
        return LoadStatus::Failed;
    ProgressForward forward{io};
    MagickPictureInfo info{};
    void* handle = api->read(bytes.data(), bytes.size(), chosen.toLatin1().constData(),
                             kMaxMagickPixels, ForwardProgress, &forward, &info);
    if (!handle)
        return LoadStatus::Failed;
    const MagickImage image(*api, handle);
    if (io.Aborted())
        return LoadStatus::Failed;
    const QString coder = QString::fromLatin1(info.coder);
    const bool svg = coder == "MVG" && LooksLikeSvg(bytes);
    if (!AllowedCoders().contains(coder) && !svg) {
        qCDebug(lcImaging) << "GraphicsMagick coder not accepted:" << coder;
        return LoadStatus::Failed;
    }
    const bool alpha = info.alpha != 0;
    const bool gray = info.gray != 0;
    const PixelFormat format = gray ? (alpha ? PixelFormat::GrayA8 : PixelFormat::Gray8)
                                    : (alpha ? PixelFormat::RGBA8 : PixelFormat::RGB8);
    if (!AllocatePicture(out, info.width, info.height, format))
        return LoadStatus::Failed;
    const char* map = gray ? (alpha ? "IA" : "I") : (alpha ? "RGBA" : "RGB");
    if (!image.Export(map, out.pixels.data())) {
        out = Picture{};
        return LoadStatus::Failed;
    }
    io.Progress(100);
    if (io.Aborted()) {
        out = Picture{};
        return LoadStatus::Failed;
    }
    DropOpaqueAlpha(out);
    if (info.depth == 1 || coder == "PBM" || coder == "WBMP" || coder == "XBM")
        ReduceToBilevelIfPossible(out);
    return LoadStatus::Ok;
}

} // namespace imaging::detail
