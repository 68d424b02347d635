#include "imaging/Jpeg2000Decoder.h"

#include "imaging/DecodeSupport.h"
#include "imaging/ImagingLog.h"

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

uint32_t Big32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

constexpr size_t kNoCodestream = static_cast<size_t>(-1);

// Where the codestream starts: the file itself, or the contents of a JP2
// file's codestream box.
size_t CodestreamStart(const std::vector<uint8_t>& bytes, bool jp2) {
    if (!jp2)
        return 0;
    size_t pos = 0;
    while (bytes.size() - pos >= 16) {
        uint64_t length = Big32(&bytes[pos]);
        size_t header = 8;
        if (length == 1) {
            length = uint64_t{Big32(&bytes[pos + 8])} << 32 | Big32(&bytes[pos + 12]);
            header = 16;
        }
        if (std::memcmp(&bytes[pos + 4], "jp2c", 4) == 0)
            return pos + header;
        if (length < header || length > bytes.size() - pos)
            return kNoCodestream;
        pos += static_cast<size_t>(length);
    }
    return kNoCodestream;
}

// Every tile has at least one tile-part, whose SOT and SOD markers take 14
// bytes, and OpenJPEG sets up coding parameters for each tile while it reads
// the main header: a tile count the data cannot hold is refused before that.
// A header this cannot read is left to OpenJPEG to refuse.
bool TilesFitData(const std::vector<uint8_t>& bytes, bool jp2) {
    const size_t start = CodestreamStart(bytes, jp2);
    if (start == kNoCodestream || bytes.size() - start < 40)
        return true;
    const uint8_t* siz = &bytes[start];
    if (Big32(siz) != 0xFF4FFF51u)
        return true;
    const uint64_t width = Big32(siz + 8), height = Big32(siz + 12);
    const uint64_t tileW = Big32(siz + 24), tileH = Big32(siz + 28);
    const uint64_t tileX0 = Big32(siz + 32), tileY0 = Big32(siz + 36);
    if (tileW == 0 || tileH == 0 || tileX0 >= width || tileY0 >= height)
        return true;
    const uint64_t tiles =
        ((width - tileX0 + tileW - 1) / tileW) * ((height - tileY0 + tileH - 1) / tileH);
    return tiles <= (bytes.size() - start) / 14;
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
// hold are refused before decoding.
bool LayersFitData(opj_codec_t* codec, const opj_image_t& image, size_t bytes) {
    opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
    if (!info)
        return false;
    unsigned long long fullComponents = 0;
    for (OPJ_UINT32 c = 0; c < image.numcomps; ++c)
        fullComponents += image.comps[c].dx == 1 && image.comps[c].dy == 1;
    const unsigned long long packets = static_cast<unsigned long long>(info->tw) * info->th *
                                       info->m_default_tile_info.numlayers * fullComponents;
    opj_destroy_cstr_info(&info);
    return packets <= bytes;
}

// What a decode at 1 / 2^reduce of the size holds: OpenJPEG's picture of
// 32-bit samples, its work buffers for one tile (about twice the tile's
// samples) and our 8-bit copy.
unsigned long long DecodeBytes(long long width, long long height, long long tileW, long long tileH,
                               int components, int reduce) {
    const auto scaled = [reduce](long long v) { return (v + (1LL << reduce) - 1) >> reduce; };
    const unsigned long long samples =
        static_cast<unsigned long long>(scaled(width)) * scaled(height) * components;
    const unsigned long long tileSamples = std::min<unsigned long long>(
        samples, static_cast<unsigned long long>(scaled(tileW)) * scaled(tileH) * components);
    return samples * 4 + tileSamples * 8 + samples;
}

// The smallest reduction whose decode fits in memory; -1 when even the
// smallest resolution the file holds does not.
int ResolutionReduction(opj_codec_t* codec, const opj_image_t& image, long long width,
                        long long height) {
    opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
    if (!info)
        return -1;
    const long long tileW = info->tdx, tileH = info->tdy;
    int resolutions = 1;
    if (info->m_default_tile_info.tccp_info)
        resolutions = static_cast<int>(info->m_default_tile_info.tccp_info[0].numresolutions);
    for (OPJ_UINT32 c = 1; info->m_default_tile_info.tccp_info && c < image.numcomps; ++c)
        resolutions = std::min(
            resolutions, static_cast<int>(info->m_default_tile_info.tccp_info[c].numresolutions));
    opj_destroy_cstr_info(&info);
    for (int reduce = 0; reduce < std::max(resolutions, 1); ++reduce)
        if (DecodeMemoryAcceptable(
                DecodeBytes(width, height, tileW, tileH, static_cast<int>(image.numcomps), reduce)))
            return reduce;
    return -1;
}

} // namespace

LoadStatus DecodeJpeg2000(const std::vector<uint8_t>& bytes, IOControl& io, Picture& out) {
    out = Picture{};
    const bool jp2 = bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 0;
    if (!TilesFitData(bytes, jp2))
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
    if (!LayersFitData(s.codec, *s.image, bytes.size()))
        return LoadStatus::Failed;
    const int reduce = ResolutionReduction(s.codec, *s.image, width, height);
    if (reduce < 0 || (reduce > 0 && !opj_set_decoded_resolution_factor(s.codec, reduce)))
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
