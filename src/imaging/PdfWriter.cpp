/*
 * Builds a PDF of one picture per page on top of a PdfObjectWriter. Create writes the header and
 * catalog, AddPage appends the objects of a page, and Close writes the page tree and document
 * information and commits the file. The page tree comes last because its list of pages is complete
 * only then. A document is open exactly as long as it holds a writer; Close and Discard both give
 * the writer up.
 */
#include "imaging/PdfWriter.h"

#include "imaging/Orientation.h"
#include "imaging/PdfImageStream.h"
#include "imaging/PdfObjectWriter.h"
#include "imaging/PdfPageLayout.h"
#include "imaging/PdfString.h"

#include <optional>
#include <vector>

namespace imaging {
namespace {

// Create reserves these two first and fails if the writer hands out other numbers, since the
// catalog and the blank page name the page tree literally as "2 0 R".
constexpr int kCatalog = 1;
constexpr int kPages = 2;

// The Info dictionary body, or empty when every property is empty.
QByteArray InfoDictionary(const PdfPageParams& p) {
    const std::pair<const char*, const QString*> entries[] = {
        {"/Title", &p.title},       {"/Author", &p.author},   {"/Subject", &p.subject},
        {"/Keywords", &p.keywords}, {"/Creator", &p.creator}, {"/Producer", &p.producer}};
    QByteArray body;
    for (const auto& [key, value] : entries)
        if (!value->isEmpty())
            body += QByteArray(" ") + key + " " + PdfTextString(*value);
    return body.isEmpty() ? QByteArray() : "<<" + body + " >>";
}

} // namespace

struct PdfDocument::Impl {
    std::optional<PdfObjectWriter> out;
    std::vector<int> pages; // page object numbers, in order
    // From the latest AddPage or SetDocumentInfo; Close takes the document information from it and
    // the size of a blank page.
    PdfPageParams info;

