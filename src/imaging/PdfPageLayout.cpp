/*
 * Fits a picture into a page with its proportions kept and builds the content stream that draws it
 * at the left edge, against the top.
 */
#include "imaging/PdfPageLayout.h"

#include <algorithm>
#include <cstdint>

namespace imaging {

PagePlacement PlacePicture(int w, int h, int pageW, int pageH) {
    // Integer arithmetic, so 1000 x 500 on 595 points gives exactly 595 x 297.
    const int64_t pw = pageW, ph = pageH, iw = w, ih = h;
    PagePlacement p;
    // Compares the two scales without dividing: 595 * 500 <= 842 * 1000, so the width decides.
    if (pw * ih <= ph * iw) { // the width limits the scale
        p.drawW = pageW;
        p.drawH = static_cast<int>(ih * pw / iw);
    } else {
        p.drawH = pageH;
        p.drawW = static_cast<int>(iw * ph / ih);
    }
    // A very thin picture would otherwise round down to zero and vanish.
    p.drawW = std::max(1, p.drawW);
    p.drawH = std::max(1, p.drawH);
    return p;
}

QByteArray PageContent(const PagePlacement& placement, int pageH) {
    return "q " + QByteArray::number(placement.drawW) + " 0 0 " +
           QByteArray::number(placement.drawH) + " 0 " +
           QByteArray::number(pageH - placement.drawH) + " cm /Im0 Do Q\n";
}

} // namespace imaging
