/*
 * Encodes small pictures in memory and returns their bytes, using Qt, giflib, libwebp and
 * OpenJPEG, with TGA put together by hand. giflib and OpenJPEG write through callbacks that get
 * the target vector as user data. TestCard supplies a picture whose halves and bottom row differ,
 * so that a mirrored, flipped or channel-swapped result can be noticed. EveryFamily collects one
 * sample per format, with the TIFF read from the corpus, and Jpeg2000ClaimingSize alters the
 * header of an encoded picture.
 */
#include "support/decode_fixtures.h"

#include "support/decode_test_support.h"

#include <QBuffer>

#include <cstring>
#include <gif_lib.h>
#include <openjpeg-2.5/openjpeg.h>
#include <webp/encode.h>

namespace decodetest {

namespace {

// giflib takes a count other than the requested length as a write error, so the full length is
// returned.
int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

} // namespace

std::vector<uint8_t> MakeGif(const std::vector<GifFrame>& frames) {
    std::vector<uint8_t> bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, WriteToVector, &error);
    const GifColorType colors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(4, colors);
    // Must come before the screen descriptor, because that call writes the file header with the
    // version. The extensions below belong to the GIF89a format.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 4, 4, 8, 0, map);
    for (const GifFrame& f : frames) {
        // The fields are disposal, no wait for input, no delay and transparent index 3. The block
        // applies to the image that follows it, so it is written before the image descriptor.
        GraphicsControlBlock gcb{f.disposal, false, 0, 3};
        GifByteType ext[4];
        const size_t length = EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), ext);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, nullptr);
        std::vector<GifPixelType> row(static_cast<size_t>(f.width), f.fill);
        // The default of -1 fails the first test, so the row stays opaque. With width 4 and
        // transparentFrom 2, columns 2 and 3 become transparent.
        for (int x = f.transparentFrom; x >= 0 && x < f.width; ++x)
            row[static_cast<size_t>(x)] = 3;
        // All rows are the same, so the picture is right for interlaced frames too, where the
        // lines are stored in another order.
        for (int y = 0; y < f.height; ++y)
            EGifPutLine(gif, row.data(), f.width);
    }
    EGifCloseFile(gif, &error);
    // giflib keeps its own copy of the map for the screen, so this one is still ours to free.
    GifFreeMapObject(map);
    return bytes;
}

// The bottom row is tested first and wins over both halves. At 24 x 16, row 15 is green, and above
// it columns 0 to 11 are red and 12 to 23 blue. With an odd width the extra column is blue.
QImage TestCard(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y,
                                y == height - 1 ? QColor(0, 255, 0)
                                : x < width / 2 ? QColor(255, 0, 0)
                                                : QColor(0, 0, 255));
    return image;
}

// A buffer has no file name to take the format from, so it must be given. If Qt cannot write that
// format, the result is empty.
std::vector<uint8_t> EncodeWithQt(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return std::vector<uint8_t>(data.begin(), data.end());
}

