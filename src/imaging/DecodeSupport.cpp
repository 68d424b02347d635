/*
 * Supports the picture decoders with size limits, pixel allocation, progress reports, file reading
 * and colour conversions. Refused sizes and memory shortage go into thread-local notes beside the
 * plain results, so the reason for a failure has to be asked for on the thread that met it. Both
 * ways of making a picture run through one template that checks the dimensions first, and the
 * whole-file readers share another that checks the byte count before it sizes a buffer.
 */
#include "imaging/DecodeSupport.h"

#include "util/FileNameCodec.h"
#include "util/Platform.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace imaging::detail {

namespace {
// Files above this size are not read into memory; no picture we accept
// needs a bigger file than its uncompressed 16-bit RGBA pixels plus headers.
constexpr qint64 kMaxFileBytes = kMaxPixels * 8 + (64LL << 20);

// What the size limit refused last on this thread, for the message that
// names it. Loads that fail are always retried on the caller's thread.
thread_local TooLargeSize tRefused;
} // namespace

// Reading the size note does not reset it, so it must be cleared before a load whose refusal is to
// be told apart from an earlier one.
void ClearTooLargeSize() {
    tRefused = TooLargeSize{};
}

TooLargeSize RefusedForSize() {
    return tRefused;
}

void NoteTooLargeSize(const TooLargeSize& size) {
    tRefused = size;
}

namespace {
thread_local bool tOutOfMemory = false;
} // namespace

void NoteOutOfMemory() {
    tOutOfMemory = true;
}

// Reading resets the flag, so one shortage is not blamed on the next load on this thread.
bool TakeOutOfMemory() {
    return std::exchange(tOutOfMemory, false);
}

bool SizeAcceptable(long long width, long long height) {
    if (width <= 0 || height <= 0)
        return false;
    // Each side is compared before the product is formed, so one huge value from a file header is
    // refused without being multiplied. Zero and negative sizes were turned away above without a
    // note, as they are not too large.
    if (width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels) {
        tRefused.width = width;
        tRefused.height = height;
        return false;
    }
    return true;
}

bool FileSizeAcceptable(long long bytes) {
    // An empty file is refused as well, but only an oversized one leaves a note.
    if (bytes > kMaxFileBytes)
        tRefused.fileBytes = bytes;
    return bytes > 0 && bytes <= kMaxFileBytes;
}

