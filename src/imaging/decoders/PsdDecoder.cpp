/*
 * Turns the merged image of a Photoshop file into a Picture, one row at a time. DecodePsd walks
 * the file's sections in order with a bounds-checked Reader, since each section's length is known
 * only once the one before it is passed. PsdImage then works out where each needed row lies, and
 * its Samples calls fill one plane per channel, which the row loop weaves into pixels. Channels
 * are stored one after another, so a single output row draws on places far apart in the file.
 */
#include "imaging/decoders/PsdDecoder.h"

#include "imaging/DecodeSupport.h"

#include <algorithm>
#include <cstring>

namespace imaging::detail {

namespace {

enum ColourMode { kBitmap = 0, kGray = 1, kIndexed = 2, kRgb = 3, kCmyk = 4 };
enum Compression { kRaw = 0, kPackBits = 1 };

// Reads big-endian numbers and never past the end: a read that does not fit
// marks the reader failed and gives 0.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint64_t Number(int bytes) {
        if (!Fits(static_cast<size_t>(bytes))) {
            failed_ = true;
            return 0;
        }
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | data_[at_++];
        return value;
    }
    void Skip(uint64_t bytes) {
        if (!Fits(bytes))
            failed_ = true;
        else
            at_ += static_cast<size_t>(bytes);
    }
    // Compares with what is left instead of adding to at_, as a huge 64-bit length could wrap the
    // sum; at_ never passes size_, so the subtraction cannot wrap. After a failure nothing fits,
    // not even zero bytes, so one check of Failed covers a whole run of reads.
    bool Fits(uint64_t bytes) const { return !failed_ && bytes <= size_ - at_; }
    bool Failed() const { return failed_; }
    size_t At() const { return at_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool failed_ = false;
};

struct Header {
    bool large = false; // PSB
    int channels = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
    int mode = 0;
};

// The default serves bitmap, gray and indexed pictures, which have one channel each. An unknown
// mode gets 1 as well, but ReadHeader refuses it through modeKnown.
int ColourChannels(int mode) {
    switch (mode) {
    case kRgb:
        return 3;
    case kCmyk:
        return 4;
    default:
        return 1;
    }
}

bool ReadHeader(Reader& in, Header& h) {
    if (in.Number(4) != 0x38425053) // "8BPS"
        return false;
    const uint64_t version = in.Number(2);
    in.Skip(6);
    h.large = version == 2;
    h.channels = static_cast<int>(in.Number(2));
    const uint64_t height = in.Number(4);
    const uint64_t width = in.Number(4);
    h.depth = static_cast<int>(in.Number(2));
    h.mode = static_cast<int>(in.Number(2));
    // Failure is asked for once, after all fields: reads past the end gave 0 and did no harm.
    // Sides are still 64-bit here, so a value too large for int is refused below before it is
    // narrowed.
    if (in.Failed() || (version != 1 && version != 2) || h.channels < 1 || h.channels > 56)
        return false;
    const uint64_t maxSide = h.large ? 300000 : 30000;
    if (width < 1 || height < 1 || width > maxSide || height > maxSide)
        return false;
    h.width = static_cast<int>(width);
    h.height = static_cast<int>(height);
    // An unknown mode can pass this test with 8 or 16 bits; modeKnown is what stops it.
    const bool depthFits = h.mode == kBitmap    ? h.depth == 1
                           : h.mode == kIndexed ? h.depth == 8
                                                : h.depth == 8 || h.depth == 16;
    const bool modeKnown = h.mode == kBitmap || h.mode == kGray || h.mode == kIndexed ||
                           h.mode == kRgb || h.mode == kCmyk;
    return modeKnown && depthFits && h.channels >= ColourChannels(h.mode);
}

// Undoes PackBits into exactly `size` bytes; false when the coded row is
// damaged (too short, too long, or running past its own bytes).
bool UnpackRow(const uint8_t* in, size_t inSize, uint8_t* out, size_t size) {
    size_t i = 0;
    size_t o = 0;
    while (i < inSize && o < size) {
        // The signed code chooses the step: 0 to 127 copies the next n + 1 bytes, -1 to -127
        // repeats the next byte 1 - n times, and -128 does nothing. The byte 0xFE is -2, so the
        // byte after it is written three times.
        const int n = static_cast<int8_t>(in[i++]);
        if (n >= 0) {
            const size_t count = static_cast<size_t>(n) + 1;
            // Both limits are compared with what remains, so neither a copy past the coded bytes
            // nor one past the row can begin.
            if (count > inSize - i || count > size - o)
                return false;
            std::memcpy(out + o, in + i, count);
            i += count;
            o += count;
        } else if (n != -128) {
            const size_t count = static_cast<size_t>(1 - n);
            if (i >= inSize || count > size - o)
                return false;
            std::memset(out + o, in[i++], count);
            o += count;
        }
    }
    // The loop also stops when the input runs out, so a short row shows up only here. Coded bytes
    // left after a full row are not looked at.
    return o == size;
}

// Where each row of each channel that is used starts, and how many bytes it has.
struct RowPlace {
    size_t offset = 0;
    size_t size = 0;
};

class PsdImage {
public:
    // Keeps a reference to the file's bytes, which must outlive this object. A row is rounded up
    // to whole bytes: 10 pixels take 2 bytes at 1 bit and 20 bytes at 16 bits.
    PsdImage(const std::vector<uint8_t>& bytes, const Header& h, int used)
        : bytes_(bytes), h_(h), used_(used),
          rowBytes_((static_cast<size_t>(h.width) * h.depth + 7) / 8) {}

