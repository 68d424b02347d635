#include "imaging/decoders/PngSource.h"

#include "imaging/BigEndian.h"
#include "imaging/DecodeSupport.h"
#include "imaging/IccProfile.h"
#include "imaging/Orientation.h"
#include "imaging/PixelRows.h"
#include "imaging/PngChunks.h"
#include "imaging/decoders/PngInflate.h"
#include "imaging/decoders/RecordedResolution.h"

#include <algorithm>
#include <cstring>

namespace imaging {
namespace {

constexpr uint32_t kMaxLength = 0x7FFFFFFFu;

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

// Whether palette indices of one unfiltered row all name a PLTE entry.
bool IndicesInPalette(const uint8_t* row, uint32_t width, int depth, unsigned entries) {
    if (depth == 8)
        return std::all_of(row, row + width, [entries](uint8_t i) { return i < entries; });
    const int perByte = 8 / depth;
    const unsigned mask = (1u << depth) - 1;
    for (uint32_t x = 0; x < width; ++x) {
        const int shift = 8 - depth * (1 + static_cast<int>(x % perByte));
        if (((row[x / perByte] >> shift) & mask) >= entries)
            return false;
    }
    return true;
}

// What a reader of the PDF will inflate: exactly the picture's rows, each
// with a filter PNG defines, ending with a valid checksum; for a palette,
// every index within it. A decoder would refuse the rest, so it decides.
bool ImageDataSound(const PngSource& source, uint32_t width, uint32_t height) {
    const size_t rowBytes = (size_t(width) * source.colors * source.depth + 7) / 8;
    const size_t bpp = std::max<size_t>(1, size_t(source.colors) * source.depth / 8);
    const unsigned entries = static_cast<unsigned>(source.paletteRgb.size() / 3);
    const bool checkIndices = source.palette && entries < (1u << source.depth);
    std::vector<uint8_t> rows;
    uint8_t *prev = nullptr, *row = nullptr;
    if (checkIndices) {
        rows.assign(rowBytes * 2, 0);
        prev = rows.data();
        row = rows.data() + rowBytes;
    }
    std::vector<detail::PngDataPiece> pieces;
    pieces.reserve(source.idat.size());
    for (const PngSource::Piece& piece : source.idat)
        pieces.push_back({source.file.data() + piece.offset, piece.size});
    return detail::InflatePngRows(
        pieces, rowBytes, static_cast<int>(height), [&](const uint8_t* band, int count) {
            for (int y = 0; y < count; ++y) {
                const uint8_t* filtered = band + (rowBytes + 1) * size_t(y);
                if (filtered[0] > 4)
                    return false;
                if (checkIndices) {
                    detail::UnfilterPngRow(filtered[0], filtered + 1, row, prev, rowBytes, bpp);
                    if (!IndicesInPalette(row, width, source.depth, entries))
                        return false;
                    std::swap(prev, row);
                }
            }
            return true;
        });
}

// Moves the IDAT chunks' data together over the chunk fields between them,
// so the stream is inflated where it lies and written in one piece: no
// joined copy of it is made, and the file is not read again.
void JoinInPlace(PngSource& source) {
    if (source.idat.size() < 2)
        return;
    uint8_t* const bytes = source.file.data();
    const size_t start = source.idat.front().offset;
    size_t end = start;
    for (const PngSource::Piece& piece : source.idat) {
        if (piece.offset != end)
            std::memmove(bytes + end, bytes + piece.offset, piece.size);
        end += piece.size;
    }
    source.idat.assign(1, {start, end - start});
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
    if (!HasPngSignature(bytes))
        return false;
    PngChunks chunks(bytes);
    PngChunk chunk;
    bool header = false, ended = false, idatDone = false;
    int colorType = 0;
    uint32_t w = 0, h = 0;
    source.idat.clear();
    while (!ended) {
        // Every chunk is checked, ancillary ones too: a file damaged anywhere
        // is not trusted to be intact where it matters.
        if (!chunks.Next(chunk) || chunk.length > kMaxLength || !chunk.Intact())
            return false;
        const uint32_t length = chunk.length;
        const uint8_t* d = chunk.data;
        if (!header) {
            if (!chunk.Is("IHDR") || length != 13)
                return false;
            w = BigEndian32(d);
            h = BigEndian32(d + 4);
            source.depth = d[8];
            colorType = d[9];
            // Deflate, filter method 0, not interlaced.
            if (d[10] != 0 || d[11] != 0 || d[12] != 0 || !DepthAllowed(colorType, source.depth))
                return false;
            header = true;
        } else if (chunk.Is("IDAT")) {
            if (idatDone)
                return false; // IDAT chunks must follow one another
            if (length > 0)
                source.idat.push_back({chunk.offset + 8, length});
        } else {
            if (!source.idat.empty())
                idatDone = true;
            if (chunk.Is("IEND"))
                ended = true;
            else if (chunk.Is("tRNS"))
                return false; // a colour key: decoded, as transparency is merged onto white
            else if (chunk.Is("PLTE")) {
                if (length == 0 || length % 3 != 0 || length > 256 * 3 ||
                    !source.paletteRgb.empty() || !source.idat.empty())
                    return false;
                source.paletteRgb.assign(d, d + length);
            } else if (chunk.Critical()) {
                return false; // an unknown critical chunk
            }
        }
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
    JoinInPlace(source);
    if (!ImageDataSound(source, w, h))
        return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool LoadPngSource(const QString& path, Picture& out) {
    std::vector<uint8_t> head;
    if (!detail::ReadFileHead(path, 8, head) || !HasPngSignature(head))
        return false;
    auto source = std::make_shared<PngSource>();
    if (detail::ReadFileBytes(path, source->file) != LoadStatus::Ok)
        return false;
    // Read before the chunks' fields between the IDAT data are overwritten.
    IccProfile icc = detail::PngIccProfile(source->file);
    const Resolution resolution = HeadResolution(source->file.data(), source->file.size());
    const int orientation =
        AutoOrient() ? detail::PngExifOrientation(source->file.data(), source->file.size()) : 1;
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
    out.icc = std::move(icc);
    // Turned on the page, as a JPEG that goes in unchanged is.
    out.orientation = orientation;
    out.dpiX = resolution.x;
    out.dpiY = resolution.y;
    out.png = std::move(source);
    return true;
}

} // namespace imaging
