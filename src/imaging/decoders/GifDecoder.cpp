/*
 * Reads GIF records from memory through giflib in two ways. CountGifFrames walks the records
 * without decoding pixels, while GifFrames decodes them and composes frames on one RGBA canvas
 * held in its State. Compose calls Next once per frame still to come; Next finds the image record,
 * disposes of the shown frame, draws the new one and looks ahead for another. giflib reads only
 * forward, so an earlier frame, a failure or a taken canvas makes Compose reopen the data from the
 * start.
 */
#include "imaging/decoders/GifDecoder.h"

#include "imaging/DecodeSupport.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>
#include <new>
#include <utility>

namespace imaging::detail {

namespace {

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// Gives giflib at most the bytes that are left; a count below length, 0 at the end, is how giflib
// learns that the data ran out.
int ReadFromMemory(GifFileType* gif, GifByteType* dest, int length) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(std::max(length, 0)), reader->size - reader->pos);
    if (n > 0) // an empty file has no data to copy from
        std::memcpy(dest, reader->data + reader->pos, n);
    reader->pos += n;
    return static_cast<int>(n);
}

// Owns one giflib handle over bytes that must outlive it. giflib keeps the address of reader_, and
// a copy would close the same handle twice, so copying is barred.
class GifReader {
public:
    explicit GifReader(const std::vector<uint8_t>& bytes) : reader_{bytes.data(), bytes.size(), 0} {
        int error = 0;
        gif_ = DGifOpen(&reader_, ReadFromMemory, &error);
    }
    ~GifReader() {
        if (gif_) {
            int error = 0;
            DGifCloseFile(gif_, &error);
        }
    }
    GifReader(const GifReader&) = delete;
    GifReader& operator=(const GifReader&) = delete;
    GifFileType* get() const { return gif_; }

private:
    MemoryReader reader_;
    GifFileType* gif_ = nullptr;
};

// Passes over a frame's compressed data until giflib gives a null block at the terminator. Nothing
// is decompressed, so true means the chain of blocks is whole, not that its codes decode.
bool SkipRaster(GifFileType* gif) {
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
        return false;
    while (block)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
            return false;
    return true;
}

// Reads an extension record; fills `gcb` when it is a graphics control block.
bool ReadExtension(GifFileType* gif, GraphicsControlBlock& gcb) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return false;
    // block[0] holds the block's length and the data follows it; a control block needs four bytes,
    // so a shorter one leaves gcb as it was.
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
        DGifExtensionToGCB(block[0], block + 1, &gcb);
    // The remaining sub-blocks must be drained, or the next DGifGetRecordType would start in the
    // middle of this extension.
    while (block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return false;
    return true;
}

// Used for a frame with no control block. A zeroed TransparentColor would make palette entry 0
// transparent, so it is set to a value no pixel index equals.
GraphicsControlBlock NoControl() {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    return gcb;
}

struct Rect {
    int left, top, width, height;
};

// The part of the frame that lies on the canvas.
Rect ClipToCanvas(const GifImageDesc& desc, int canvasW, int canvasH) {
    // Both edges are clamped before the size is taken: on a canvas 100 wide, a frame at 90 with
    // width 30 gives width 10, and one at 120 gives width 0.
    const int left = std::clamp(desc.Left, 0, canvasW);
    const int top = std::clamp(desc.Top, 0, canvasH);
    const int right = std::clamp(desc.Left + desc.Width, 0, canvasW);
    const int bottom = std::clamp(desc.Top + desc.Height, 0, canvasH);
    return {left, top, right - left, bottom - top};
}

void ClearRect(Picture& canvas, const Rect& r) {
    for (int y = r.top; y < r.top + r.height; ++y) {
        uint8_t* row = canvas.pixels.data() + canvas.Stride() * y + 4 * static_cast<size_t>(r.left);
        std::fill(row, row + 4 * static_cast<size_t>(r.width), 0);
    }
}

// Rows of an interlaced frame arrive in four passes.
int InterlacedRow(int index, int height) {
    // With height 10 the passes hold 2, 1, 2 and 5 rows. Index 3 runs past the first two passes
    // and becomes index 0 of the third, which is row 2.
    static const int start[] = {0, 4, 2, 1};
    static const int step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const int rows = (height - start[pass] + step[pass] - 1) / step[pass];
        if (index < std::max(rows, 0))
            return start[pass] + index * step[pass];
        index -= std::max(rows, 0);
    }
    return index;
}

