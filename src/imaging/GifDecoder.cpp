/*
 * Walks a GIF's records in order over a memory buffer, either counting frames or building the
 * picture seen at one frame. A frame may change only part of the canvas, so a decode starts at
 * frame 0 and draws up to the requested one. GifReader owns the giflib handle for both walks;
 * Composer writes rows into the canvas that DecodeGif allocates, clears or restores between
 * frames. A graphics control block precedes its image and is held until that image is drawn.
 */
#include "imaging/GifDecoder.h"

#include "imaging/DecodeSupport.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>

namespace imaging::detail {

namespace {

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int ReadFromMemory(GifFileType* gif, GifByteType* dest, int length) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    // A negative length counts as 0, and as pos never passes size the subtraction cannot wrap;
    // near the end the short count tells giflib that the data ran out.
    const size_t n = std::min(static_cast<size_t>(std::max(length, 0)), reader->size - reader->pos);
    std::memcpy(dest, reader->data + reader->pos, n);
    reader->pos += n;
    return static_cast<int>(n);
}

// Owns the giflib handle. giflib keeps a pointer to reader_, so the object must not be copied, and
// the byte vector has to outlive it. get() is null when opening failed.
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

// Steps over the compressed image data without decoding it; a null block marks its end.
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
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
        DGifExtensionToGCB(block[0], block + 1, &gcb);
    // The remaining sub-blocks must be read too, or the next record type would be taken from the
    // middle of this extension.
    while (block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return false;
    return true;
}

// Stands for a frame without a control block: no disposal action, and a transparent index that no
// pixel can equal.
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
    // Both edges are clamped: on a canvas 100 wide, Left 90 and Width 20 give 90 to 100, while
    // Left 120 gives a width of 0.
    const int left = std::clamp(desc.Left, 0, canvasW);
    const int top = std::clamp(desc.Top, 0, canvasH);
    const int right = std::clamp(desc.Left + desc.Width, 0, canvasW);
    const int bottom = std::clamp(desc.Top + desc.Height, 0, canvasH);
    return {left, top, right - left, bottom - top};
}

// Sets the rectangle to transparent black, not to the file's background colour.
void ClearRect(Picture& canvas, const Rect& r) {
    for (int y = r.top; y < r.top + r.height; ++y) {
        uint8_t* row = canvas.pixels.data() + canvas.Stride() * y + 4 * static_cast<size_t>(r.left);
        std::fill(row, row + 4 * static_cast<size_t>(r.width), 0);
    }
}

// Rows of an interlaced frame arrive in four passes.
int InterlacedRow(int index, int height) {
    static const int start[] = {0, 4, 2, 1};
    static const int step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        // Rows in this pass, rounded up. For height 10 the passes hold 2, 1, 2 and 5 rows, so
        // index 4 drops to 2, then 1, and lands in the third pass on row 2 + 1 * 4 = 6.
        const int rows = (height - start[pass] + step[pass] - 1) / step[pass];
        if (index < std::max(rows, 0))
            return start[pass] + index * step[pass];
        index -= std::max(rows, 0);
    }
    return index;
}

class Composer {
public:
    Composer(GifFileType* gif, Picture& canvas, IOControl& io, int lastFrame)
        : gif_(gif), canvas_(canvas), io_(io), lastFrame_(lastFrame) {}

