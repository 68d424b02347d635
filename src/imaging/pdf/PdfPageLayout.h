#pragma once

// Where a picture goes on its page: scaled to fit, anchored at the top-left.

#include <QByteArray>

namespace imaging {

struct PagePlacement {
    int drawW = 1; // points, whole, at least 1
    int drawH = 1;
};

// s = min(pageW / w, pageH / h); the drawn size w*s x h*s cut to whole points.
PagePlacement PlacePicture(int w, int h, int pageW, int pageH);

// The page's content stream that draws /Im0 at the placement, turned by the
// image's orientation (Orientation.h): the placement is of the shown picture.
QByteArray PageContent(const PagePlacement& placement, int pageH, int orientation = 1);

} // namespace imaging