// The canvas under a "restore to previous" frame, kept for its area only.
struct SavedArea {
    Rect rect{0, 0, 0, 0};
    std::vector<uint8_t> pixels;
};

// Must run after the earlier frame's disposal and before drawing, since it copies what the new
// frame will cover. The memory check counts canvas and copy together.
bool SaveArea(const Picture& canvas, const Rect& r, SavedArea& saved) {
    saved.rect = r;
    const size_t rowBytes = 4 * static_cast<size_t>(r.width);
    if (!DecodeMemoryAcceptable(canvas.pixels.size() + rowBytes * r.height))
        return false;
    try {
        saved.pixels.resize(rowBytes * r.height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int y = 0; y < r.height; ++y) {
        const uint8_t* row =
            canvas.pixels.data() + canvas.Stride() * (r.top + y) + 4 * static_cast<size_t>(r.left);
        std::copy_n(row, rowBytes, saved.pixels.data() + rowBytes * y);
    }
    return true;
}

void RestoreArea(Picture& canvas, const SavedArea& saved) {
    const Rect& r = saved.rect;
    const size_t rowBytes = 4 * static_cast<size_t>(r.width);
    if (saved.pixels.size() != rowBytes * r.height)
        return;
    for (int y = 0; y < r.height; ++y)
        std::copy_n(saved.pixels.data() + rowBytes * y, rowBytes,
                    canvas.pixels.data() + canvas.Stride() * (r.top + y) +
                        4 * static_cast<size_t>(r.left));
}

// LZW sends each code in at least (minimum code size + 1) bits and no code
// stands for more than 4096 pixels, so a frame its data cannot hold is known
// from the length of that data, before a canvas is spent on it. `reader`
// stands just past the frame's minimum code size.
bool DataCanHoldFrame(const MemoryReader& reader, const GifImageDesc& desc) {
    if (reader.pos == 0 || reader.pos > reader.size)
        return false;
    const unsigned codeBits = std::min<unsigned>(reader.data[reader.pos - 1], 11) + 1;
    unsigned long long dataBytes = 0;
    // Each sub-block starts with its length and a zero length ends the chain; a block running past
    // the end counts only the bytes present.
    for (size_t p = reader.pos; p < reader.size && reader.data[p] != 0; p += 1 + reader.data[p])
        dataBytes += std::min<size_t>(reader.data[p], reader.size - p - 1);
    // With a minimum code size of 8 and 9 data bytes, 72 bits at 9 bits a code give 8, and 1 more
    // for rounding makes 9 codes, or 36864 pixels: a 192 x 192 frame passes and a 200 x 200 one is
    // refused.
    const unsigned long long codes = dataBytes * 8 / codeBits + 1;
    return static_cast<unsigned long long>(desc.Width) *
               static_cast<unsigned long long>(desc.Height) <=
           codes * 4096;
}

// Writers that leave the screen size at zero mean "as large as the first frame".
bool AllocateCanvas(const GifFileType& gif, Picture& canvas) {
    const GifImageDesc& first = gif.Image;
    // Each side falls back by itself: with SWidth 0, a first frame at 10 with width 50 gives a
    // canvas 60 wide.
    const int width = gif.SWidth > 0 ? gif.SWidth : first.Left + first.Width;
    const int height = gif.SHeight > 0 ? gif.SHeight : first.Top + first.Height;
    return AllocatePicture(canvas, width, height, PixelFormat::RGBA8);
}

} // namespace

// A damaged extension or image sets the flag, and the frames before it still count; data that
// giflib cannot open gives 0 with the flag false.
int CountGifFrames(const std::vector<uint8_t>& bytes, bool* cutShort) {
    bool ignored = false;
    bool& cut = cutShort ? *cutShort : ignored;
    cut = false;
    GifReader reader(bytes);
    GifFileType* gif = reader.get();
    if (!gif)
        return 0;
    int frames = 0;
    GraphicsControlBlock gcb = NoControl();
    for (;;) {
        GifRecordType type;
        // Ending where a record would start, at most the trailer is missing.
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return frames;
        if (type == TERMINATE_RECORD_TYPE)
            return frames;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!ReadExtension(gif, gcb)) {
                cut = true;
                return frames;
            }
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR || !SkipRaster(gif)) {
                cut = true;
                return frames;
            }
            ++frames;
        }
    }
}

