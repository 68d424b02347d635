#include "imaging/decoders/PngSource.h"

#include "imaging/DecodeSupport.h"
#include "imaging/IccProfile.h"
#include "imaging/Orientation.h"

#include <cstring>
#include <libdeflate.h>

namespace imaging {
namespace {

constexpr uint32_t kMaxLength = 0x7FFFFFFFu;

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool IsType(const uint8_t* chunk, const char* type) {
    return std::memcmp(chunk + 4, type, 4) == 0;
}

bool DepthAllowed(int colorType, int depth) {
    switch (colorType) {
    case 0: // gray
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 2: // RGB
        return depth == 8 || depth == 16;
    case 3: // palette
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    default: // with alpha: decoded and merged onto white
        return false;
    }
}

// A zlib header FlateDecode reads: deflate, a window PNG allows, no preset
// dictionary, a valid check.
bool ZlibHeaderValid(const PngSource& source) {
    uint8_t head[2];
    size_t got = 0;
    for (const PngSource::Piece& piece : source.idat)
        for (size_t i = 0; i < piece.size && got < 2; ++i)
            head[got++] = source.file[piece.offset + i];
    if (got < 2)
        return false;
    const unsigned cmf = head[0];
    const unsigned flg = head[1];
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (flg & 0x20) == 0 && (cmf * 256 + flg) % 31 == 0;
}

} // namespace

size_t PngSource::DataSize() const {
    size_t size = 0;
    for (const Piece& piece : idat)
        size += piece.size;
    return size;
}

std::vector<uint8_t> PngSource::JoinedData() const {
    std::vector<uint8_t> joined;
    joined.reserve(DataSize());
    for (const Piece& piece : idat)
        joined.insert(joined.end(), file.begin() + piece.offset,
                      file.begin() + piece.offset + piece.size);
    return joined;
}

bool ReadPngSource(PngSource& source, int* width, int* height) {
    const std::span<const uint8_t> bytes(source.file.data(), source.file.size());
    if (bytes.size() < 8 || std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) != 0)
        return false;
    size_t pos = 8;
    bool header = false, ended = false, idatDone = false;
    int colorType = 0;
    uint32_t w = 0, h = 0;
    source.idat.clear();
    while (!ended) {
        if (bytes.size() - pos < 12)
            return false;
        const uint8_t* chunk = bytes.data() + pos;
        const uint32_t length = Be32(chunk);
        if (length > kMaxLength || length > bytes.size() - pos - 12)
            return false;
        // Every chunk is checked, ancillary ones too: a file damaged anywhere
        // is not trusted to be intact where it matters.
        if (libdeflate_crc32(0, chunk + 4, 4 + size_t(length)) != Be32(chunk + 8 + length))
            return false;
        const uint8_t* d = chunk + 8;
        if (!header) {
            if (!IsType(chunk, "IHDR") || length != 13)
                return false;
            w = Be32(d);
            h = Be32(d + 4);
            source.depth = d[8];
            colorType = d[9];
            // Deflate, filter method 0, not interlaced.
            if (d[10] != 0 || d[11] != 0 || d[12] != 0 || !DepthAllowed(colorType, source.depth))
                return false;
            header = true;
        } else if (IsType(chunk, "IDAT")) {
            if (idatDone)
                return false; // IDAT chunks must follow one another
            if (length > 0)
                source.idat.push_back({pos + 8, length});
        } else {
            if (!source.idat.empty())
                idatDone = true;
            if (IsType(chunk, "IEND"))
                ended = true;
            else if (IsType(chunk, "tRNS"))
                return false; // a colour key: decoded, as transparency is merged onto white
            else if (IsType(chunk, "PLTE")) {
                if (length == 0 || length % 3 != 0 || length > 256 * 3 ||
                    !source.paletteRgb.empty() || !source.idat.empty())
                    return false;
                source.paletteRgb.assign(d, d + length);
            } else if ((chunk[4] & 0x20) == 0) {
                return false; // an unknown critical chunk
            }
        }
        pos += 12 + size_t(length);
    }
    source.palette = colorType == 3;
    source.colors = colorType == 2 ? 3 : 1;
    if (source.palette &&
        (source.paletteRgb.empty() || source.paletteRgb.size() / 3 > (1u << source.depth)))
        return false;
    if (!source.palette)
        source.paletteRgb.clear(); // a suggested palette for true colour means nothing here
    if (!detail::SizeAcceptable(w, h) || !ZlibHeaderValid(source))
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool LoadPngSource(const QString& path, Picture& out) {
    std::vector<uint8_t> head;
    if (!detail::ReadFileHead(path, 8, head) || head.size() < 8 ||
        std::memcmp(head.data(), "\x89PNG\r\n\x1a\n", 8) != 0)
        return false;
    auto source = std::make_shared<PngSource>();
    if (detail::ReadFileBytes(path, source->file) != LoadStatus::Ok)
        return false;
    int width = 0, height = 0;
    if (!ReadPngSource(*source, &width, &height))
        return false;
    source->path = path;
    out = Picture{};
    out.width = width;
    out.height = height;
    // The form the pixels would take when decoded, for anyone who asks.
    out.format = source->colors == 3 || source->palette ? PixelFormat::RGB8
                 : source->depth == 1                   ? PixelFormat::Bilevel
                                                        : PixelFormat::Gray8;
    // The profile goes in beside the data, as for a decoded PNG.
    out.icc = detail::PngIccProfile(source->file);
    // Turned on the page, as a JPEG that goes in unchanged is.
    out.orientation =
        AutoOrient() ? detail::PngExifOrientation(source->file.data(), source->file.size()) : 1;
    out.png = std::move(source);
    return true;
}

} // namespace imaging