    WriteStatus WritePage(const Picture& picture, const PdfPageParams& params, IOControl& io);
};

WriteStatus PdfDocument::Impl::WritePage(const Picture& picture, const PdfPageParams& params,
                                         IOControl& io) {
    if (params.pageW < 1 || params.pageH < 1)
        return WriteStatus::Failed;
    int image = 0;
    const WriteStatus status = WriteImageObject(*out, picture, params.compression, io, &image);
    if (status != WriteStatus::Ok)
        return status;
    // The shown size decides the fit; the image goes in as stored.
    const int orientation = ValidOrientation(picture.orientation);
    // With the sides swapped, a 3000 x 2000 picture is fitted as 2000 x 3000 and comes out at 561
    // x 842 on a 595 x 842 page.
    const bool swap = SwapsSides(orientation);
    const QByteArray content =
        PageContent(PlacePicture(swap ? picture.height : picture.width,
                                 swap ? picture.width : picture.height, params.pageW, params.pageH),
                    params.pageH, orientation);
    const int contentObject = out->Reserve();
    const int page = out->Reserve();
    const QByteArray pageDict =
        "<< /Type /Page /Parent " + QByteArray::number(kPages) + " 0 R /MediaBox [0 0 " +
        QByteArray::number(params.pageW) + " " + QByteArray::number(params.pageH) +
        "] /Resources << /XObject << /Im0 " + QByteArray::number(image) + " 0 R >> >> /Contents " +
        QByteArray::number(contentObject) + " 0 R >>";
    // The content ends in a newline of its own, which the length includes, so endstream follows
    // directly.
    const bool ok =
        out->WriteObject(contentObject, "<< /Length " + QByteArray::number(content.size()) +
                                            " >>\nstream\n" + content + "endstream") &&
        out->WriteObject(page, pageDict);
    if (!ok)
        return WriteStatus::Failed;
    // Recorded only once its objects are written, so the page tree never lists a page that failed.
    pages.push_back(page);
    return WriteStatus::Ok;
}

PdfDocument::PdfDocument() : d(std::make_unique<Impl>()) {}

// An open document is finished, not dropped, and the outcome is lost. Call Close to learn it, or
// Discard first to cancel the file.
PdfDocument::~PdfDocument() {
    if (IsOpen())
        Close();
}

bool PdfDocument::IsOpen() const {
    return d->out.has_value();
}

int PdfDocument::PageCount() const {
    return static_cast<int>(d->pages.size());
}

// A document still open is cancelled, not finished, before the new one starts.
WriteStatus PdfDocument::Create(const QString& path) {
    if (IsOpen())
        Discard();
    d->pages.clear();
    d->out.emplace(path);
    if (!d->out->Open()) {
        d->out.reset();
        return WriteStatus::CreateFailed;
    }
    const int catalog = d->out->Reserve();
    const int pages = d->out->Reserve();
    // The binary comment line marks the file as binary for transfer programs.
    const bool ok = catalog == kCatalog && pages == kPages &&
                    d->out->Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") &&
                    d->out->WriteObject(kCatalog, "<< /Type /Catalog /Pages 2 0 R >>");
    if (!ok) {
        Discard();
        return WriteStatus::Failed;
    }
    return WriteStatus::Ok;
}

// The parameters are kept even if the page fails, so a document left without pages still has a
// size for its blank one. If the roll back fails as well, the document is discarded and the
// picture's status is still what comes back; IsOpen then tells whether pages can be added.
WriteStatus PdfDocument::AddPage(const Picture& picture, const PdfPageParams& params,
                                 IOControl& io) {
    if (!IsOpen())
        return WriteStatus::Failed;
    d->info = params;
    const PdfObjectWriter::Mark mark = d->out->GetMark();
    const WriteStatus status = d->WritePage(picture, params, io);
    // A page that could not be finished is cut off again, so the document
    // stays readable with the pages before it.
    if (status != WriteStatus::Ok && !d->out->RollBack(mark))
        Discard();
    return status;
}

// Holds until the next AddPage, which replaces these settings with its own.
void PdfDocument::SetDocumentInfo(const PdfPageParams& params) {
    d->info = params;
}

WriteStatus PdfDocument::Close() {
    if (!IsOpen())
        return WriteStatus::Failed;
    PdfObjectWriter& out = *d->out;
    // Common readers (poppler among them) refuse a page tree without pages,
    // so a document to which no picture could be added gets one blank page
    // of the current size.
    if (d->pages.empty()) {
        const PdfPageParams& p = d->info;
        const int page = out.Reserve();
        const bool ok =
            p.pageW >= 1 && p.pageH >= 1 &&
            out.WriteObject(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                                      QByteArray::number(p.pageW) + " " +
                                      QByteArray::number(p.pageH) + "] /Resources << >> >>");
        if (!ok) {
            Discard();
            return WriteStatus::Failed;
        }
        d->pages.push_back(page);
    }
    QByteArray kids;
    for (int page : d->pages)
        kids += QByteArray::number(page) + " 0 R ";
    bool ok = out.WriteObject(kPages, "<< /Type /Pages /Kids [" + kids.trimmed() + "] /Count " +
                                          QByteArray::number(d->pages.size()) + " >>");
    const QByteArray info = InfoDictionary(d->info);
    int infoObject = 0;
    // With no property set there is no object, and infoObject stays 0.
    if (ok && !info.isEmpty()) {
        infoObject = out.Reserve();
        ok = out.WriteObject(infoObject, info);
    }
    // Each step runs only if those before it succeeded, so a file with a failed write is never
    // committed.
    ok = ok && out.FinishFile(kCatalog, infoObject) && out.Commit();
    if (!ok)
        out.Cancel();
    // Destroys the writer that `out` refers to; the reference must not be used after this.
    d->out.reset();
    return ok ? WriteStatus::Ok : WriteStatus::Failed;
}

// Does nothing when no document is open, so it may follow an AddPage that has already discarded.
void PdfDocument::Discard() {
    if (!IsOpen())
        return;
    d->out->Cancel();
    d->out.reset();
}

WriteStatus WriteOnePagePdf(const QString& path, const Picture& picture,
                            const PdfPageParams& params, IOControl& io) {
    PdfDocument document;
    const WriteStatus created = document.Create(path);
    if (created != WriteStatus::Ok)
        return created;
    if (document.AddPage(picture, params, io) != WriteStatus::Ok) {
        // Without this the destructor would close the document, and a failed picture would leave a
        // PDF with one blank page.
        document.Discard();
        return WriteStatus::Failed;
    }
    return document.Close();
}

} // namespace imaging
