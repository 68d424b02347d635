#pragma once

// What the PDF side shares with its callers: how a write ended, the
// compressions and the settings of a page and its document.

#include "model/PageLayout.h"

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

enum class PdfCompression { None = 0, Dct = 1, Lzw = 2, Flate = 3 };

struct PdfPageParams {
    int pageW = 595; // points
    int pageH = 842; // points
    PdfCompression compression = PdfCompression::Dct;
    QString title, author, subject, keywords, creator, producer; // empty: no entry
    // PDF/A-2b: metadata, output intent, dates and identifier; the
    // compression is then never LZW (see ArchivalCompression).
    bool archival = false;
    QDateTime created; // the document's dates when archival; invalid: when it was created
    // Tesseract's languages ("eng+deu") for an invisible text layer on each
    // page; empty: no text layer, the pages as without it.
    QString ocrLanguages;
    TPageLayout layout; // orientation, margins, fit, cells (PageLayout.h places by it)
};

} // namespace imaging
