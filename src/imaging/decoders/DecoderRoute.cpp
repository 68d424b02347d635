#include "imaging/decoders/DecoderRoute.h"

#include "imaging/DecodeSupport.h"
#include "imaging/decoders/ChildDecode.h"
#include "imaging/decoders/CodecPlugins.h"
#include "imaging/decoders/FormatSniffer.h"
#include "imaging/decoders/GifFrameCache.h"
#include "imaging/decoders/JpegDecoder.h"
#include "imaging/decoders/JpegSource.h"
#include "imaging/decoders/MagickDecoder.h"
#include "imaging/decoders/PngDecoder.h"
#include "imaging/decoders/PsdDecoder.h"
#include "imaging/decoders/RawPlugin.h"
#include "imaging/decoders/RecordedResolution.h"
#include "imaging/decoders/TiffDecoder.h"

namespace imaging::detail {

namespace {

// The fallback decoder's formats include drawings (SVG) whose cost has no
// bound in their size; no real picture of them takes this long.
constexpr ChildLimits kFallbackLimits{20, 30};

// A decode run in a child, for a library that cannot be stopped (safely)
// inside a call: Cancel ends the child at once.
LoadStatus DecodeBytesInChild(LoadStatus (*decode)(const std::vector<uint8_t>&, IOControl&,
                                                   Picture&),
                              const std::vector<uint8_t>& bytes, IOControl& io, Picture& out) {
    return DecodeInChild(
        [&](IOControl& child, Picture& picture) { return decode(bytes, child, picture); }, {}, io,
        out);
}

// A family in a plug-in of its own, opened here before any child so that the
// children find it ready. Decodes that may run long between the points where
// they can stop run in a child.
LoadStatus DecodeWithPlugin(CodecFamily family, const std::vector<uint8_t>& bytes, IOControl& io,
                            Picture& out) {
    const CodecPluginApi* plugin = CodecPluginFor(family);
    if (!plugin)
        return LoadStatus::Failed;
    if (plugin->mayRunLongWithoutStop && !plugin->mayRunLongWithoutStop(bytes))
        return plugin->decode(bytes, io, out);
    return DecodeBytesInChild(plugin->decode, bytes, io, out);
}

// Many camera RAW files are TIFF inside; a TIFF named as a TIFF is taken as
// one without asking the plug-in, which also keeps ordinary scans fast.
bool MayBeCameraRaw(Codec codec, const QString& ext) {
    // No built-in extension is a RAW one: a JPEG, PNG, ... with any of them,
    // or a TIFF named as one, needs no plug-in to say so, and a run of them
    // never loads it.
    if (codec == Codec::Tiff ? IsTiffExtension(ext)
                             : codec != Codec::Unknown && BuiltInExtensions().contains(ext))
        return false;
    if (!RawPluginInstalled())
        return false;
    if (IsRawExtension(ext))
        return true;
    if (codec == Codec::Tiff)
        return !IsTiffExtension(ext);
    // Headerless RAW layouts are recognised by file size alone, so a file of a
    // known non-RAW type is never offered to the plug-in.
    return codec == Codec::Unknown && !BuiltInExtensions().contains(ext);
}

Route RouteOf(Codec codec) {
    switch (codec) {
    case Codec::Jpeg:
        return Route::Jpeg;
    case Codec::Png:
        return Route::Png;
    case Codec::Gif:
        return Route::Gif;
    case Codec::Tiff:
        return Route::Tiff;
    case Codec::WebP:
        return Route::WebP;
    case Codec::Jpeg2000:
        return Route::Jpeg2000;
    case Codec::Heif:
        return Route::Heif;
    case Codec::Jxl:
        return Route::Jxl;
    case Codec::Psd:
        return Route::Psd;
    case Codec::Unknown:
        break;
    }
    return Route::Magick;
}

LoadStatus LoadFromMemory(Route route, const QString& path, int index, IOControl& io,
                          Picture& out) {
    if (route == Route::Png) {
        if (index != 0)
            return LoadStatus::Failed;
        // Read without clearing first: PNG files are large and read often.
        FileBytes bytes;
        const LoadStatus read = ReadFileBytes(path, bytes);
        if (read != LoadStatus::Ok)
            return read;
        const Resolution resolution = HeadResolution(bytes.data(), bytes.size());
        const LoadStatus decoded = DecodePng(bytes, io, out);
        out.dpiX = resolution.x;
        out.dpiY = resolution.y;
        return decoded;
    }
    if (index != 0) // the other formats give one picture
        return LoadStatus::Failed;
    if (route == Route::Magick) {
        std::vector<uint8_t> head;
        if (!ReadFileHead(path, kMagickHeadBytes, head))
            return LoadStatus::OpenFailed;
        if (!MagickMayRead(head, ExtensionOf(path)))
            return LoadStatus::Failed;
    }
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    const LoadStatus read = ReadFileBytes(path, *bytes);
    if (read != LoadStatus::Ok)
        return read;
    switch (route) {
    case Route::Psd:
        return DecodePsd(*bytes, io, out);
    case Route::WebP: // a large picture can decode in one call
        return DecodeWithPlugin(CodecFamily::Webp, *bytes, io, out);
    case Route::Jpeg2000: // openjpeg cannot be stopped inside a tile
        return DecodeWithPlugin(CodecFamily::Jpeg2000, *bytes, io, out);
    case Route::Heif: // libheif cannot be stopped inside a decode either
        return DecodeWithPlugin(CodecFamily::Heif, *bytes, io, out);
    case Route::Jxl: // nor can libjxl, safely
        return DecodeWithPlugin(CodecFamily::Jxl, *bytes, io, out);
    default: {
        // Opened here, before any child: the child then finds it ready.
        if (!MagickPluginReady())
            return LoadStatus::Failed;
        const QString ext = ExtensionOf(path);
        return DecodeInChild(
            [&bytes, &ext](IOControl& child, Picture& picture) {
                return DecodeWithMagick(*bytes, ext, child, picture);
            },
            kFallbackLimits, io, out);
    }
    }
}

} // namespace

bool ChooseRoute(const QString& path, Route& route) {
    std::vector<uint8_t> head;
    if (!ReadFileHead(path, kSniffBytes, head))
        return false;
    const Codec codec = SniffCodec(head);
    if (MayBeCameraRaw(codec, ExtensionOf(path)) && RawIdentify(path))
        route = Route::CameraRaw;
    else
        route = RouteOf(codec);
    return true;
}

LoadStatus LoadAlongRoute(Route route, const QString& path, int index, const RawOptions& raw,
                          IOControl& io, Picture& out) {
    out = Picture{};
    if (index < 0)
        return LoadStatus::Failed;
    switch (route) {
    case Route::Tiff:
        return DecodeTiff(path, index, io, out);
    case Route::Gif: // frames read in turn continue from the one before
        return LoadGifFrame(path, index, io, out);
    case Route::CameraRaw: // LibRaw asks about stopping only between its stages
        if (index != 0)
            return LoadStatus::Failed;
        return DecodeInChild([&](IOControl& child,
                                 Picture& picture) { return DecodeRaw(path, raw, child, picture); },
                             {}, io, out);
    case Route::Jpeg: // held open, not read whole: see LoadJpegFile
        return index == 0 ? LoadJpegFile(path, io, out) : LoadStatus::Failed;
    default:
        return LoadFromMemory(route, path, index, io, out);
    }
}

} // namespace imaging::detail
