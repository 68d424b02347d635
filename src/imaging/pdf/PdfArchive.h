#pragma once

// What an archival (PDF/A-2b) document carries besides its pages: colour
// profiles made with Little CMS, the XMP packet that repeats the document
// information, dates in the standard's two forms and the file identifier.

#include "imaging/PdfParams.h"

#include <QByteArray>
#include <QDateTime>

namespace imaging {

// ICC profiles: sRGB (the output intent), and gray and CMYK ones for the
// DefaultGray and DefaultCMYK colour spaces of pages whose images are gray or
// CMYK. Empty when Little CMS cannot make one.
QByteArray SrgbProfile();
QByteArray GrayProfile();
QByteArray CmykProfile();

QByteArray PdfDate(const QDateTime& when); // D:YYYYMMDDHHmmSS+00'00', in UTC
QString XmpDate(const QDateTime& when);    // YYYY-MM-DDThh:mm:ss+00:00, the same instant

// The metadata packet, UTF-8, with the params' information and the dates.
QByteArray XmpPacket(const PdfPageParams& params, const QDateTime& created);

// The trailer's /ID array, both parts the same, from what the file says.
QByteArray FileId(const QByteArray& seed);

} // namespace imaging