    // Draws the frame whose descriptor was just read.
    bool DrawFrame(int frame, const GraphicsControlBlock& gcb) {
        const GifImageDesc& desc = gif_->Image;
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif_->SColorMap;
        if (!map || desc.Width <= 0 || desc.Height <= 0 || desc.Width > kMaxPixels)
            return false;
        line_.resize(static_cast<size_t>(desc.Width));
        const Rect clip = ClipToCanvas(desc, canvas_.width, canvas_.height);
        for (int i = 0; i < desc.Height; ++i) {
            // Rows off the canvas are read as well, because the compressed data can only be
            // decoded in sequence.
            if (DGifGetLine(gif_, line_.data(), desc.Width) == GIF_ERROR)
                return false;
            const int y = desc.Top + (desc.Interlace ? InterlacedRow(i, desc.Height) : i);
            if (y >= clip.top && y < clip.top + clip.height)
                DrawLine(y, desc.Left, clip, map, gcb.TransparentColor);
            // Each frame gets an equal share: with lastFrame_ 3, row 50 of 100 in frame 1 reports
            // (100 + 50) / 4 = 37.
            io_.Progress(
                static_cast<int>((frame * 100LL + i * 100LL / desc.Height) / (lastFrame_ + 1)));
            // Checked after the callback, which may itself have set the abort flag.
            if (io_.Aborted())
                return false;
        }
        return true;
    }

private:
    void DrawLine(int y, int frameLeft, const Rect& clip, const ColorMapObject* map,
                  int transparent) {
        uint8_t* row = canvas_.pixels.data() + canvas_.Stride() * y;
        for (int x = clip.left; x < clip.left + clip.width; ++x) {
            // line_ starts at the frame's left edge, not the canvas's: with Left 90, canvas column
            // 95 reads entry 5.
            const int index = line_[static_cast<size_t>(x - frameLeft)];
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

    GifFileType* gif_;
    Picture& canvas_;
    IOControl& io_;
    int lastFrame_;
    std::vector<GifPixelType> line_;
};

// Writers that leave the screen size at zero mean "as large as the first frame".
bool AllocateCanvas(const GifFileType& gif, Picture& canvas) {
    const GifImageDesc& first = gif.Image;
    const int width = gif.SWidth > 0 ? gif.SWidth : first.Left + first.Width;
    const int height = gif.SHeight > 0 ? gif.SHeight : first.Top + first.Height;
    return AllocatePicture(canvas, width, height, PixelFormat::RGBA8);
}

} // namespace

int CountGifFrames(const std::vector<uint8_t>& bytes) {
    GifReader reader(bytes);
    GifFileType* gif = reader.get();
    if (!gif)
        return 0;
    int frames = 0;
    GraphicsControlBlock gcb = NoControl();
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return frames;
        if (type == TERMINATE_RECORD_TYPE)
            return frames;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!ReadExtension(gif, gcb))
                return frames;
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR || !SkipRaster(gif))
                return frames;
            // Counted only once its data has been read to the end, so a truncated last frame is
            // left out.
            ++frames;
        }
    }
}

LoadStatus DecodeGif(const std::vector<uint8_t>& bytes, int frame, IOControl& io, Picture& out) {
    out = Picture{};
    GifReader reader(bytes);
    GifFileType* gif = reader.get();
    if (!gif || frame < 0)
        return LoadStatus::Failed;
    // The canvas is allocated once a frame with a real size is seen, so a
    // screen size with no picture behind it costs nothing.
    Picture canvas;
    // Keeps a reference to the still empty canvas, which must be allocated before the first
    // DrawFrame.
    Composer composer(gif, canvas, io, frame);
    io.Progress(0);
    GraphicsControlBlock gcb = NoControl();
    GraphicsControlBlock previous = NoControl();
    Rect previousRect{0, 0, 0, 0};
    std::vector<uint8_t> saved; // the canvas before a "restore to previous" frame
    for (int current = 0;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE)
            return LoadStatus::Failed; // the frame does not exist or is cut off
        if (type == EXTENSION_RECORD_TYPE) {
            if (!ReadExtension(gif, gcb))
                return LoadStatus::Failed;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR || gif->Image.Width <= 0 || gif->Image.Height <= 0)
            return LoadStatus::Failed;
        if (!canvas.HasPixels() && !AllocateCanvas(*gif, canvas))
            return LoadStatus::Failed;
        // The previous frame leaves the canvas as its disposal says.
        if (previous.DisposalMode == DISPOSE_BACKGROUND)
            ClearRect(canvas, previousRect);
        else if (previous.DisposalMode == DISPOSE_PREVIOUS && !saved.empty())
            canvas.pixels = saved;
        // Taken after the previous disposal and before drawing, so it holds the state to return
        // to; the requested frame needs no copy, as nothing is drawn after it.
        if (gcb.DisposalMode == DISPOSE_PREVIOUS && current < frame)
            saved = canvas.pixels;
        if (!composer.DrawFrame(current, gcb))
            return LoadStatus::Failed;
        // Leaves before the requested frame's own disposal is applied, which could wipe or undo
        // it.
        if (current == frame)
            break;
        previous = gcb;
        // Worked out now, because the next DGifGetImageDesc overwrites gif->Image.
        previousRect = ClipToCanvas(gif->Image, canvas.width, canvas.height);
        gcb = NoControl();
        ++current;
    }
    io.Progress(100);
    DropOpaqueAlpha(canvas);
    out = std::move(canvas);
    return LoadStatus::Ok;
}

} // namespace imaging::detail
