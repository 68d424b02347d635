#include "imaging/decoders/JpegDecoder.h"

#include "imaging/BigEndian.h"
#include "imaging/DecodeSupport.h"
#include "imaging/IccProfile.h"
#include "imaging/Orientation.h"
#include "imaging/decoders/JpegMarkerWalk.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

namespace imaging::detail {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void ExitOnError(j_common_ptr cinfo) {
    // A progressive picture too large to hold as coefficients beside its
    // pixels is no damaged file: it needs more memory than a decode may take.
    const int code = cinfo->err->msg_code;
    if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE)
        NoteOutOfMemory();
    longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Data that ends early is a damaged file and fails the load; other
// corrupt-data warnings (stray bytes between markers, common in camera
// files) are tolerated.
void OnMessage(j_common_ptr cinfo, int level) {
    const int code = cinfo->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER))
        longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
void IgnoreOutput(j_common_ptr) {}

void InstallErrorManager(jpeg_decompress_struct& cinfo, ErrorManager& err) {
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
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
            return marker;
        if (marker == 0xDA || marker == 0xD9)
            return 0;
        const size_t length = BigEndian16(data + pos + 2);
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
    scanStart = size - cinfo.src->bytes_in_buffer;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool ReadJpegHeader(const uint8_t* data, size_t size, JpegHeader& header) {
    size_t scanStart = 0;
    if (!ParseJpegHeader(data, size, header, scanStart))
        return false;
    // The same walk as a file's load, so both decide alike.
    const JpegWalk walk = WalkJpegMarkers(data, size);
    if (walk.tooManyScans)
        return false;
    if (header.passthrough && !PassesWalk(walk))
        header.passthrough = false;
    return SizeAcceptable(header.width, header.height);
}

namespace {

enum DecodeEnd { kDecoded = 0, kFailed, kAborted, kTooManyScans };

// libjpeg reads every scan of a progressive file inside jpeg_start_decompress;
// its progress hook is where a long read is stopped.
struct Monitor {
    jpeg_progress_mgr base;
    IOControl* io;
    ErrorManager* err;
};

void OnProgress(j_common_ptr cinfo) {
    auto* monitor = reinterpret_cast<Monitor*>(cinfo->progress);
    // While the scans are read no row is done yet; the front end still
    // hears from the load, and may stop it.
    if (!cinfo->is_decompressor || reinterpret_cast<j_decompress_ptr>(cinfo)->output_scanline == 0)
        monitor->io->Progress(0);
    if (monitor->io->Aborted())
        longjmp(monitor->err->jump, kAborted);
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans)
        longjmp(monitor->err->jump, kTooManyScans);
}

// Runs the libjpeg decode; everything that must survive a longjmp lives in
// the caller. Returns a DecodeEnd.
int RunDecode(jpeg_decompress_struct& cinfo, ErrorManager& err, Monitor& monitor,
              const uint8_t* data, size_t size, IOControl& io, Picture& out,
              std::vector<uint8_t>& rows) {
    if (const int end = setjmp(err.jump))
        return end;
    jpeg_create_decompress(&cinfo);
    monitor.base.progress_monitor = OnProgress;
    monitor.io = &io;
    monitor.err = &err;
    cinfo.progress = &monitor.base;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    if (!SizeAcceptable(cinfo.image_width, cinfo.image_height))
        return kFailed;
    const bool cmyk = IsCmyk(cinfo.jpeg_color_space);
    const bool inverted = cmyk && cinfo.saw_Adobe_marker;
    const bool gray = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    cinfo.out_color_space = cmyk ? JCS_CMYK : gray ? JCS_GRAYSCALE : JCS_RGB;
    // A progressive file is held whole as coefficients while its scans are
    // read; beyond what is left of the limit next to the picture, libjpeg
    // asks for a backing store it does not have, and the decode fails.
    const unsigned long long picture =
        static_cast<unsigned long long>(cinfo.image_width) * cinfo.image_height * (gray ? 1 : 3);
    cinfo.mem->max_memory_to_use = static_cast<long>(kMaxDecodeBytes - picture);
    jpeg_start_decompress(&cinfo);
    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    // Rows are appended as they come, so a header that claims more than its
    // data holds costs no memory for the rows that never come.
    if (!ReservePicture(out, width, height, gray ? PixelFormat::Gray8 : PixelFormat::RGB8))
        return kFailed;
    rows.resize(static_cast<size_t>(width) * (cmyk ? 4 + 3 : 3));
    RowProgress progress(io, height);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        JSAMPROW row = rows.data();
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            return kFailed;
        if (cmyk) {
            uint8_t* rgb = rows.data() + static_cast<size_t>(width) * 4;
            CmykToRgb(rows.data(), rgb, width, inverted);
            AppendRow(out, rgb);
        } else {
            AppendRow(out, rows.data());
        }
        if (!progress.Done(y))
            return kAborted;
    }
    jpeg_finish_decompress(&cinfo);
    progress.Finish();
    return kDecoded;
}

} // namespace

LoadStatus DecodeJpegPixels(const uint8_t* data, size_t size, IOControl& io, Picture& out) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    InstallErrorManager(cinfo, err);
    Monitor monitor{};
    std::vector<uint8_t> rows;
    Picture decoded;
    const int result = RunDecode(cinfo, err, monitor, data, size, io, decoded, rows);
    jpeg_destroy_decompress(&cinfo);
    if (result == kTooManyScans)
        return LoadStatus::TooManyScans;
    if (result != kDecoded)
        return LoadStatus::Failed;
    decoded.orientation = JpegExifOrientation(data, size);
    decoded.icc = JpegIccProfile(data, size);
    out = std::move(decoded);
    return LoadStatus::Ok;
}

} // namespace imaging::detail
