#include "imaging/pdf/PdfPageLayout.h"

#include <algorithm>
#include <cstdint>

namespace imaging {

PagePlacement PlacePicture(int w, int h, int pageW, int pageH) {
    // Integer arithmetic, so 1000 x 500 on 595 points gives exactly 595 x 297.
    const int64_t pw = pageW, ph = pageH, iw = w, ih = h;
    PagePlacement p;
    if (pw * ih <= ph * iw) { // the width limits the scale
        p.drawW = pageW;
        p.drawH = static_cast<int>(ih * pw / iw);
    } else {
        p.drawH = pageH;
        p.drawW = static_cast<int>(iw * ph / ih);
    }
    p.drawW = std::max(1, p.drawW);
    p.drawH = std::max(1, p.drawH);
    return p;
}

QByteArray PageContent(const PagePlacement& placement, int pageH, int orientation) {
    // The image's unit square onto the box (x, y, w, h) the shown picture
    // fills: each orientation maps the stored corners onto the box turned or
    // mirrored, so the data itself is written unchanged.
    const int w = placement.drawW, h = placement.drawH;
    const int x = 0, y = pageH - h;
    int m[6];
    switch (orientation) {
    case 2:
        m[0] = -w, m[1] = 0, m[2] = 0, m[3] = h, m[4] = x + w, m[5] = y;
        break;
    case 3:
        m[0] = -w, m[1] = 0, m[2] = 0, m[3] = -h, m[4] = x + w, m[5] = y + h;
        break;
    case 4:
        m[0] = w, m[1] = 0, m[2] = 0, m[3] = -h, m[4] = x, m[5] = y + h;
        break;
    case 5:
        m[0] = 0, m[1] = -h, m[2] = -w, m[3] = 0, m[4] = x + w, m[5] = y + h;
        break;
    case 6:
        m[0] = 0, m[1] = -h, m[2] = w, m[3] = 0, m[4] = x, m[5] = y + h;
        break;
    case 7:
        m[0] = 0, m[1] = h, m[2] = w, m[3] = 0, m[4] = x, m[5] = y;
        break;
    case 8:
        m[0] = 0, m[1] = h, m[2] = -w, m[3] = 0, m[4] = x + w, m[5] = y;
        break;
    default:
        m[0] = w, m[1] = 0, m[2] = 0, m[3] = h, m[4] = x, m[5] = y;
        break;
    }
    QByteArray out = "q";
    for (int v : m)
        out += " " + QByteArray::number(v);
    return out + " cm /Im0 Do Q\n";
}

} // namespace imaging
