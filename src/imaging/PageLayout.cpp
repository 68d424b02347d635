/*
 * Computes where pictures go on a PDF page and, for some layouts, how large the page is.
 * LayoutPage chooses between the classic placement, a page sized around its pictures and a fixed
 * page size; the last two get their grid from GridFor and place pictures through FillPage and
 * PlaceInCell. Sizes are in points and y runs upwards from the bottom edge, so the top row has the
 * largest y. LayoutPictureOf supplies sides as shown, and LayoutLeavesRoom tests whether margins
 * and gaps leave usable cells.
 */
#include "imaging/PageLayout.h"

#include "imaging/Orientation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace imaging {
namespace {

constexpr double kDefaultDpi = 96;

// The classic placement: s = min(pageW / w, pageH / h), the drawn size cut
// to whole points (integer arithmetic, so 1000 x 500 on 595 points gives
// exactly 595 x 297), anchored top-left.
PlacedPicture ClassicPlacement(const LayoutPicture& p, int pageW, int pageH) {
    const int64_t pw = pageW, ph = pageH, iw = std::max(1, p.width), ih = std::max(1, p.height);
    int64_t w = 0, h = 0;
    // Compares pageW / w with pageH / h by cross-multiplying in 64 bits, which avoids rounding and
    // int overflow. For 1000 x 500 on 595 x 842, 297500 <= 842000, so the width decides.
    if (pw * ih <= ph * iw) { // the width limits the scale
        w = pw;
        h = ih * pw / iw;
    } else {
        h = ph;
        w = iw * ph / ih;
    }
    PlacedPicture placed;
    // A very long, thin picture can round down to 0 points on one side; it is kept at 1.
    placed.draw.w = static_cast<double>(std::max<int64_t>(1, w));
    placed.draw.h = static_cast<double>(std::max<int64_t>(1, h));
    placed.draw.y = pageH - placed.draw.h;
    placed.clip = {0, 0, static_cast<double>(pageW), static_cast<double>(pageH)};
    return placed;
}

// The picture's size in points at its resolution.
std::pair<double, double> NaturalSize(const LayoutPicture& p) {
    // 960 pixels at 96 dpi give 720 points. Taking at least one pixel keeps the result above zero,
    // as PlaceInCell divides by it.
    return {std::max(1, p.width) * 72.0 / UsedResolution(p.dpiX),
            std::max(1, p.height) * 72.0 / UsedResolution(p.dpiY)};
}

PlacedPicture PlaceInCell(const TPageLayout& layout, const LayoutPicture& picture,
                          const PdfRect& cell) {
    const auto [nw, nh] = NaturalSize(picture);
    // The smaller ratio shows the whole picture, the larger covers the cell. For 720 x 360 points
    // in a 500 x 700 cell they are about 0.69 and 1.94: fitting draws 500 x 250, Fill draws 1400 x
    // 700 and is clipped. Shrink caps the fitting scale at 1, so small pictures are not enlarged.
    const double fitScale = std::min(cell.w / nw, cell.h / nh);
    double s = fitScale;
    if (layout.fit == TPageFit::Shrink)
        s = std::min(1.0, fitScale);
    else if (layout.fit == TPageFit::Fill)
        s = std::max(cell.w / nw, cell.h / nh);
    PlacedPicture placed;
    placed.clip = cell;
    PdfRect& d = placed.draw;
    d.w = nw * s;
    d.h = nh * s;
    if (layout.align == TPageAlign::Center) {
        d.x = cell.x + (cell.w - d.w) / 2;
        d.y = cell.y + (cell.h - d.h) / 2;
    } else {
        d.x = cell.x;
        d.y = cell.y + cell.h - d.h;
    }
    // Multiplying the scale back can exceed the cell by a rounding error, which must not count as
    // clipping.
    constexpr double kTolerance = 1e-6;
    placed.clipped = d.w > cell.w + kTolerance || d.h > cell.h + kTolerance;
    return placed;
}

// Places the pictures in the cells of a page of the given size.
PageGeometry FillPage(const TPageLayout& layout, double pageW, double pageH, int cols, int rows,
                      const std::vector<LayoutPicture>& pictures) {
    PageGeometry g;
    g.pageW = pageW;
    g.pageH = pageH;
    const auto& m = layout.margins; // top, right, bottom, left
    const double areaW = pageW - m[1] - m[3];
    const double areaH = pageH - m[0] - m[2];
    const double cellW = (areaW - (cols - 1) * layout.gap) / cols;
    const double cellH = (areaH - (rows - 1) * layout.gap) / rows;
    // Cells fill from left to right, then downwards, so callers should pass no more pictures than
    // cols * rows. On a 220 x 420 page with margins of 10, a gap of 20 and a 2 x 2 grid, cells are
    // 90 x 190; picture 0 starts at (10, 210) and picture 3 at (120, 10).
    for (size_t k = 0; k < pictures.size(); ++k) {
        const int col = static_cast<int>(k) % cols;
        const int row = static_cast<int>(k) / cols;
        const PdfRect cell{m[3] + col * (cellW + layout.gap),
                           m[2] + areaH - (row + 1) * cellH - row * layout.gap, cellW, cellH};
        g.pictures.push_back(PlaceInCell(layout, pictures[k], cell));
    }
    return g;
}

// The area of the pictures that shows on the page.
double ShownArea(const PageGeometry& g) {
    double area = 0;
    // Taking the smaller side each way gives the overlap, because both alignments leave the
    // shorter extent inside the longer one.
    for (const PlacedPicture& p : g.pictures)
        area += std::min(p.draw.w, p.clip.w) * std::min(p.draw.h, p.clip.h);
    return area;
}

} // namespace

