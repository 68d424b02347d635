#pragma once

// An image's embedded colour profile as an /ICCBased colour space, so a
// reader shows the colours the picture's maker saw.

#include "imaging/Picture.h"
#include "imaging/pdf/PdfObjectWriter.h"

#include <QByteArray>

namespace imaging {

// When the picture carries a profile for `channels` colour channels (1, 3 or
// 4), writes it as a stream object and sets `colorSpace` to the /ICCBased
// array naming it, with the device space it stood for as /Alternate; any
// other profile is left out and `colorSpace` is left as it was. False
// only when writing fails.
bool WriteIccColorSpace(PdfObjectWriter& out, const IccProfile& icc, int channels,
                        QByteArray& colorSpace);

} // namespace imaging
