#pragma once

// Our own PDF writer: objects are streamed to the file as pages are added, so
// only the current page is ever held in memory.

#include "imaging/IOControl.h"
#include "imaging/PdfParams.h"
#include "imaging/Picture.h"
#include "imaging/pdf/ReplacingFile.h"

#include <QString>

#include <memory>

namespace imaging {

class PdfDocument {
public:
    PdfDocument();
    ~PdfDocument(); // closes an open document
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // `existing`: whether a file of that name may be replaced (see
    // ReplacingFile).
    WriteStatus Create(const QString& path, ExistingFile existing = ExistingFile::Keep);
    // Adds the picture as the next page; the page and document settings are
    // those of the params given here (the last call's information wins).
    WriteStatus AddPage(const Picture& picture, const PdfPageParams& params, IOControl& io);
    // Writes the page tree, information and trailer. A document to which no
    // page was added is still written, with one blank page of the current
    // size, since common readers refuse a document without pages.
    WriteStatus Close();
    // The information written at Close, when it differs from the last page's
    // params (for instance when no page could be added).
    void SetDocumentInfo(const PdfPageParams& params);
    // Drops an open document without writing it; a file it would replace is
    // left as it was.
    void Discard();
    bool IsOpen() const;
    int PageCount() const;
    // The name the last document written took (another one than asked for
    // when a file took that name meanwhile and was not to be replaced).
    const QString& WrittenPath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A one-page file.
WriteStatus WriteOnePagePdf(const QString& path, const Picture& picture,
                            const PdfPageParams& params, IOControl& io,
                            ExistingFile existing = ExistingFile::Keep);

} // namespace imaging
