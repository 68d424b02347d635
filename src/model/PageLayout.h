#pragma once

// How pictures are laid out on their pages, beside the page size. The
// default (every field as initialised) is the classic page: the chosen size,
// portrait, one picture enlarged to fit, anchored top-left, its drawn size cut
// to whole points.

#include <array>

enum class TPageOrientation { Portrait, Landscape, Auto };
enum class TPageAlign { TopLeft, Center };
enum class TPageFit {
    Fit,    // scaled to fit, small pictures enlarged
    Shrink, // only reduced; a smaller picture keeps its size at its resolution
    Fill,   // covers the whole area; the overflow is clipped
};

struct TPageLayout {
    TPageOrientation orientation = TPageOrientation::Portrait;
    std::array<double, 4> margins{0, 0, 0, 0}; // points: top, right, bottom, left
    TPageAlign align = TPageAlign::TopLeft;
    TPageFit fit = TPageFit::Fit;
    bool pictureSize = false; // the page is the picture's size at its resolution
    // Cells of a page, left to right then top to bottom. perPage > 0 names
    // one of the fixed counts, whose grid follows the page's orientation;
    // otherwise cols x rows as given.
    int perPage = 1;
    int cols = 0;
    int rows = 0;
    double gap = 5 * 72 / 25.4; // points between cells

    int Cells() const { return perPage > 0 ? perPage : cols * rows; }
    bool IsDefault() const {
        return orientation == TPageOrientation::Portrait && margins == std::array<double, 4>{} &&
               align == TPageAlign::TopLeft && fit == TPageFit::Fit && !pictureSize && Cells() == 1;
    }
    bool operator==(const TPageLayout&) const = default;
};

// The counts --per-page accepts, and the grid (columns, rows) of each on a
// portrait page; a landscape page turns it.
inline constexpr std::array<std::array<int, 3>, 9> kPerPageGrids{{
    {1, 1, 1},
    {2, 1, 2},
    {3, 1, 3},
    {4, 2, 2},
    {6, 2, 3},
    {8, 2, 4},
    {9, 3, 3},
    {12, 3, 4},
    {16, 4, 4},
}};

// The picture size entry of the page-size list, after the fixed sizes.
inline constexpr int kPictureSizeIndex = 13;