// Missing or implausible values, NaN included, fall back to the default; 10 and 10000 themselves
// are accepted.
double UsedResolution(double dpi) {
    return dpi >= 10 && dpi <= 10000 ? dpi : kDefaultDpi;
}

LayoutPicture LayoutPictureOf(const Picture& picture) {
    LayoutPicture p{picture.width, picture.height, picture.dpiX, picture.dpiY};
    // The layout works with the shown sides: 4000 x 3000 stored with orientation 6 is laid out as
    // 3000 x 4000.
    if (SwapsSides(ValidOrientation(picture.orientation))) {
        std::swap(p.width, p.height);
        std::swap(p.dpiX, p.dpiY);
    }
    return p;
}

void GridFor(const TPageLayout& layout, bool landscapePage, int* cols, int* rows) {
    *cols = std::max(1, layout.cols);
    *rows = std::max(1, layout.rows);
    // Explicit columns and rows are used as given, whatever the page's shape; only the perPage
    // grids below are turned for landscape.
    if (layout.perPage <= 0)
        return;
    *cols = *rows = 1;
    // A perPage value that is not in the table leaves a single cell.
    for (const auto& grid : kPerPageGrids)
        if (grid[0] == layout.perPage) {
            *cols = grid[1];
            *rows = grid[2];
        }
    if (landscapePage)
        std::swap(*cols, *rows);
}

bool LayoutLeavesRoom(const TPageLayout& layout, double pageW, double pageH) {
    const auto& m = layout.margins;
    for (double v : m)
        if (!(v >= 0) || !std::isfinite(v))
            return false;
    if (!(layout.gap >= 0) || !std::isfinite(layout.gap))
        return false;
    // Here the page is built around the pictures, so margins and gaps cannot use up the cells.
    if (layout.pictureSize)
        return true;
    auto room = [&](double w, double h) {
        int cols = 1, rows = 1;
        GridFor(layout, w > h, &cols, &rows);
        // A cell smaller than a point draws nothing anyone could see.
        return (w - m[1] - m[3] - (cols - 1) * layout.gap) / cols >= 1 &&
               (h - m[0] - m[2] - (rows - 1) * layout.gap) / rows >= 1;
    };
    const double shortSide = std::min(pageW, pageH), longSide = std::max(pageW, pageH);
    switch (layout.orientation) {
    case TPageOrientation::Portrait:
        return room(pageW, pageH);
    case TPageOrientation::Landscape:
        return room(longSide, shortSide);
    case TPageOrientation::Auto:
        break;
    }
    // Auto picks the direction from the pictures, which are not known here, so both directions
    // must leave room.
    return room(longSide, shortSide) && room(shortSide, longSide);
}

