/*
 * Decodes JPEG data to Gray8 or RGB8 pixels through libjpeg, and inspects headers to tell whether
 * a file's bytes can be used unchanged. ReadJpegHeader joins ParseJpegHeader's findings with a
 * search for the end marker, begun where libjpeg stopped reading. DecodeJpegPixels owns the
 * objects RunDecode works on, so they outlive a jump out of libjpeg. Fatal errors return by
 * longjmp to the setjmp of the current ErrorManager, which has to be installed and armed before
 * libjpeg reads anything.
 */
#include "imaging/JpegDecoder.h"

#include "imaging/DecodeSupport.h"
#include "imaging/IccProfile.h"
#include "imaging/Orientation.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

namespace imaging::detail {

namespace {

// base must stay the first member: libjpeg hands back a jpeg_error_mgr pointer, and the callbacks
// cast it to ErrorManager to reach jump.
struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so this jumps back to the setjmp armed by the
// caller.
void ExitOnError(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Data that ends early is a damaged file and fails the load; other
// corrupt-data warnings (stray bytes between markers, common in camera
// files) are tolerated.
void OnMessage(j_common_ptr cinfo, int level) {
    const int code = cinfo->err->msg_code;
    // A negative level marks a warning; levels from zero up are trace messages and are ignored.
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER))
        longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
void IgnoreOutput(j_common_ptr) {}

void InstallErrorManager(jpeg_decompress_struct& cinfo, ErrorManager& err) {
    // jpeg_std_error fills in the whole handler table, so the replacements have to come after it.
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = ExitOnError;
    err.base.emit_message = OnMessage;
    err.base.output_message = IgnoreOutput;
}

bool IsCmyk(J_COLOR_SPACE space) {
    return space == JCS_CMYK || space == JCS_YCCK;
}

bool ColorSpaceMatches(int components, J_COLOR_SPACE space) {
    switch (components) {
    case 1:
        return space == JCS_GRAYSCALE;
    case 3:
        return space == JCS_YCbCr || space == JCS_RGB;
    case 4:
        return IsCmyk(space);
    default:
        return false;
    }
}

// The frame marker (SOF0..SOF15) that starts the picture; 0 when none comes
// before the first scan. libjpeg does not say which one it saw.
int FindFrameMarker(const uint8_t* data, size_t size) {
    size_t pos = 2; // after SOI
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF)
            return 0;
        const int marker = data[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        // C4, C8 and CC lie within the range but start no frame: they are Huffman tables, a
        // reserved code and arithmetic conditioning.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
            return marker;
        if (marker == 0xDA || marker == 0xD9)
            return 0;
        // The length counts its own two bytes but not the marker: FF E0 00 10 at position 2 gives
        // 16, so the next marker is expected at 20.
        const size_t length = (static_cast<size_t>(data[pos + 2]) << 8) | data[pos + 3];
        pos += 2 + length;
    }
    return 0;
}

constexpr int kBaseline = 0xC0;
constexpr int kProgressiveHuffman = 0xC2;

void FillHeader(const jpeg_decompress_struct& cinfo, int frameMarker, JpegHeader& header) {
    header.width = static_cast<int>(cinfo.image_width);
    header.height = static_cast<int>(cinfo.image_height);
    header.components = cinfo.num_components;
    header.adobeInverted = cinfo.num_components == 4 && cinfo.saw_Adobe_marker;
    // Only 8-bit, Huffman-coded baseline or progressive data qualifies; an extended sequential
    // frame (C1) does not, even at 8 bits.
    header.passthrough = cinfo.data_precision == 8 && !cinfo.arith_code &&
                         (frameMarker == kBaseline || frameMarker == kProgressiveHuffman) &&
                         ColorSpaceMatches(cinfo.num_components, cinfo.jpeg_color_space);
}

} // namespace

bool ParseJpegHeader(const uint8_t* data, size_t size, JpegHeader& header, size_t& scanStart) {
    header = JpegHeader{};
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    InstallErrorManager(cinfo, err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    FillHeader(cinfo, FindFrameMarker(data, size), header);
    header.orientation = JpegExifOrientation(data, size);
    // jpeg_read_header stops after the first scan's header, so the bytes it has not consumed begin
    // with that scan's compressed data.
    scanStart = size - cinfo.src->bytes_in_buffer;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

long long FindEndMarker(const uint8_t* data, size_t size, size_t from) {
    // Searching backwards finds the last end marker even when other bytes follow it. Both bytes
    // must lie at or after from: size 10 and from 4 test the pairs 8-9 down to 4-5.
    for (size_t i = size; i-- > from + 1;)
        if (data[i - 1] == 0xFF && data[i] == 0xD9)
            return static_cast<long long>(i - 1);
    return -1;
}

bool ReadJpegHeader(const uint8_t* data, size_t size, JpegHeader& header) {
    size_t scanStart = 0;
    if (!ParseJpegHeader(data, size, header, scanStart))
        return false;
    if (header.passthrough && FindEndMarker(data, size, scanStart) < 0)
        header.passthrough = false;
    return SizeAcceptable(header.width, header.height);
}

namespace {

// Runs the libjpeg decode; everything that must survive a longjmp lives in
// the caller. Returns 0 on success, 1 on failure, 2 when aborted.
int RunDecode(jpeg_decompress_struct& cinfo, ErrorManager& err, const uint8_t* data, size_t size,
              IOControl& io, Picture& out, std::vector<uint8_t>& cmykRow) {
    if (setjmp(err.jump))
        return 1;
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    // Checked before jpeg_start_decompress, which allocates working memory according to the
    // picture's size.
    if (!SizeAcceptable(cinfo.image_width, cinfo.image_height))
        return 1;
    const bool cmyk = IsCmyk(cinfo.jpeg_color_space);
    const bool inverted = cmyk && cinfo.saw_Adobe_marker;
    const bool gray = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    // libjpeg converts YCCK to CMYK but not to RGB, so four-colour rows pass through cmykRow and
    // CmykToRgb; other rows are written straight into the picture.
    cinfo.out_color_space = cmyk ? JCS_CMYK : gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    if (!AllocatePicture(out, width, height, gray ? PixelFormat::Gray8 : PixelFormat::RGB8))
        return 1;
    if (cmyk)
        cmykRow.resize(static_cast<size_t>(width) * 4);
    RowProgress progress(io, height);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        const int y = static_cast<int>(cinfo.output_scanline);
        uint8_t* dest = out.pixels.data() + out.Stride() * static_cast<size_t>(y);
        JSAMPROW row = cmyk ? cmykRow.data() : dest;
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (cmyk)
            CmykToRgb(cmykRow.data(), dest, width, inverted);
        if (!progress.Done(y))
            return 2;
    }
    jpeg_finish_decompress(&cinfo);
    progress.Finish();
    return 0;
}

} // namespace

LoadStatus DecodeJpegPixels(const uint8_t* data, size_t size, IOControl& io, Picture& out) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    InstallErrorManager(cinfo, err);
    std::vector<uint8_t> cmykRow;
    Picture decoded;
    const int result = RunDecode(cinfo, err, data, size, io, decoded, cmykRow);
    // RunDecode leaves cinfo alive on success, failure and abort alike, so it is destroyed here
    // for all three.
    jpeg_destroy_decompress(&cinfo);
    if (result != 0)
        return LoadStatus::Failed;
    decoded.orientation = JpegExifOrientation(data, size);
    decoded.icc = JpegIccProfile(data, size);
    // Assigned last, so a failed or aborted decode leaves the caller's picture untouched.
    out = std::move(decoded);
    return LoadStatus::Ok;
}

} // namespace imaging::detail
