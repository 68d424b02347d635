// The fallback decoder on GraphicsMagick's C interface. Every entry point
// catches everything: nothing may unwind across the C interface.

#include "imaging/decoders/MagickPluginAbi.h"

#include <QDir>
#include <QLoggingCategory>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <magick/api.h>
#include <mutex>

#define MAGICK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The imaging layer's category, so one logging rule covers both.
Q_LOGGING_CATEGORY(lcMagick, "lumora.imaging", QtWarningMsg)

struct Progress {
    MagickProgressFn callback = nullptr;
    void* context = nullptr;
    int lastPercent = 0;
};

thread_local Progress* t_progress = nullptr;

MagickPassFail Monitor(const char*, const magick_int64_t quantum, const magick_uint64_t span,
                       ExceptionInfo*) {
    Progress* p = t_progress;
    if (!p || !p->callback)
        return MagickPass;
    // Some coders run several passes, each from 0 to 100; the caller sees one rise.
    int percent = p->lastPercent;
    if (span > 0)
        percent = static_cast<int>(std::min<magick_uint64_t>(99, quantum * 100 / span));
    if (percent > p->lastPercent)
        p->lastPercent = percent;
    return p->callback(p->context, p->lastPercent) != 0 ? MagickFail : MagickPass;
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
void LogMessage(const ExceptionType, const char* reason, const char* description) {
    qCDebug(lcMagick) << "GraphicsMagick:" << (reason ? reason : "")
                      << (description ? description : "");
}

void InitializeOnce(long long maxPixels) {
    static std::once_flag once;
    std::call_once(once, [maxPixels] {
        // The program's own signal handling stays as it is.
        ExceptionInfo exception;
        GetExceptionInfo(&exception);
        InitializeMagickEx(nullptr, MAGICK_OPT_NO_SIGNAL_HANDER, &exception);
        DestroyExceptionInfo(&exception);
        SetMagickResourceLimit(PixelsResource, maxPixels);
        SetMagickResourceLimit(WidthResource, maxPixels);
        SetMagickResourceLimit(HeightResource, maxPixels);
        // Room for one picture of the largest size in GraphicsMagick's own
        // 16-bit pixels, and no spilling of pixel caches to disk.
        SetMagickResourceLimit(MemoryResource, maxPixels * 8 + (256LL << 20));
        SetMagickResourceLimit(MapResource, maxPixels * 8 + (256LL << 20));
        SetMagickResourceLimit(DiskResource, 0);
        SetMonitorHandler(Monitor);
        SetErrorHandler(LogMessage);
        SetWarningHandler(LogMessage);
        MagickSetConfirmAccessHandler(ConfirmAccess);
    });
}

void LogException(const ExceptionInfo& exception) {
    if (exception.severity != UndefinedException)
        qCDebug(lcMagick) << "GraphicsMagick:" << (exception.reason ? exception.reason : "")
                          << (exception.description ? exception.description : "");
}

bool IsGray(Image* image) {
    ExceptionInfo exception;
    GetExceptionInfo(&exception);
    const ImageType type = GetImageType(image, &exception);
    DestroyExceptionInfo(&exception);
    return type == BilevelType || type == GrayscaleType || type == GrayscaleMatteType;
}

// "CODER:" as the file name makes GraphicsMagick skip its own guess from the content.
Image* ReadFirstImage(const unsigned char* data, size_t size, const char* coder) {
    ImageInfo* info = CloneImageInfo(nullptr);
    std::snprintf(info->filename, sizeof info->filename, "%s:", coder);
    std::snprintf(info->magick, sizeof info->magick, "%s", coder);
    info->subimage = 0;
    info->subrange = 1;
    ExceptionInfo exception;
    GetExceptionInfo(&exception);
    Image* image = BlobToImage(info, data, size, &exception);
    LogException(exception);
    const bool failed = exception.severity >= ErrorException;
    DestroyExceptionInfo(&exception);
    DestroyImageInfo(info);
    if (image && (failed || image->columns == 0 || image->rows == 0)) {
        DestroyImageList(image);
        image = nullptr;
    }
    return image;
}

void FillInfo(Image* image, MagickPictureInfo* info) {
    std::memset(info, 0, sizeof *info);
    info->width = static_cast<int>(std::min<unsigned long>(image->columns, 0x7FFFFFFF));
    info->height = static_cast<int>(std::min<unsigned long>(image->rows, 0x7FFFFFFF));
    info->alpha = image->matte ? 1 : 0;
    info->gray = IsGray(image) ? 1 : 0;
    info->depth = static_cast<int>(image->depth);
    // Coder names are short; a longer one is cut and then matches none we accept.
    for (size_t i = 0; i + 1 < sizeof info->coder && image->magick[i]; ++i)
        info->coder[i] =
            static_cast<char>(std::toupper(static_cast<unsigned char>(image->magick[i])));
}

} // namespace

MAGICK_EXPORT int magick_abi_version(void) {
    return MAGICKDECODER_ABI_VERSION;
}

MAGICK_EXPORT void* magick_read(const unsigned char* data, size_t size, const char* coder,
                                long long maxPixels, MagickProgressFn progress, void* context,
                                MagickPictureInfo* info) {
    if (!data || size == 0 || !coder || !*coder || !info || maxPixels <= 0)
        return nullptr;
    try {
        InitializeOnce(maxPixels);
        Progress scope{progress, context, 0};
        t_progress = &scope;
        Image* image = ReadFirstImage(data, size, coder);
        t_progress = nullptr;
        if (image)
            FillInfo(image, info);
        return image;
    } catch (...) {
        t_progress = nullptr;
        return nullptr;
    }
}

MAGICK_EXPORT int magick_export(void* handle, const char* map, unsigned char* dest) {
    if (!handle || !map || !dest)
        return 0;
    try {
        auto* image = static_cast<Image*>(handle);
        ExceptionInfo exception;
        GetExceptionInfo(&exception);
        const MagickPassFail ok = DispatchImage(image, 0, 0, image->columns, image->rows, map,
                                                CharPixel, dest, &exception);
        LogException(exception);
        DestroyExceptionInfo(&exception);
        return ok == MagickPass ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

MAGICK_EXPORT void magick_close(void* handle) {
    if (handle)
        DestroyImageList(static_cast<Image*>(handle));
}
