#include "imaging/MagickDecoder.h"

#include "imaging/DecodeSupport.h"
#include "imaging/ImagingLog.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <Magick++.h>
#include <cctype>
#include <cstring>
#include <mutex>

namespace imaging::detail {

namespace {

using namespace MagickLib;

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

thread_local IOControl* t_io = nullptr;
thread_local int t_lastPercent = 0;

MagickPassFail Monitor(const char*, const magick_int64_t quantum, const magick_uint64_t span,
                       ExceptionInfo*) {
    if (!t_io)
        return MagickPass;
    // Some coders run several passes, each from 0 to 100; the caller sees one rise.
    if (span > 0) {
        const int percent = static_cast<int>(std::min<magick_uint64_t>(99, quantum * 100 / span));
        if (percent > t_lastPercent) {
            t_lastPercent = percent;
            t_io->Progress(percent);
        }
    }
    return t_io->Aborted() ? MagickFail : MagickPass;
}

// We hand GraphicsMagick data in memory only: the files it may touch are its
// own temporary copies of that data, never a path named inside a picture.
MagickPassFail ConfirmAccess(const ConfirmAccessMode mode, const char* path, ExceptionInfo*) {
    if (mode != FileReadConfirmAccessMode && mode != FileWriteConfirmAccessMode)
        return MagickFail;
    const QString file = QDir::cleanPath(QString::fromLocal8Bit(path ? path : ""));
    const QString temp = QDir::cleanPath(QDir::tempPath()) + "/gm";
    return file.startsWith(temp) && !file.contains("..") ? MagickPass : MagickFail;
}

// GraphicsMagick would print its messages on the terminal.
void LogMagickMessage(const ExceptionType, const char* reason, const char* description) {
    qCDebug(lcImaging) << "GraphicsMagick:" << (reason ? reason : "")
                       << (description ? description : "");
}

void InitializeOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The program's own signal handling stays as it is.
        ExceptionInfo exception;
        GetExceptionInfo(&exception);
        InitializeMagickEx(nullptr, MAGICK_OPT_NO_SIGNAL_HANDER, &exception);
        DestroyExceptionInfo(&exception);
        SetMagickResourceLimit(PixelsResource, kMaxPixels);
        SetMagickResourceLimit(WidthResource, kMaxPixels);
        SetMagickResourceLimit(HeightResource, kMaxPixels);
        // Room for one picture of the largest size in GraphicsMagick's own
        // 16-bit pixels, and no spilling of pixel caches to disk.
        SetMagickResourceLimit(MemoryResource, kMaxPixels * 8 + (256LL << 20));
        SetMagickResourceLimit(MapResource, kMaxPixels * 8 + (256LL << 20));
        SetMagickResourceLimit(DiskResource, 0);
        SetMonitorHandler(Monitor);
        SetErrorHandler(LogMagickMessage);
        SetWarningHandler(LogMagickMessage);
        MagickSetConfirmAccessHandler(ConfirmAccess);
    });
}

struct IoScope {
    explicit IoScope(IOControl& io) {
        t_io = &io;
        t_lastPercent = 0;
    }
    ~IoScope() { t_io = nullptr; }
    IoScope(const IoScope&) = delete;
    IoScope& operator=(const IoScope&) = delete;
};

// Reads the first picture with exactly the coder named: "CODER:" as the
// file name makes GraphicsMagick skip its own guess from the content.
bool ReadImage(const std::vector<uint8_t>& bytes, const QString& coder, Magick::Image& image) {
    ImageInfo* info = CloneImageInfo(nullptr);
    const QByteArray name = coder.toLatin1() + ":";
    std::snprintf(info->filename, sizeof info->filename, "%s", name.constData());
    std::snprintf(info->magick, sizeof info->magick, "%s", coder.toLatin1().constData());
    info->subimage = 0;
    info->subrange = 1;
    ExceptionInfo exception;
    GetExceptionInfo(&exception);
    Image* read = BlobToImage(info, bytes.data(), bytes.size(), &exception);
    if (exception.severity != UndefinedException)
        qCDebug(lcImaging) << "GraphicsMagick:" << (exception.reason ? exception.reason : "")
                           << (exception.description ? exception.description : "");
    const bool failed = exception.severity >= ErrorException;
    DestroyExceptionInfo(&exception);
    DestroyImageInfo(info);
    if (!read)
        return false;
    image = Magick::Image(read); // takes ownership
    return !failed && image.isValid();
}

bool IsGray(const Magick::Image& image) {
    const Magick::ImageType type = image.type();
    return type == Magick::BilevelType || type == Magick::GrayscaleType ||
           type == Magick::GrayscaleMatteType;
}

} // namespace

LoadStatus DecodeWithMagick(const std::vector<uint8_t>& bytes, const QString& ext, IOControl& io,
                            Picture& out) {
    out = Picture{};
    InitializeOnce();
    IoScope scope(io);
    io.Progress(0);
    QString chosen = CoderFromContent(bytes);
    if (chosen.isEmpty())
        chosen = LooksLikeSvg(bytes) ? "SVG" : CoderForExtension(ext);
    if (chosen.isEmpty()) // no format we know: GraphicsMagick does not guess
        return LoadStatus::Failed;
    Magick::Image image;
    if (!ReadImage(bytes, chosen, image) || io.Aborted())
        return LoadStatus::Failed;
    const QString coder = QString::fromStdString(image.magick()).toUpper();
    const bool svg = coder == "MVG" && LooksLikeSvg(bytes);
    if (!AllowedCoders().contains(coder) && !svg) {
        qCDebug(lcImaging) << "GraphicsMagick coder not accepted:" << coder;
        return LoadStatus::Failed;
    }
    const long long width = image.columns(), height = image.rows();
    if (!SizeAcceptable(width, height))
        return LoadStatus::Failed;
    try {
        const bool alpha = image.matte();
        const bool gray = IsGray(image);
        const PixelFormat format = gray ? (alpha ? PixelFormat::GrayA8 : PixelFormat::Gray8)
                                        : (alpha ? PixelFormat::RGBA8 : PixelFormat::RGB8);
        if (!AllocatePicture(out, static_cast<int>(width), static_cast<int>(height), format))
            return LoadStatus::Failed;
        // GraphicsMagick's "A" is opacity-inverted already: 255 means opaque.
        const char* map = gray ? (alpha ? "IA" : "I") : (alpha ? "RGBA" : "RGB");
        image.write(0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), map,
                    Magick::CharPixel, out.pixels.data());
    } catch (const std::exception& e) {
        qCDebug(lcImaging) << "GraphicsMagick:" << e.what();
        out = Picture{};
        return LoadStatus::Failed;
    }
    io.Progress(100);
    if (io.Aborted()) {
        out = Picture{};
        return LoadStatus::Failed;
    }
    DropOpaqueAlpha(out);
    if (image.depth() == 1 || coder == "PBM" || coder == "WBMP" || coder == "XBM")
        ReduceToBilevelIfPossible(out);
    return LoadStatus::Ok;
}

} // namespace imaging::detail