std::vector<uint8_t> EncodeWebp(const QImage& image, bool withAlpha) {
    // Both formats store bytes in the order their names give, as libwebp expects. Rows may be
    // padded to four bytes (5 RGB pixels take 15 bytes but 16 in memory), so the calls pass
    // bytesPerLine and not width times channels.
    const QImage src =
        image.convertToFormat(withAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    uint8_t* output = nullptr;
    const size_t size = withAlpha
                            ? WebPEncodeLosslessRGBA(src.constBits(), src.width(), src.height(),
                                                     static_cast<int>(src.bytesPerLine()), &output)
                            : WebPEncodeLosslessRGB(src.constBits(), src.width(), src.height(),
                                                    static_cast<int>(src.bytesPerLine()), &output);
    std::vector<uint8_t> bytes(output, output + size);
    // libwebp allocated the output, so its own function frees it, after the bytes have been
    // copied.
    WebPFree(output);
    return bytes;
}

namespace {

// The position is kept apart from the vector's size because the encoder may go back and fill in
// fields it has already passed.
struct VectorStream {
    std::vector<uint8_t>* bytes;
    size_t pos = 0;
};

// Writes at the position, not at the end. With 100 bytes held and the position at 40, writing 8
// bytes replaces 40 to 47 and the size stays 100. The vector grows only when the write passes its
// end.
OPJ_SIZE_T StreamWrite(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* s = static_cast<VectorStream*>(user);
    if (s->bytes->size() < s->pos + n)
        s->bytes->resize(s->pos + n);
    std::memcpy(s->bytes->data() + s->pos, buffer, n);
    s->pos += n;
    return n;
}
// Skipping past the end fills the gap with zeros, so a later write finds the bytes before it in
// place.
OPJ_OFF_T StreamSkip(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<VectorStream*>(user);
    s->pos += static_cast<size_t>(n);
    if (s->bytes->size() < s->pos)
        s->bytes->resize(s->pos);
    return n;
}
// The offset counts from the start of the stream, so it replaces the position, where a skip adds
// to it.
OPJ_BOOL StreamSeek(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<VectorStream*>(user);
    s->pos = static_cast<size_t>(n);
    if (s->bytes->size() < s->pos)
        s->bytes->resize(s->pos);
    return OPJ_TRUE;
}

} // namespace

std::vector<uint8_t> EncodeJpeg2000(const QImage& image, bool jp2Box, int resolutions) {
    const QImage src = image.convertToFormat(QImage::Format_RGB888);
    opj_image_cmptparm_t parms[3];
    std::memset(parms, 0, sizeof parms);
    for (auto& p : parms) {
        // Steps of 1 mean that no component is subsampled. The fields not set here stay zero,
        // which makes the samples unsigned and starts them at the origin.
        p.dx = p.dy = 1;
        p.w = static_cast<OPJ_UINT32>(src.width());
        p.h = static_cast<OPJ_UINT32>(src.height());
        p.prec = 8;
    }
    opj_image_t* img = opj_image_create(3, parms, OPJ_CLRSPC_SRGB);
    // opj_image_create takes only the component sizes, so the image area has to be set separately.
    img->x1 = static_cast<OPJ_UINT32>(src.width());
    img->y1 = static_cast<OPJ_UINT32>(src.height());
    // OpenJPEG keeps one plane per component, while Qt stores the three channels side by side.
    // Reading by scan line steps over Qt's row padding.
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            for (int c = 0; c < 3; ++c)
                img->comps[c].data[y * src.width() + x] = src.constScanLine(y)[x * 3 + c];
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    params.tcp_rates[0] = 0; // lossless
    params.cp_disto_alloc = 1;
    // Each level after the first halves the picture: 3 levels take 24 x 16 to 12 x 8 and then 6 x
    // 4.
    params.numresolution = resolutions; // small pictures allow few levels
    opj_codec_t* codec = opj_create_compress(jp2Box ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_setup_encoder(codec, &params, img);
    std::vector<uint8_t> bytes;
    VectorStream state{&bytes};
    opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
    opj_stream_set_user_data(stream, &state, nullptr);
    opj_stream_set_write_function(stream, StreamWrite);
    opj_stream_set_skip_function(stream, StreamSkip);
    opj_stream_set_seek_function(stream, StreamSeek);
    // The three steps must run in this order, and the first failure stops the rest. The end step
    // must come before the stream is destroyed, as it completes the output. After a failure the
    // partial bytes are dropped and an empty vector is returned.
    const bool ok = opj_start_compress(codec, img, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(img);
    return ok ? bytes : std::vector<uint8_t>{};
}

std::vector<uint8_t> EncodeTga(const QImage& image) {
    const QImage src = image.convertToFormat(QImage::Format_RGB888);
    // The TGA header has 18 bytes, and fields not set below stay zero. Sizes are stored low byte
    // first: a width of 300 gives 44, then 1.
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 2; // uncompressed true colour
    bytes[12] = static_cast<uint8_t>(src.width() & 0xFF);
    bytes[13] = static_cast<uint8_t>(src.width() >> 8);
    bytes[14] = static_cast<uint8_t>(src.height() & 0xFF);
    bytes[15] = static_cast<uint8_t>(src.height() >> 8);
    bytes[16] = 24;
    bytes[17] = 0x20; // top row first
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const uint8_t* p = src.constScanLine(y) + x * 3;
            // TGA stores blue first, so the channels are swapped.
            bytes.insert(bytes.end(), {p[2], p[1], p[0]});
        }
    return bytes;
}

std::vector<Family> EveryFamily() {
    const QImage card = TestCard(24, 16);
    // The GIF is one red 4 x 4 frame and the TIFF a corpus picture; the others hold the card. ICO
    // and TGA are marked as not recognisable by content, so a test must give them their extension.
    return {
        {"jpeg", ".jpg", true, EncodeWithQt(card, "JPG")},
        {"png", ".png", true, EncodeWithQt(card, "PNG")},
        {"tiff", ".tif", true, ReadAll(CorpusFile("libtiff", "rgb-3c-8b.tiff"))},
        {"gif", ".gif", true, MakeGif({{0, 0, 4, 4, 1, 0}})},
        {"webp", ".webp", true, EncodeWebp(card, false)},
        {"jp2", ".jp2", true, EncodeJpeg2000(card, true)},
        {"j2k", ".j2k", true, EncodeJpeg2000(card, false)},
        {"bmp", ".bmp", true, EncodeWithQt(card, "BMP")},
        {"ppm", ".ppm", true, EncodeWithQt(card, "PPM")},
        {"ico", ".ico", false, EncodeWithQt(card, "ICO")},
        {"tga", ".tga", false, EncodeTga(card)},
    };
}

std::vector<uint8_t> Jpeg2000ClaimingSize(uint32_t width, uint32_t height) {
    // A bare codestream is needed: the boxes of a JP2 file would come first and move the offsets
    // used below.
    std::vector<uint8_t> bytes = EncodeJpeg2000(TestCard(24, 16), false);
    // SIZ follows SOC: Xsiz at 8, Ysiz at 12, XTsiz at 24, YTsiz at 28.
    const auto put = [&bytes](size_t at, uint32_t value) {
        // Writes the high byte first, as the format stores numbers: 70000 becomes 00 01 11 70. The
        // tile gets the same size as the picture, which keeps it to one tile.
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    };
    put(8, width);
    put(12, height);
    put(24, width);
    put(28, height);
    return bytes;
}

} // namespace decodetest