namespace {

// Sets the picture's size and format and has `make` provide room for pixels.
template <class Make>
bool SetUpPicture(Picture& picture, int width, int height, PixelFormat format, Make make) {
    // Starting from an empty picture means a refused size leaves no old pixels behind. Size and
    // format are set before Stride() is asked for the row length.
    picture = Picture{};
    if (!SizeAcceptable(width, height))
        return false;
    picture.width = width;
    picture.height = height;
    picture.format = format;
    try {
        make(picture.pixels, picture.Stride() * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        // Dropping the size and format too keeps a failed picture from claiming dimensions it has
        // no pixels for.
        picture = Picture{};
        NoteOutOfMemory();
        return false;
    }
    return true;
}

} // namespace

bool AllocatePicture(Picture& picture, int width, int height, PixelFormat format) {
    return SetUpPicture(picture, width, height, format,
                        [](std::vector<uint8_t>& pixels, size_t size) { pixels.assign(size, 0); });
}

bool ReservePicture(Picture& picture, int width, int height, PixelFormat format) {
    return SetUpPicture(picture, width, height, format,
                        [](std::vector<uint8_t>& pixels, size_t size) { pixels.reserve(size); });
}

// A total below 1 counts as 1, which keeps the division in Done valid.
RowProgress::RowProgress(IOControl& io, int totalRows) : io_(io), total_(std::max(totalRows, 1)) {
    io_.Progress(0);
    lastPercent_ = 0;
}

bool RowProgress::Done(int row) {
    // Rows count from 0, hence the + 1: with 200 rows, row 0 gives 0 and reports nothing, row 1
    // gives 1 and does. The product is formed in 64 bits so that tall pictures cannot overflow it.
    const int percent = static_cast<int>((static_cast<long long>(row) + 1) * 100 / total_);
    if (percent != lastPercent_) {
        lastPercent_ = percent;
        io_.Progress(std::min(percent, 100));
    }
    return !io_.Aborted();
}

namespace {

// Read with the system's calls directly: a picture is read several times
// (its head to choose a decoder, then whole), and each read through QFile
// costs two stats and a seek more, and reads 16 KB for a head of 32 bytes.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path)
        : fd_(path.isEmpty()
                  ? -1
                  : ::open(platform::EncodeFileName(path).constData(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadOnlyFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // The destructor closes the descriptor, so a copy would close it twice.
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    bool IsOpen() const { return fd_ >= 0; }
    // The size of a regular file (a folder opens, but is no file to read).
    bool Size(long long& size) const {
        struct stat st;
        if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode))
            return false;
        size = static_cast<long long>(st.st_size);
        return true;
    }
    // Up to `count` bytes; -1 on an error.
    long long Read(uint8_t* to, size_t count) const {
        // One read may deliver less than asked, so the loop goes on until the count is met or the
        // file ends. An interrupted call is repeated; at the end of the file the result is simply
        // smaller than `count`.
        size_t got = 0;
        while (got < count) {
            const ssize_t n = ::read(fd_, to + got, count - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            got += static_cast<size_t>(n);
        }
        return static_cast<long long>(got);
    }

private:
    int fd_;
};

template <class Buffer> LoadStatus ReadWholeFile(const QString& path, Buffer& out) {
    out.clear();
    const ReadOnlyFile file(path);
    long long size = 0;
    if (!file.IsOpen() || !file.Size(size))
        return LoadStatus::OpenFailed;
    if (!FileSizeAcceptable(size))
        return LoadStatus::Failed;
    try {
        out.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return LoadStatus::OutOfMemory;
    }
    // A file that shrank since its size was taken gives a short read and fails here; one that grew
    // is read only up to the old size.
    if (file.Read(out.data(), static_cast<size_t>(size)) != size) {
        out.clear();
        return LoadStatus::Failed;
    }
    return LoadStatus::Ok;
}

} // namespace

LoadStatus ReadFileBytes(const QString& path, std::vector<uint8_t>& out) {
    return ReadWholeFile(path, out);
}

LoadStatus ReadFileBytes(const QString& path, FileBytes& out) {
    return ReadWholeFile(path, out);
}

LoadStatus ReadFileBytes(const QString& path, HeldFileBytes& out) {
    return ReadWholeFile(path, out);
}

bool ReadFileHead(const QString& path, size_t count, std::vector<uint8_t>& out) {
    out.clear();
    const ReadOnlyFile file(path);
    long long size = 0;
    if (!file.IsOpen() || !file.Size(size))
        return false;
    // The buffer is cut to what was really read. A short file, an empty one or a read error still
    // returns true, so callers must check the size of `out` before indexing it.
    out.resize(count);
    const long long got = file.Read(out.data(), count);
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return true;
}

void CmykToRgb(const uint8_t* cmyk, uint8_t* rgb, int pixels, bool inverted) {
    for (int i = 0; i < pixels; ++i, cmyk += 4, rgb += 3) {
        // Work in "light" terms: 255 means no ink.
        const int k = inverted ? cmyk[3] : 255 - cmyk[3];
        // Each channel is its light scaled by the light black lets through, and + 127 rounds to
        // nearest. Uninverted, cyan 0 with black 128 gives (255 * 127 + 127) / 255 = 127.
        for (int c = 0; c < 3; ++c) {
            const int light = inverted ? cmyk[c] : 255 - cmyk[c];
            rgb[c] = static_cast<uint8_t>((light * k + 127) / 255);
        }
    }
}

void PackBilevelRow(const uint8_t* gray, uint8_t* bits, int width) {
    // The loop only sets bits, so the row is cleared first, which also leaves the padding after
    // the last pixel 0. Pixel 10 goes to byte 1 with mask 0x80 >> 2 = 0x20.
    std::fill(bits, bits + (width + 7) / 8, 0);
    for (int x = 0; x < width; ++x)
        if (gray[x] >= 128)
            bits[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

bool IsBlackAndWhite(const uint8_t* gray, size_t count) {
    return std::all_of(gray, gray + count, [](uint8_t v) { return v == 0 || v == 255; });
}

void ReduceToBilevelIfPossible(Picture& picture) {
    if (picture.format != PixelFormat::Gray8 || !picture.HasPixels())
        return;
    if (!IsBlackAndWhite(picture.pixels.data(), picture.pixels.size()))
        return;
    const int width = picture.width;
    const size_t outStride = static_cast<size_t>(BytesPerRow(PixelFormat::Bilevel, width));
    // Packing goes to a separate buffer, and the picture changes only once all rows are done.
    // Source rows are taken as `width` bytes each, without padding.
    std::vector<uint8_t> bits(outStride * static_cast<size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y)
        PackBilevelRow(picture.pixels.data() + static_cast<size_t>(y) * width,
                       bits.data() + static_cast<size_t>(y) * outStride, width);
    picture.pixels = std::move(bits);
    picture.format = PixelFormat::Bilevel;
}

void UnpremultiplyRow(uint8_t* row, int width, int channels) {
    for (int x = 0; x < width; ++x, row += channels) {
        const int a = row[channels - 1];
        // Alpha 0 would divide by zero, and alpha 255 leaves the colours as they are.
        if (a == 0 || a == 255)
            continue;
        // Half of alpha is added to round: 64 at alpha 128 becomes (16320 + 64) / 128 = 128. A
        // colour above its alpha, which proper premultiplied data does not hold, is capped at 255
        // instead of wrapping.
        for (int c = 0; c < channels - 1; ++c)
            row[c] = static_cast<uint8_t>(std::min(255, (row[c] * 255 + a / 2) / a));
    }
}

} // namespace imaging::detail

namespace imaging::detail {

void DropOpaqueAlpha(Picture& picture) {
    if (!HasAlpha(picture.format) || !picture.HasPixels())
        return;
    const int channels = picture.format == PixelFormat::RGBA8 ? 4 : 2;
    const size_t count = static_cast<size_t>(picture.width) * picture.height;
    uint8_t* data = picture.pixels.data();
    // The first pixel that is not fully opaque ends the search and leaves the picture untouched.
    for (size_t i = 0; i < count; ++i)
        if (data[i * channels + channels - 1] != 255)
            return;
    RemoveAlphaChannel(picture); // fully opaque: merging changes no colour
}

} // namespace imaging::detail
