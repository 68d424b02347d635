#pragma once

// Pixel work for smaller pages: area-average downscaling, gray and 1-bit.
// Each works on alpha-free pictures (Gray8, RGB8; Bilevel is left alone) and
// replaces the pixels; false when memory runs out or `abort` is set.

#include "imaging/Picture.h"

#include <atomic>

namespace imaging {

// Scales down to w x h (each side no larger than now) by area averaging:
// every new pixel is the mean of the pixels it covers, partly covered ones
// weighed by the part covered.
bool ShrinkPicture(Picture& picture, int w, int h, const std::atomic<bool>* abort = nullptr);

// RGB to 8-bit gray with the weights JPEG's luma uses (0.299, 0.587, 0.114).
bool ToGray(Picture& picture);

// 1-bit to 8-bit gray (0 or 255), so it can be scaled.
bool UnpackBilevel(Picture& picture);

// Otsu's threshold of a gray picture: the level that best splits its
// histogram in two; levels below it are black.
int OtsuThreshold(const Picture& gray);

// A gray (or RGB, made gray first) picture to 1 bit: levels below
// `threshold` black, the rest white; -1 takes Otsu's.
bool ToBilevel(Picture& picture, int threshold);

} // namespace imaging
