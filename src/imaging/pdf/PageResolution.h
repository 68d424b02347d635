#pragma once

// A picture's resolution on its page, from the one placement rule.

#include "imaging/PdfParams.h"
#include "imaging/pdf/PdfPageLayout.h"

namespace imaging {

// The size, in points, the page's placement draws a picture of that shown
// (upright) size at.
PagePlacement DrawnSize(int shownW, int shownH, const PdfPageParams& params);

// The shown size a picture of shown size w x h is brought down to so that
// it is drawn at no more than the params' cap; false (and w, h unchanged)
// when there is no cap or it is at or below it already. Never enlarges.
bool CappedSize(int shownW, int shownH, const PdfPageParams& params, int* w, int* h);

} // namespace imaging
