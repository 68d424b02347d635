#pragma once

// GIF through giflib: frame k as a viewer shows it, composed over the earlier
// frames by their disposal rules.

#include "imaging/IOControl.h"
#include "imaging/LoadStatus.h"
#include "imaging/Picture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace imaging::detail {

// Frames whose image data is complete; 0 when the file is not a GIF.
// `cutShort`, when given, tells whether the frames stop at damaged or missing
// data rather than at the file's end, so that frames after them are lost.
int CountGifFrames(const std::vector<uint8_t>& bytes, bool* cutShort = nullptr);

// The frames of one GIF, composed in file order on one canvas that is kept
// between calls: asking for the next frame draws only that frame, so reading
// every frame in turn takes time in proportion to the file. Asking for an
// earlier frame starts again from the first.
class GifFrames {
public:
    explicit GifFrames(std::shared_ptr<const std::vector<uint8_t>> bytes);
    ~GifFrames();
    GifFrames(const GifFrames&) = delete;
    GifFrames& operator=(const GifFrames&) = delete;

    bool Opened() const;
    // Bytes of the canvas the screen size asks for; 0 when the file leaves
    // it to the first frame.
    unsigned long long ScreenBytes() const;

    // Called with each frame composed on the way to a later one.
    using Passed = std::function<void(int frame, const Picture& canvas)>;

    // Composes frame `frame` (a no-op when it is the last one composed).
    LoadStatus Compose(int frame, IOControl& io, const Passed& passed = {});
    // The last frame composed, straight RGBA8; -1 before any.
    const Picture& Canvas() const;
    int Position() const;
    // True once the file is known to hold no frame after Position().
    bool Ended() const;
    // The canvas, taken away; the next Compose starts again.
    Picture TakeCanvas();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Frame `frame` alone, from the first frame on.
LoadStatus DecodeGif(const std::vector<uint8_t>& bytes, int frame, IOControl& io, Picture& out);

} // namespace imaging::detail
