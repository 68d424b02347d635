/*
 * Lets libtiff read a QFile through a set of callbacks and collects what it reports. The
 * constructor opens the file and hands libtiff the callbacks together with this object, so
 * messages land in its counters and in the log. SetPage must succeed before tags or pixels are
 * read, unless the first page was asked for at opening. The tag helpers then work on whichever
 * page is current.
 */
#include "imaging/decoders/TiffFile.h"

#include "imaging/IccProfile.h"
#include "imaging/ImagingLog.h"
#include "imaging/Orientation.h"
#include "imaging/decoders/TiffPages.h"
#include "util/Platform.h"

#include <cstdarg>
#include <cstdio>

namespace imaging::detail {

namespace {

// No single libtiff buffer may exceed this; large uncompressed single-strip
// files are read in chopped strips and stay below it.
constexpr tmsize_t kMaxTiffAlloc = 1LL << 30;

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t size) {
    return static_cast<tmsize_t>(static_cast<QFile*>(h)->read(static_cast<char*>(buf), size));
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
    return 0;
}
// Whence other than SEEK_CUR and SEEK_END counts from the start. The offset type is unsigned, so
// the cast to a signed number is what lets a backward seek work; a target before the start gives
// all ones, libtiff's sign of failure.
toff_t SeekProc(thandle_t h, toff_t off, int whence) {
    auto* file = static_cast<QFile*>(h);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = file->pos();
    else if (whence == SEEK_END)
        base = file->size();
    const qint64 target = base + static_cast<qint64>(off);
    if (target < 0 || !file->seek(target))
        return static_cast<toff_t>(-1);
    return static_cast<toff_t>(target);
}
// The QFile is a member of TiffFile and closes itself after the destructor has run TIFFClose, so
// there is nothing to close here.
int CloseProc(thandle_t) {
    return 0;
}
toff_t SizeProc(thandle_t h) {
    return static_cast<toff_t>(static_cast<QFile*>(h)->size());
}
// 0 means the file cannot be mapped, and libtiff reads through ReadProc.
int MapProc(thandle_t, void**, toff_t*) {
    return 0;
}
void UnmapProc(thandle_t, void*, toff_t) {}

void LogMessage(const char* module, const char* fmt, va_list ap) {
    char text[512];
    vsnprintf(text, sizeof text, fmt, ap);
    qCDebug(lcImaging) << "libtiff" << (module ? module : "") << text;
}

} // namespace

TiffFile::TiffFile(const QString& path, bool readFirstPage) : path_(path) {
    if (!platform::OpenForReading(file_, path))
        return;
    // Set before libtiff looks at the content, so a file that opens but is no TIFF has Opened()
    // true and get() null.
    opened_ = true;
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, OnError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, OnWarning, this);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, kMaxTiffAlloc);
    // In the mode, m turns memory mapping off and h stops libtiff from reading the first
    // directory.
    tif_ = TIFFClientOpenExt("tiff", readFirstPage ? "rm" : "rmh", &file_, ReadProc, WriteProc,
                             SeekProc, CloseProc, SizeProc, MapProc, UnmapProc, opts);
    TIFFOpenOptionsFree(opts);
}

TiffFile::~TiffFile() {
    if (tif_)
        TIFFClose(tif_);
}

bool TiffFile::SetPage(int page) {
    if (!tif_ || page < 0)
        return false;
    // The index is looked up by path, not through the open handle; a page past its end is refused
    // before libtiff is asked.
    const auto pages = TiffPageOffsets(path_);
    return static_cast<size_t>(page) < pages->size() &&
           TIFFSetSubDirectory(tif_, (*pages)[static_cast<size_t>(page)]) == 1;
}

// Handled: libtiff prints nothing itself.
int TiffFile::OnError(TIFF*, void* self, const char* module, const char* fmt, va_list ap) {
    ++static_cast<TiffFile*>(self)->errors_;
    LogMessage(module, fmt, ap);
    return 1;
}

int TiffFile::OnWarning(TIFF*, void* self, const char* module, const char* fmt, va_list ap) {
    ++static_cast<TiffFile*>(self)->warnings_;
    LogMessage(module, fmt, ap);
    return 1;
}

uint16_t TiffField16(TIFF* tif, ttag_t tag) {
    uint16_t value = 0;
    TIFFGetFieldDefaulted(tif, tag, &value);
    return value;
}

void KeepTiffOrientationAndProfile(TIFF* tif, Picture& out) {
    out.orientation = ValidOrientation(TiffField16(tif, TIFFTAG_ORIENTATION));
    float x = 0, y = 0;
    const uint16_t unit = TiffField16(tif, TIFFTAG_RESOLUTIONUNIT);
    if ((unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER) &&
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y)) {
        // Picture holds dots per inch: 100 per centimetre becomes 254.
        const double factor = unit == RESUNIT_CENTIMETER ? 2.54 : 1;
        out.dpiX = x * factor;
        out.dpiY = y * factor;
    }
    uint32_t size = 0;
    const uint8_t* profile = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &size, &profile) && profile)
        out.icc = MakeIccProfile({profile, size});
}

} // namespace imaging::detail
