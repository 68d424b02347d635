/*
 * Finds how large a page layout draws one picture, and from that the pixel size that keeps it
 * within a resolution cap. CappedSize turns the sides upright, takes the box from DrawnBox and
 * compares pixels with inches of 72 points.
 */
#include "imaging/pdf/PageResolution.h"

#include "imaging/Orientation.h"

#include <algorithm>
#include <cmath>

namespace imaging {

PdfRect DrawnBox(const LayoutPicture& shown, const PdfPageParams& params) {
    PdfRect box = LayoutSinglePage(params, shown).pictures.front().draw;
    const TPageLayout& layout = params.layout;
    if (layout.orientation != TPageOrientation::Auto || layout.Cells() <= 1 || layout.pictureSize)
        return box;
    for (bool landscape : {false, true}) {
        PdfPageParams turned = params;
        turned.layout.orientation =
            landscape ? TPageOrientation::Landscape : TPageOrientation::Portrait;
        // Sorting the sides gives the wanted turn whichever way the page lies: 842 by 595 becomes
        // 595 by 842 for portrait.
        turned.pageW =
            landscape ? std::max(params.pageW, params.pageH) : std::min(params.pageW, params.pageH);
        turned.pageH =
            landscape ? std::min(params.pageW, params.pageH) : std::max(params.pageW, params.pageH);
        const PdfRect drawn = LayoutSinglePage(turned, shown).pictures.front().draw;
        if (drawn.w < box.w)
            box = drawn;
    }
    return box;
}

bool CappedSize(const Picture& picture, const PdfPageParams& params, int* w, int* h) {
    const int cap = params.reduce.maxDpi;
    const bool swap = SwapsSides(ValidOrientation(picture.orientation));
    const int shownW = swap ? picture.height : picture.width;
    const int shownH = swap ? picture.width : picture.height;
    if (cap <= 0 || shownW < 1 || shownH < 1)
        return false;
    const PdfRect drawn = DrawnBox(LayoutPictureOf(picture), params);
    // Pixels over drawn inches, on either side.
    const double scale = std::min(cap * drawn.w / (72.0 * shownW), cap * drawn.h / (72.0 * shownH));
    // For 2480 pixels drawn 595.2 points wide at a cap of 150, the scale is 150 * 595.2 / (72 *
    // 2480) = 0.5, so 1240 pixels. Written as a negation, the test also turns a NaN scale away.
    if (!(scale < 1))
        return false;
    *w = std::clamp(static_cast<int>(std::floor(shownW * scale)), 1, shownW);
    *h = std::clamp(static_cast<int>(std::floor(shownH * scale)), 1, shownH);
    return true;
}

} // namespace imaging
