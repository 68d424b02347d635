#include "imaging/decoders/JpegSource.h"

#include "imaging/DecodeSupport.h"
#include "imaging/IccProfile.h"
#include "imaging/decoders/JpegDecoder.h"
#include "imaging/decoders/JpegMarkerWalk.h"

#include <algorithm>
#include <new>
#include <utility>

namespace imaging::detail {

namespace {

// Most headers fit the first read; ICC profiles and camera data can make
// them longer, and then more is read.
constexpr size_t kFirstHeadBytes = 64 * 1024;
constexpr size_t kTailBytes = 64 * 1024;

bool ReadRange(const SourceFile& file, long long offset, size_t count, std::vector<uint8_t>& out) {
    try {
        out.resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return file.ReadAt(offset, count, out.data());
}

// The header through the scan header; false when the file has none.
bool ReadHead(const SourceFile& file, JpegHeader& header, std::vector<uint8_t>& head) {
    const auto size = static_cast<size_t>(file.Size());
    size_t scanStart = 0;
    for (size_t want = std::min(size, kFirstHeadBytes);; want = std::min(size, want * 8)) {
        if (!ReadRange(file, 0, want, head))
            return false;
        if (ParseJpegHeader(head.data(), head.size(), header, scanStart))
            break;
        if (want == size)
            return false;
    }
    head.resize(scanStart);
    return true;
}

// The last piece of the file, kept to check later that the file was not
// cut or extended.
bool KeepTail(const SourceFile& file, long long scanStart, std::vector<CheckedBytes>& checked) {
    const long long begin = std::max(scanStart, file.Size() - static_cast<long long>(kTailBytes));
    std::vector<uint8_t> piece;
    if (!ReadRange(file, begin, static_cast<size_t>(file.Size() - begin), piece))
        return false;
    checked.push_back({begin, std::move(piece)});
    return true;
}

LoadStatus DecodeWholeFile(const SourceFile& file, IOControl& io, Picture& out) {
    FileBytes bytes;
    try {
        bytes.resize(static_cast<size_t>(file.Size()));
    } catch (const std::bad_alloc&) {
        return LoadStatus::OutOfMemory;
    }
    if (!file.ReadAt(0, bytes.size(), bytes.data()))
        return LoadStatus::Failed;
    if (WalkJpegMarkers(bytes.data(), bytes.size()).tooManyScans)
        return LoadStatus::TooManyScans;
    return DecodeJpegPixels(bytes.data(), bytes.size(), io, out);
}

} // namespace

LoadStatus LoadJpegFile(const QString& path, IOControl& io, Picture& out) {
    out = Picture{};
    const std::shared_ptr<const SourceFile> file = SourceFile::Open(path);
    if (!file)
        return LoadStatus::OpenFailed;
    if (!FileSizeAcceptable(file->Size()))
        return LoadStatus::Failed;
    JpegHeader header;
    std::vector<uint8_t> head;
    if (!ReadHead(*file, header, head) || !SizeAcceptable(header.width, header.height))
        return LoadStatus::Failed;
    const IccProfile icc = JpegIccProfile(head.data(), head.size());
    auto source = std::make_shared<JpegSource>();
    if (header.passthrough) {
        // The whole file's markers decide; a file that fails them is decoded.
        const JpegWalk walk =
            WalkJpegMarkers([&file](long long offset, size_t count,
                                    uint8_t* dest) { return file->ReadAt(offset, count, dest); },
                            file->Size());
        if (walk.tooManyScans)
            return LoadStatus::TooManyScans;
        const auto scanStart = static_cast<long long>(head.size());
        source->checked.push_back({0, std::move(head)});
        header.passthrough = PassesWalk(walk) && KeepTail(*file, scanStart, source->checked);
    }
    if (!header.passthrough)
        return DecodeWholeFile(*file, io, out);
    io.Progress(100);
    if (io.Aborted())
        return LoadStatus::Failed;
    out.width = header.width;
    out.height = header.height;
    out.format = header.components == 1 ? PixelFormat::Gray8 : PixelFormat::RGB8;
    out.orientation = header.orientation;
    out.icc = icc;
    source->file = file;
    source->size = file->Size();
    source->components = header.components;
    source->adobeInverted = header.adobeInverted;
    out.jpeg = std::move(source);
    return LoadStatus::Ok;
}

bool StillAsChecked(const JpegSource& source, const ByteReader& read) {
    std::vector<uint8_t> now;
    for (const CheckedBytes& range : source.checked) {
        now.resize(range.bytes.size());
        if (!read(range.offset, now.size(), now.data()) || now != range.bytes)
            return false;
    }
    return true;
}

bool ReadJpegSource(const JpegSource& source, FileBytes& out) {
    if (!source.file || source.size <= 0)
        return false;
    try {
        out.resize(static_cast<size_t>(source.size));
    } catch (const std::bad_alloc&) {
        NoteOutOfMemory();
        return false;
    }
    if (!source.file->ReadAt(0, out.size(), out.data()))
        return false;
    return StillAsChecked(source, [&out](long long offset, size_t count, uint8_t* dest) {
        if (offset < 0 || static_cast<size_t>(offset) + count > out.size())
            return false;
        std::copy_n(out.data() + offset, count, dest);
        return true;
    });
}

} // namespace imaging::detail
