#pragma once

// Where pictures go on their page and how large the page is: the one
// placement rule of the program. The PDF writer draws by it; whatever needs
// a picture's drawn size or position (a resolution cap, a text layer) asks
// it too.

#include "imaging/PdfParams.h"
#include "imaging/Picture.h"

#include <vector>

namespace imaging {

// Points, in the page's own coordinates: origin at the bottom-left corner.
struct PdfRect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
};

// A picture as shown (turned upright by its orientation): its size in pixels
// and the resolution it records, 0 when none.
struct LayoutPicture {
    int width = 0;
    int height = 0;
    double dpiX = 0;
    double dpiY = 0;
};

// The picture's shown size and resolution (sides swapped by its orientation).
LayoutPicture LayoutPictureOf(const Picture& picture);

struct PlacedPicture {
    PdfRect draw;         // the shown picture fills this box
    PdfRect clip;         // the area it may cover (its cell inside the margins)
    bool clipped = false; // draw reaches beyond clip (fill), so a clip is needed
};

struct PageGeometry {
    double pageW = 0;
    double pageH = 0;
    std::vector<PlacedPicture> pictures; // one per picture given, in order
};

// The resolution a layout uses: the recorded one, or 96 dpi when there is
// none or it is absurd (below 10 or above 10,000).
double UsedResolution(double dpi);

// The page for `pictures`, the pictures of one page in list order (at most
// the layout's cell count; none gives the empty page). Under the default
// layout this is the classic page: the chosen size, each drawn size cut to
// whole points and anchored top-left.
PageGeometry LayoutPage(const PdfPageParams& params, const std::vector<LayoutPicture>& pictures);

// The page of a picture alone on it (one PDF per picture, or one cell per
// page).
PageGeometry LayoutSinglePage(const PdfPageParams& params, const LayoutPicture& picture);

// The columns and rows of the layout's cells on a page of that shape.
void GridFor(const TPageLayout& layout, bool landscapePage, int* cols, int* rows);

// Whether the margins and gaps leave room for a picture on a page of that
// size in every orientation the layout may give it.
bool LayoutLeavesRoom(const TPageLayout& layout, double pageW, double pageH);

} // namespace imaging
