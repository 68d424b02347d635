#pragma once

// The page sizes offered for PDF pages, in the order of the page-size list.
// The point values are used as listed, not computed from the labels.

#include <array>
#include <cstdint>

struct TPageSize {
    const char* name;  // short name for the command line
    const char* label; // the list's text
    int32_t PageW;     // points
    int32_t pageH;     // points
};

inline constexpr std::array<TPageSize, 13> kPageSizes{{
    {"a0", "A0 840 x 1189 mm", 2380, 3360},
    {"a1", "A1 594 x 840 mm", 1684, 2380},
    {"a2", "A2 420 x 594 mm", 1190, 1684},
    {"a3", "A3 297 x 420 mm", 842, 1190},
    {"a4", "A4 210 x 297 mm", 595, 842},
    {"a5", "A5 148 x 210 mm", 421, 595},
    {"a6", "A6 105 x 148 mm", 297, 421},
    {"b5", "B5 177 x 250 mm", 501, 709},
    {"letter", "letter 8.5 x 11 inch", 612, 792},
    {"legal", "Legal 8.5 x 14 inch", 612, 1008},
    {"ledger", "ledger 17 x 11 inch", 1224, 792},
    {"tabloid", "Tabloid 11 x 17 inch", 792, 1224},
    {"tabloid-large", "Tabloid 17 x 22 inch", 1224, 1728},
}};

inline constexpr int kDefaultPageSizeIndex = 4; // A4

// The size used when no entry of the list is selected.
inline constexpr TPageSize kUnselectedPageSize{"", "", 842, 1190};

// The size at `index`, or the unselected size outside the list.
constexpr TPageSize PageSizeAt(int index) {
    return index >= 0 && index < static_cast<int>(kPageSizes.size()) ? kPageSizes[index]
                                                                     : kUnselectedPageSize;
}
