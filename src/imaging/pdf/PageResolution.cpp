#include "imaging/pdf/PageResolution.h"

#include <algorithm>
#include <cmath>

namespace imaging {
namespace {

// Above the cap on either side: pixels over drawn inches.
bool AboveCap(int w, int h, const PagePlacement& drawn, int cap) {
    return static_cast<double>(w) * 72.0 > static_cast<double>(cap) * drawn.drawW ||
           static_cast<double>(h) * 72.0 > static_cast<double>(cap) * drawn.drawH;
}

} // namespace

PagePlacement DrawnSize(int shownW, int shownH, const PdfPageParams& params) {
    return PlacePicture(shownW, shownH, params.pageW, params.pageH);
}

bool CappedSize(int shownW, int shownH, const PdfPageParams& params, int* w, int* h) {
    const int cap = params.reduce.maxDpi;
    if (cap <= 0 || shownW < 1 || shownH < 1)
        return false;
    const PagePlacement drawn = DrawnSize(shownW, shownH, params);
    if (!AboveCap(shownW, shownH, drawn, cap))
        return false;
    double scale =
        std::min(cap * drawn.drawW / (72.0 * shownW), cap * drawn.drawH / (72.0 * shownH));
    // The smaller picture is placed again by the same rule, whose whole points
    // may come out a point smaller: shrunk a little more until it fits.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const int cw = std::clamp(static_cast<int>(std::floor(shownW * scale)), 1, shownW);
        const int ch = std::clamp(static_cast<int>(std::floor(shownH * scale)), 1, shownH);
        if (!AboveCap(cw, ch, DrawnSize(cw, ch, params), cap) || (cw == 1 && ch == 1)) {
            *w = cw;
            *h = ch;
            return true;
        }
        scale *= 0.998;
    }
    return false;
}

} // namespace imaging
