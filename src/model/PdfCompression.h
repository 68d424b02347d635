#pragma once

// How a PDF's pictures are compressed, as the window's list (in this order)
// and the command's --compression name the choices.

#include <cstdint>

enum class PdfCompression : int32_t { None = 0, Dct = 1, Lzw = 2, Flate = 3 };
