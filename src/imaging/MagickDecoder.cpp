#include "imaging/MagickDecoder.h"

#include "imaging/DecodeSupport.h"
#include "imaging/ImagingLog.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <Magick++.h>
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

thread_local IOControl* t_io = nullptr;

MagickPassFail Monitor(const char*, const magick_int64_t quantum, const magick_uint64_t span,
                       ExceptionInfo*) {
    if (!t_io)
        return MagickPass;
    if (span > 0)
        t_io->Progress(static_cast<int>(std::min<magick_uint64_t>(100, quantum * 100 / span)));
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

void InitializeOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        SetMagickResourceLimit(PixelsResource, kMaxPixels);
        SetMagickResourceLimit(WidthResource, kMaxPixels);
        SetMagickResourceLimit(HeightResource, kMaxPixels);
        // Room for one picture of the largest size in GraphicsMagick's own
        // 16-bit pixels, and no spilling of pixel caches to disk.
        SetMagickResourceLimit(MemoryResource, kMaxPixels * 8 + (256LL << 20));
        SetMagickResourceLimit(MapResource, kMaxPixels * 8 + (256LL << 20));
        SetMagickResourceLimit(DiskResource, 0);
        SetMonitorHandler(Monitor);
        MagickSetConfirmAccessHandler(ConfirmAccess);
    });
}

struct IoScope {
    explicit IoScope(IOControl& io) { t_io = &io; }
    ~IoScope() { t_io = nullptr; }
    IoScope(const IoScope&) = delete;
    IoScope& operator=(const IoScope&) = delete;
};

bool ReadImage(const std::vector<uint8_t>& bytes, const QString& coder, Magick::Image& image) {
    Magick::Blob blob(bytes.data(), bytes.size());
    image.quiet(true); // warnings about odd but readable data are not failures
    image.subImage(0);
    image.subRange(1);
    try {
        if (coder.isEmpty())
            image.read(blob);
        else
            image.read(blob, Magick::Geometry(), coder.toStdString());
    } catch (const Magick::Warning& w) {
        qCDebug(lcImaging) << "GraphicsMagick:" << w.what();
    } catch (const std::exception& e) {
        qCDebug(lcImaging) << "GraphicsMagick:" << e.what();
        return false;
    }
    return image.isValid();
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
    Magick::Image image;
    if (!ReadImage(bytes, CoderForExtension(ext), image) || io.Aborted())
        return LoadStatus::Failed;
    const QString coder = QString::fromStdString(image.magick()).toUpper();
    if (!AllowedCoders().contains(coder)) {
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