    // Reads the compression and the row table; false when the data is damaged
    // or holds less than the rows need.
    bool Locate(Reader& in) {
        const uint64_t compression = in.Number(2);
        if (in.Failed())
            return false;
        // One entry per used row, channel by channel: all rows of channel 0, then all of channel
        // 1. Samples relies on this order.
        const size_t rows = static_cast<size_t>(h_.height) * used_;
        places_.resize(rows);
        if (compression == kRaw) {
            const uint64_t need = static_cast<uint64_t>(rowBytes_) * h_.height * used_;
            if (!in.Fits(need))
                return false;
            for (size_t r = 0; r < rows; ++r)
                places_[r] = {in.At() + r * rowBytes_, rowBytes_};
            return true;
        }
        if (compression != kPackBits)
            return false;
        packed_ = true;
        // The table lists every channel; only the used ones are kept.
        const int countBytes = h_.large ? 4 : 2;
        const uint64_t tableRows = static_cast<uint64_t>(h_.height) * h_.channels;
        if (!in.Fits(tableRows * countBytes))
            return false;
        const size_t table = in.At();
        in.Skip(tableRows * countBytes);
        // Row data starts right after the table, and no offsets are stored, so each row's place is
        // the sum of the sizes before it. Sizes of 10, 12 and 8 put the third row 22 bytes in.
        uint64_t offset = in.At();
        Reader counts(bytes_.data() + table, tableRows * countBytes);
        for (size_t r = 0; r < tableRows; ++r) {
            const uint64_t size = counts.Number(countBytes);
            if (r < rows)
                places_[r] = {static_cast<size_t>(offset), static_cast<size_t>(size)};
            offset += size;
            // Checked for every row, so Samples can read a place without testing it again. The
            // sizes of unused channels count too: a table that runs past the file is refused
            // wherever that happens.
            if (offset > bytes_.size())
                return false;
        }
        return true;
    }

    // Channel `channel` of row `y` as 8-bit samples.
    bool Samples(int channel, int y, uint8_t* out) {
        // Valid only after Locate has returned true, with the channel below used_ and y below the
        // height.
        const RowPlace& place = places_[static_cast<size_t>(channel) * h_.height + y];
        const uint8_t* row = bytes_.data() + place.offset;
        if (packed_) {
            unpacked_.resize(rowBytes_);
            if (!UnpackRow(row, place.size, unpacked_.data(), rowBytes_))
                return false;
            row = unpacked_.data();
        }
        if (h_.depth == 16) {
            // Dividing by 257 with rounding maps the 16-bit range exactly onto 8 bits: 65535 gives
            // 255, 32768 gives 128 and 0 stays 0.
            for (int x = 0; x < h_.width; ++x)
                out[x] = static_cast<uint8_t>(((row[2 * x] << 8 | row[2 * x + 1]) + 128) / 257);
        } else {
            // One-bit rows stay packed, eight pixels to a byte; for 8-bit rows rowBytes_ equals
            // the width.
            std::memcpy(out, row, rowBytes_);
        }
        return true;
    }

private:
    const std::vector<uint8_t>& bytes_;
    Header h_;
    int used_;
    size_t rowBytes_;
    bool packed_ = false;
    std::vector<RowPlace> places_;
    std::vector<uint8_t> unpacked_;
};

// Photoshop stores the merged RGB image of a transparent document blended
// onto white; taking the white back out leaves the colour under the
// transparency. Gray and CMYK are taken as they are, as ImageMagick does.
void UnblendFromWhite(uint8_t* row, int width, int channels) {
    for (int x = 0; x < width; ++x, row += channels) {
        const int alpha = row[channels - 1];
        // Alpha 0 holds no colour to recover and would divide by zero; at 255 no white was mixed
        // in.
        if (alpha == 0 || alpha == 255)
            continue;
        for (int c = 0; c < channels - 1; ++c) {
            // Solves stored = colour * alpha / 255 + 255 - alpha for the colour, with alpha / 2
            // for rounding. With alpha 128, a stored 191 gives (-16320 + 32640 + 64) / 128 = 128.
            // A stored value darker than the blend allows comes out negative, hence the clamp.
            const int value = (255 * (row[c] - 255) + alpha * 255 + alpha / 2) / alpha;
            row[c] = static_cast<uint8_t>(std::clamp(value, 0, 255));
        }
    }
}

PixelFormat OutputFormat(int mode, bool alpha) {
    switch (mode) {
    case kBitmap:
        return PixelFormat::Bilevel;
    case kGray:
        return alpha ? PixelFormat::GrayA8 : PixelFormat::Gray8;
    default:
        return alpha ? PixelFormat::RGBA8 : PixelFormat::RGB8;
    }
}

} // namespace

