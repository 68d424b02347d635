#pragma once

// The window's Size choices: how far pictures are brought down for smaller
// PDFs, in the order of its list. The last, Custom, takes its resolution and
// quality from two fields.

#include <array>
#include <cstdint>

struct TSizeChoice {
    const char* label;
    int32_t MaxDpi;  // 0: no cap
    int32_t Quality; // 0: the writer's own
};

inline constexpr std::array<TSizeChoice, 5> kSizeChoices{{
    {"Original", 0, 0},
    {"Print (300 dpi)", 300, 0},
    {"Screen (150 dpi)", 150, 0},
    {"E-mail (96 dpi, quality 60)", 96, 60},
    {"Custom", 0, 0},
}};

inline constexpr int kCustomSizeIndex = 4;

// The Colour choices, their index being TPdfFormatInfo's Colour.
inline constexpr std::array<const char*, 3> kColourChoices{
    {"Keep", "Grayscale", "Black and white"}};