// What must survive between Compose calls. giflib keeps the address of reader, so a State must
// stay where it was made.
struct GifFrames::State {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    MemoryReader reader{nullptr, 0, 0};
    GifFileType* gif = nullptr;
    Picture canvas;
    int position = -1;                           // the frame the canvas shows
    GraphicsControlBlock pending = NoControl();  // for the next frame
    GraphicsControlBlock previous = NoControl(); // of the frame the canvas shows
    Rect previousRect{0, 0, 0, 0};
    SavedArea saved;           // under the frame the canvas shows, when it restores
    bool pendingImage = false; // the next frame's record is read, its descriptor not
    bool ended = false;
    bool broken = false;
    std::vector<GifPixelType> line;

    explicit State(std::shared_ptr<const std::vector<uint8_t>> data) : bytes(std::move(data)) {
        Open();
    }
    ~State() { Close(); }

    void Close() {
        if (gif) {
            int error = 0;
            DGifCloseFile(gif, &error);
            gif = nullptr;
        }
    }

    // Goes back to before frame 0. reader must be reset ahead of DGifOpen, which reads the header
    // through it; gif is null when that fails.
    void Open() {
        Close();
        reader = {bytes->data(), bytes->size(), 0};
        int error = 0;
        gif = DGifOpen(&reader, ReadFromMemory, &error);
        canvas = Picture{};
        position = -1;
        pending = previous = NoControl();
        previousRect = {0, 0, 0, 0};
        saved = SavedArea{};
        pendingImage = ended = broken = false;
    }

    // Reads up to the next frame's descriptor record, taking in the extensions
    // before it; false at the end of the file or at damage.
    bool FindNextImage() {
        // Next already read this record while looking ahead; reading another here would start
        // inside the image.
        if (pendingImage) {
            pendingImage = false;
            return true;
        }
        for (;;) {
            GifRecordType type;
            if (DGifGetRecordType(gif, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE)
                return false;
            if (type == EXTENSION_RECORD_TYPE) {
                if (!ReadExtension(gif, pending))
                    return false;
            } else if (type == IMAGE_DESC_RECORD_TYPE) {
                return true;
            }
        }
    }

    // Composes the frame after `position`; progress runs over frames first..last.
    bool Next(IOControl& io, int first, int last) {
        if (!FindNextImage()) {
            ended = true;
            return false;
        }
        // The descriptor must be read first: it fills gif->Image and leaves reader just past the
        // minimum code size, where DataCanHoldFrame expects it.
        if (DGifGetImageDesc(gif) == GIF_ERROR || gif->Image.Width <= 0 || gif->Image.Height <= 0 ||
            !DataCanHoldFrame(reader, gif->Image))
            return false;
        if (!canvas.HasPixels() && !AllocateCanvas(*gif, canvas))
            return false;
        // The frame the canvas shows leaves it as its disposal says.
        if (previous.DisposalMode == DISPOSE_BACKGROUND)
            ClearRect(canvas, previousRect);
        else if (previous.DisposalMode == DISPOSE_PREVIOUS)
            RestoreArea(canvas, saved);
        // Emptied only after the restore above has used it, and before SaveArea copies the canvas
        // as the disposal left it.
        saved = SavedArea{};
        const Rect rect = ClipToCanvas(gif->Image, canvas.width, canvas.height);
        if (pending.DisposalMode == DISPOSE_PREVIOUS && !SaveArea(canvas, rect, saved))
            return false;
        if (!DrawFrame(io, position + 1 - first, last - first + 1, rect))
            return false;
        ++position;
        // The order matters: pending becomes the shown frame's control data and is then reset
        // before the look-ahead, which may fill it for the next frame. Resetting it later would
        // lose that frame's transparency and disposal.
        previous = pending;
        previousRect = rect;
        pending = NoControl();
        // Looking ahead tells whether another frame follows.
        ended = !FindNextImage();
        pendingImage = !ended;
        return true;
    }

    // A frame's own colour map takes precedence over the file's shared one, and a frame with
    // neither fails. On false the canvas may be partly drawn, so Compose marks it broken.
    bool DrawFrame(IOControl& io, int step, int steps, const Rect& clip) {
        const GifImageDesc& desc = gif->Image;
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map || desc.Width > kMaxPixels)
            return false;
        line.resize(static_cast<size_t>(desc.Width));
        for (int i = 0; i < desc.Height; ++i) {
            // Lines off the canvas are decoded too, since the compressed codes run on from one
            // line to the next.
            if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
                return false;
            const int y = desc.Top + (desc.Interlace ? InterlacedRow(i, desc.Height) : i);
            if (y >= clip.top && y < clip.top + clip.height)
                DrawLine(y, desc.Left, clip, map, pending.TransparentColor);
            // Composing frames 2 to 5, frame 3 has step 1 of 4; halfway down it, (100 + 50) / 4
            // reports 37.
            io.Progress(static_cast<int>((step * 100LL + i * 100LL / desc.Height) / steps));
            if (io.Aborted())
                return false;
        }
        return true;
    }