PageGeometry LayoutPage(const PdfPageParams& params, const std::vector<LayoutPicture>& pictures) {
    const TPageLayout& layout = params.layout;
    if (layout.IsDefault()) {
        PageGeometry g;
        g.pageW = params.pageW;
        g.pageH = params.pageH;
        for (const LayoutPicture& p : pictures)
            g.pictures.push_back(ClassicPlacement(p, params.pageW, params.pageH));
        return g;
    }
    const auto& m = layout.margins;
    if (layout.pictureSize) {
        // Each cell is as large as the largest picture of the page, so every
        // picture keeps its own size.
        double cellW = 0, cellH = 0;
        for (const LayoutPicture& p : pictures) {
            const auto [w, h] = NaturalSize(p);
            cellW = std::max(cellW, w);
            cellH = std::max(cellH, h);
        }
        // Without pictures the cell would be 0 x 0, so the listed page size stands in.
        if (pictures.empty()) {
            cellW = params.pageW;
            cellH = params.pageH;
        }
        int cols = 1, rows = 1;
        // The page has no shape yet, so the grid is taken unturned.
        GridFor(layout, false, &cols, &rows);
        // Two columns of 200 points with a gap of 10 and side margins of 20 make a page 450 wide;
        // FillPage then divides it back into the same cells.
        const double pageW = cols * cellW + (cols - 1) * layout.gap + m[1] + m[3];
        const double pageH = rows * cellH + (rows - 1) * layout.gap + m[0] + m[2];
        return FillPage(layout, pageW, pageH, cols, rows, pictures);
    }
    const double shortSide = std::min(params.pageW, params.pageH);
    const double longSide = std::max(params.pageW, params.pageH);
    // Turns the page as asked, whichever way round its size was listed.
    auto pageOf = [&](bool landscape) {
        int cols = 1, rows = 1;
        GridFor(layout, landscape, &cols, &rows);
        return landscape ? FillPage(layout, longSide, shortSide, cols, rows, pictures)
                         : FillPage(layout, shortSide, longSide, cols, rows, pictures);
    };
    switch (layout.orientation) {
    case TPageOrientation::Landscape:
        return pageOf(true);
    case TPageOrientation::Auto:
        if (layout.Cells() == 1 && !pictures.empty()) {
            const auto [w, h] = NaturalSize(pictures.front());
            // A single picture decides by its own shape in points, not pixels, as its two
            // resolutions may differ; a square one gets portrait.
            return pageOf(w > h);
        } else {
            PageGeometry portrait = pageOf(false);
            PageGeometry landscape = pageOf(true);
            // Both directions are laid out in full and the one showing more picture area wins; a
            // tie goes to portrait.
            return ShownArea(landscape) > ShownArea(portrait) ? landscape : portrait;
        }
    case TPageOrientation::Portrait:
        break;
    }
    // Portrait is the size as listed (a listed landscape size stays so).
    int cols = 1, rows = 1;
    GridFor(layout, params.pageW > params.pageH, &cols, &rows);
    return FillPage(layout, params.pageW, params.pageH, cols, rows, pictures);
}

// If the layout has several cells, the picture takes the first one, at the top left.
PageGeometry LayoutSinglePage(const PdfPageParams& params, const LayoutPicture& picture) {
    return LayoutPage(params, {picture});
}

} // namespace imaging
