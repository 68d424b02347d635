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

// The time as `when` gives it (local time for a run), with its offset:
QByteArray PdfDate(const QDateTime& when); // D:YYYYMMDDHHmmSS+HH'mm'
QString XmpDate(const QDateTime& when);    // YYYY-MM-DDThh:mm:ss+HH:mm, the same instant

// The document properties with what XML 1.0 cannot carry at all (most
// control characters, U+FFFE, U+FFFF) left out, so that the Info dictionary
// and the metadata packet still say the same.
PdfPageParams ArchivalProperties(const PdfPageParams& params);

// The metadata packet, UTF-8, with the params' information and the dates.
QByteArray XmpPacket(const PdfPageParams& params, const QDateTime& created);

// The trailer's /ID array, both parts the same, from what the file says.
QByteArray FileId(const QByteArray& seed);

} // namespace imaging
