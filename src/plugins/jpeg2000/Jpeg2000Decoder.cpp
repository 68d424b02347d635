#include "plugins/jpeg2000/Jpeg2000Decoder.h"

#include "imaging/DecodeSupport.h"
#include "imaging/ImagingLog.h"
#include "plugins/jpeg2000/Jpeg2000Header.h"
#include "plugins/jpeg2000/Jpeg2000Packets.h"

#include <algorithm>
#include <cstring>
#include <openjpeg.h>

namespace imaging::detail {

namespace {

struct MemoryStream {
    const uint8_t* data;
    OPJ_UINT64 size;
    OPJ_UINT64 pos;
};

OPJ_SIZE_T ReadProc(void* buffer, OPJ_SIZE_T bytes, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (s->pos >= s->size)
        return static_cast<OPJ_SIZE_T>(-1);
    const OPJ_SIZE_T n = static_cast<OPJ_SIZE_T>(std::min<OPJ_UINT64>(bytes, s->size - s->pos));
    std::memcpy(buffer, s->data + s->pos, n);
    s->pos += n;
    return n;
}

OPJ_OFF_T SkipProc(OPJ_OFF_T bytes, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    const auto target = static_cast<OPJ_OFF_T>(s->pos) + bytes;
    if (target < 0 || static_cast<OPJ_UINT64>(target) > s->size)
        return -1;
    s->pos = static_cast<OPJ_UINT64>(target);
    return bytes;
}

OPJ_BOOL SeekProc(OPJ_OFF_T offset, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (offset < 0 || static_cast<OPJ_UINT64>(offset) > s->size)
        return OPJ_FALSE;
    s->pos = static_cast<OPJ_UINT64>(offset);
    return OPJ_TRUE;
}

void LogMessage(const char* text, void*) {
    qCDebug(lcImaging) << "openjpeg" << text;
}

// Codec, stream and image released together on every way out.
struct Session {
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;
    ~Session() {
        if (image)
            opj_image_destroy(image);
        if (stream)
            opj_stream_destroy(stream);
        if (codec)
            opj_destroy_codec(codec);
    }
};

uint8_t To8Bit(OPJ_INT32 value, const opj_image_comp_t& comp) {
    const int prec = std::clamp<int>(comp.prec, 1, 31);
    long long v = value;
    if (comp.sgnd)
        v += 1LL << (prec - 1);
    const long long max = (1LL << prec) - 1;
    v = std::clamp<long long>(v, 0, max);
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

// Samples one component at picture position (x, y), honouring subsampling.
OPJ_INT32 SampleAt(const opj_image_comp_t& comp, int x, int y) {
    const auto cx =
        std::min<OPJ_UINT32>(static_cast<OPJ_UINT32>(x) / std::max(comp.dx, 1u), comp.w - 1);
    const auto cy =
        std::min<OPJ_UINT32>(static_cast<OPJ_UINT32>(y) / std::max(comp.dy, 1u), comp.h - 1);
    return comp.data[static_cast<size_t>(cy) * comp.w + cx];
}

void YccToRgb(uint8_t* px) {
    const double y = px[0], cb = px[1] - 128.0, cr = px[2] - 128.0;
    const double rgb[3] = {y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb};
    for (int c = 0; c < 3; ++c)
        px[c] = static_cast<uint8_t>(std::clamp(rgb[c] + 0.5, 0.0, 255.0));
}

bool StorePixels(const opj_image_t& image, int width, int height, IOControl& io, Picture& out) {
    const int components = std::min<int>(static_cast<int>(image.numcomps), 4);
    for (int c = 0; c < components; ++c)
        if (!image.comps[c].data || image.comps[c].w == 0 || image.comps[c].h == 0)
            return false;
    if (!AllocatePicture(out, width, height, FormatForChannels(components)))
        return false;
    const bool ycc = image.color_space == OPJ_CLRSPC_SYCC && components >= 3;
    RowProgress progress(io, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = out.pixels.data() + out.Stride() * y;
        for (int x = 0; x < width; ++x) {
            uint8_t* px = row + static_cast<size_t>(x) * components;
            for (int c = 0; c < components; ++c)
                px[c] = To8Bit(SampleAt(image.comps[c], x, y), image.comps[c]);
            if (ycc)
                YccToRgb(px);
        }
        if (!progress.Done(y))
            return false;
    }
    progress.Finish();
    return true;
}

// Every packet takes at least a byte, and each layer of each tile has a packet
// for every full-size component; OpenJPEG walks every packet of every layer
// (a 378-byte file of 37,655 layers ran for minutes). Layers the data cannot
// hold, counted with the layers a tile-part header asks for, are refused
// before decoding.
bool LayersFitData(const Jpeg2000Layout& layout) {
    unsigned long long fullComponents = 0;
    for (const auto& c : layout.components)
        fullComponents += c.dx == 1 && c.dy == 1;
    return layout.layersOfAllTiles * fullComponents <= layout.codestreamBytes;
}

} // namespace

LoadStatus DecodeJpeg2000(const std::vector<uint8_t>& bytes, IOControl& io, Picture& out) {
    out = Picture{};
    const bool jp2 = bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 0;
    // The headers are read and the decode's memory estimated before OpenJPEG
    // sets up anything.
    Jpeg2000Layout layout;
    if (ReadJpeg2000Layout(bytes, jp2, layout) != Jpeg2000HeaderRead::Ok ||
        !SizeAcceptable(static_cast<long long>(layout.x1) - layout.x0,
                        static_cast<long long>(layout.y1) - layout.y0) ||
        layout.components.size() > 4 || !LayersFitData(layout))
        return LoadStatus::Failed;
    const int reduce = Jpeg2000Reduction(layout);
    if (reduce < 0) {
        NoteOutOfMemory();
        return LoadStatus::OutOfMemory;
    }
    // OpenJPEG makes a blank picture of packets that do not fit their data,
    // as when the size fields were changed; such a file is damaged.
    if (WalkJpeg2000Packets(bytes.data() + (bytes.size() - layout.codestreamBytes),
                            layout.codestreamBytes) == Jpeg2000Packets::Damaged)
        return LoadStatus::Failed;
    Session s;
    s.codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    if (!s.codec)
        return LoadStatus::Failed;
    opj_set_error_handler(s.codec, LogMessage, nullptr);
    opj_set_warning_handler(s.codec, LogMessage, nullptr);
    opj_set_info_handler(
        s.codec, [](const char*, void*) {}, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(s.codec, &params))
        return LoadStatus::Failed;
    MemoryStream memory{bytes.data(), bytes.size(), 0};
    s.stream = opj_stream_create(1 << 16, OPJ_TRUE);
    if (!s.stream)
        return LoadStatus::Failed;
    opj_stream_set_user_data(s.stream, &memory, nullptr);
    opj_stream_set_user_data_length(s.stream, memory.size);
    opj_stream_set_read_function(s.stream, ReadProc);
    opj_stream_set_skip_function(s.stream, SkipProc);
    opj_stream_set_seek_function(s.stream, SeekProc);
    io.Progress(0);
    if (!opj_read_header(s.stream, s.codec, &s.image) || !s.image)
        return LoadStatus::Failed;
    long long width = static_cast<long long>(s.image->x1) - s.image->x0;
    long long height = static_cast<long long>(s.image->y1) - s.image->y0;
    // The size and layout are refused before OpenJPEG decodes the tiles.
    if (!SizeAcceptable(width, height) || s.image->numcomps < 1 || s.image->numcomps > 4)
        return LoadStatus::Failed;
    if (reduce > 0 && !opj_set_decoded_resolution_factor(s.codec, reduce))
        return LoadStatus::Failed;
    // Data that ends before its tiles do is damage, not a picture.
    opj_decoder_set_strict_mode(s.codec, OPJ_TRUE);
    if (!opj_decode(s.codec, s.stream, s.image) || !opj_end_decompress(s.codec, s.stream))
        return LoadStatus::Failed;
    // Each step of reduction halves the size, rounding up.
    width = (width + (1LL << reduce) - 1) >> reduce;
    height = (height + (1LL << reduce) - 1) >> reduce;
    if (!SizeAcceptable(width, height))
        return LoadStatus::Failed;
    if (io.Aborted() ||
        !StorePixels(*s.image, static_cast<int>(width), static_cast<int>(height), io, out)) {
        out = Picture{};
        return LoadStatus::Failed;
    }
    DropOpaqueAlpha(out);
    return LoadStatus::Ok;
}

} // namespace imaging::detail
