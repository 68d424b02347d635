/*
 * Swaps LZW for Flate in archival files, as PDF/A forbids the LZW filter.
 */
#include "imaging/PdfParams.h"

namespace imaging {

PdfCompression WrittenCompression(PdfCompression chosen, bool archival) {
    return archival && chosen == PdfCompression::Lzw ? PdfCompression::Flate : chosen;
}

} // namespace imaging
