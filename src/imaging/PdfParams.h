#pragma once

// What the PDF side shares with its callers: how a write ended, the
// compressions and the settings of a page and its document.

#include "model/DocumentProperties.h"
#include "model/PageLayout.h"
#include "model/PdfCompression.h"

#include <QDateTime>
#include <QString>

namespace imaging {

enum class WriteStatus {
    Ok,
    CreateFailed,  // the file cannot be created
    Failed,        // anything else: a write error, aborted
    NoSpace,       // the file system (or the user's quota) is full
    SizeLimit,     // the file reached the largest size the process may write
    PictureFailed, // the picture's data cannot be read (damaged, or changed on
                   // disk since it was loaded); the document stays usable
};

using PdfCompression = ::PdfCompression;

struct PdfPageParams {
    int pageW = 595; // points
    int pageH = 842; // points
    PdfCompression compression = PdfCompression::Dct;
    DocumentProperties properties;
    // PDF/A-2b: metadata, output intent, dates and identifier; the
    // compression is then never LZW (see WrittenCompression).
    bool archival = false;
    QDateTime created; // the document's dates when archival; invalid: when it was created
    // Tesseract's languages ("eng+deu") for an invisible text layer on each
    // page; empty: no text layer, the pages as without it.
    QString ocrLanguages;
    TPageLayout layout; // orientation, margins, fit, cells (PageLayout.h places by it)
};

// The compression pictures are written with: the choice, except that an
// archival file takes no LZW; Flate, also lossless, takes its place.
PdfCompression WrittenCompression(PdfCompression chosen, bool archival);
inline PdfCompression WrittenCompression(const PdfPageParams& params) {
    return WrittenCompression(params.compression, params.archival);
}

} // namespace imaging