LoadStatus DecodePsd(const std::vector<uint8_t>& bytes, IOControl& io, Picture& out) {
    out = Picture{};
    Reader in(bytes.data(), bytes.size());
    Header h;
    if (!ReadHeader(in, h) || !SizeAcceptable(h.width, h.height))
        return LoadStatus::Failed;
    // Colour mode data: the palette of an indexed picture.
    const uint64_t paletteBytes = in.Number(4);
    // Three runs of 256 bytes are read from here for an indexed picture. The skip below fails if
    // they are not all in the file, so the row loop needs no check.
    if (h.mode == kIndexed && paletteBytes < 768)
        return LoadStatus::Failed;
    const size_t palette = in.At();
    in.Skip(paletteBytes);
    in.Skip(in.Number(4));               // image resources
    in.Skip(in.Number(h.large ? 8 : 4)); // layers and masks: the merged image follows
    if (in.Failed())
        return LoadStatus::Failed;

    const int colour = ColourChannels(h.mode);
    // The first channel after the colour ones becomes alpha and later ones are ignored: an RGB
    // file with 6 channels uses 4.
    const bool alpha = h.mode != kBitmap && h.channels > colour;
    const int used = colour + (alpha ? 1 : 0);
    const PixelFormat format = OutputFormat(h.mode, alpha);
    // Counts the picture, the table of row places and an allowance for the line buffers, in 64
    // bits so the products do not overflow. Tested before any of them is allocated, as the sizes
    // come from the file.
    const unsigned long long need =
        static_cast<unsigned long long>(BytesPerRow(format, h.width)) * h.height +
        static_cast<unsigned long long>(h.height) * used * sizeof(RowPlace) +
        static_cast<unsigned long long>(h.width) * (used + 4) * 2;
    if (!DecodeMemoryAcceptable(need))
        return LoadStatus::Failed;
    PsdImage image(bytes, h, used);
    // The row table is checked first, so a damaged file is refused before the picture's memory is
    // reserved.
    if (!image.Locate(in) || !ReservePicture(out, h.width, h.height, format))
        return LoadStatus::Failed;

    const size_t width = static_cast<size_t>(h.width);
    // Holds the current row of every used channel, channel c starting at c * width.
    std::vector<uint8_t> planes(width * used);
    std::vector<uint8_t> cmyk(h.mode == kCmyk ? width * 4 : 0);
    std::vector<uint8_t> rgb(h.mode == kCmyk ? width * 3 : 0);
    std::vector<uint8_t> row(out.Stride());
    // Bitmap pixels share bytes, so they have no size of their own and that branch does not use
    // this.
    const int pixelBytes = h.mode == kBitmap ? 0 : BytesPerRow(format, 1);
    RowProgress progress(io, h.height);
    for (int y = 0; y < h.height; ++y) {
        for (int c = 0; c < used; ++c)
            if (!image.Samples(c, y, planes.data() + c * width)) {
                out = Picture{};
                return LoadStatus::Failed;
            }
        if (h.mode == kBitmap) {
            // Set bits are black here, white in ours.
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = static_cast<uint8_t>(~planes[i]);
        } else if (h.mode == kCmyk) {
            // Photoshop stores CMYK as 255 minus the ink.
            for (size_t x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c)
                    cmyk[4 * x + c] = planes[c * width + x];
            CmykToRgb(cmyk.data(), rgb.data(), h.width, true);
            for (size_t x = 0; x < width; ++x) {
                std::memcpy(&row[x * pixelBytes], &rgb[3 * x], 3);
                if (alpha)
                    row[x * pixelBytes + 3] = planes[4 * width + x];
            }
        } else if (h.mode == kIndexed) {
            // The palette is stored by colour, not by entry: index 5 takes red from byte 5, green
            // from 261 and blue from 517.
            const uint8_t* map = bytes.data() + palette;
            for (size_t x = 0; x < width; ++x) {
                const uint8_t index = planes[x];
                for (int c = 0; c < 3; ++c)
                    row[x * pixelBytes + c] = map[c * 256 + index];
                if (alpha)
                    row[x * pixelBytes + 3] = planes[width + x];
            }
        } else {
            for (size_t x = 0; x < width; ++x)
                for (int c = 0; c < used; ++c)
                    row[x * pixelBytes + c] = planes[c * width + x];
        }
        // Has to follow the interleaving above, as it expects alpha as the last byte of each
        // pixel.
        if (alpha && h.mode == kRgb)
            UnblendFromWhite(row.data(), h.width, pixelBytes);
        AppendRow(out, row.data());
        // Rows already appended are dropped, so a stopped load leaves no partial picture behind.
        if (!progress.Done(y)) {
            out = Picture{};
            return LoadStatus::Failed;
        }
    }
    progress.Finish();
    DropOpaqueAlpha(out);
    return LoadStatus::Ok;
}

} // namespace imaging::detail