    void DrawLine(int y, int frameLeft, const Rect& clip, const ColorMapObject* map,
                  int transparent) {
        uint8_t* row = canvas.pixels.data() + canvas.Stride() * y;
        for (int x = clip.left; x < clip.left + clip.width; ++x) {
            const int index = line[static_cast<size_t>(x - frameLeft)];
            if (index == transparent || index >= map->ColorCount)
                continue; // the canvas shows through
            const GifColorType& c = map->Colors[index];
            uint8_t* px = row + 4 * static_cast<size_t>(x);
            px[0] = c.Red;
            px[1] = c.Green;
            px[2] = c.Blue;
            px[3] = 255;
        }
    }
};

GifFrames::GifFrames(std::shared_ptr<const std::vector<uint8_t>> bytes)
    : state_(std::make_unique<State>(std::move(bytes))) {}

GifFrames::~GifFrames() = default;

bool GifFrames::Opened() const {
    return state_->gif != nullptr;
}

unsigned long long GifFrames::ScreenBytes() const {
    const GifFileType* gif = state_->gif;
    if (!gif || gif->SWidth <= 0 || gif->SHeight <= 0)
        return 0;
    return 4ULL * static_cast<unsigned long long>(gif->SWidth) *
           static_cast<unsigned long long>(gif->SHeight);
}

// With position 4, a request for frame 7 composes 5, 6 and 7 and hands 5 and 6 to passed; the
// target itself is read through Canvas.
LoadStatus GifFrames::Compose(int frame, IOControl& io, const Passed& passed) {
    State& s = *state_;
    if (frame < 0)
        return LoadStatus::Failed;
    // broken is tested ahead of position, because after TakeCanvas position still names a frame
    // whose pixels are gone.
    if (s.broken || frame < s.position)
        s.Open();
    if (!s.gif)
        return LoadStatus::Failed;
    if (frame == s.position)
        return LoadStatus::Ok;
    if (s.ended)
        return LoadStatus::Failed; // no such frame
    const int first = s.position + 1;
    io.Progress(0);
    while (s.position < frame) {
        if (!s.Next(io, first, frame)) {
            // A frame cut off or stopped halfway leaves the canvas unusable.
            s.broken = true;
            return LoadStatus::Failed;
        }
        if (s.position < frame && passed)
            passed(s.position, s.canvas);
    }
    io.Progress(100);
    return LoadStatus::Ok;
}

const Picture& GifFrames::Canvas() const {
    return state_->canvas;
}

int GifFrames::Position() const {
    return state_->position;
}

bool GifFrames::Ended() const {
    return state_->ended;
}

Picture GifFrames::TakeCanvas() {
    state_->broken = true;
    return std::move(state_->canvas);
}

// The shared_ptr built here has an empty owner, so it frees nothing, and frames ends before the
// caller's vector does.
LoadStatus DecodeGif(const std::vector<uint8_t>& bytes, int frame, IOControl& io, Picture& out) {
    out = Picture{};
    // Borrowed for this call only.
    GifFrames frames(std::shared_ptr<const std::vector<uint8_t>>(std::shared_ptr<void>(), &bytes));
    const LoadStatus status = frames.Compose(frame, io);
    if (status != LoadStatus::Ok)
        return status;
    out = frames.TakeCanvas();
    DropOpaqueAlpha(out);
    return LoadStatus::Ok;
}

} // namespace imaging::detail
