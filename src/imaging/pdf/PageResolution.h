#pragma once

// A picture's resolution on its page, from the one placement rule.

#include "imaging/PageLayout.h"
#include "imaging/PdfParams.h"
#include "imaging/Picture.h"

namespace imaging {

// The box, in points, the page's layout draws a picture in. Where that
// depends on the other pictures of its page (which way an auto page turns),
// the smaller of the boxes it may get.
PdfRect DrawnBox(const LayoutPicture& shown, const PdfPageParams& params);

// The shown (upright) size the picture's pixels are brought down to so that
// it is drawn at no more than the params' cap; false (and w, h unchanged)
// when there is no cap or it is at or below it already. Never enlarges.
bool CappedSize(const Picture& picture, const PdfPageParams& params, int* w, int* h);

} // namespace imaging
