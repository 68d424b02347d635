#include "imaging/pdf/PdfWriter.h"

#include "imaging/Orientation.h"
#include "imaging/PageLayout.h"
#include "imaging/PageText.h"
#include "imaging/pdf/PdfArchive.h"
#include "imaging/pdf/PdfGlyphlessFont.h"
#include "imaging/pdf/PdfImageStream.h"
#include "imaging/pdf/PdfObjectWriter.h"
#include "imaging/pdf/PdfPageLayout.h"
#include "imaging/pdf/PdfString.h"
#include "imaging/pdf/PdfTextLayer.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace imaging {
namespace {

constexpr int kCatalog = 1;
constexpr int kPages = 2;

// The Info dictionary: the properties that are not empty, and the dates,
// which every document carries so that viewers and file managers show when
// it was made (an archival file's metadata carries the same).
QByteArray InfoDictionary(const PdfPageParams& p, const QDateTime& created) {
    const DocumentProperties& d = p.properties;
    const std::pair<const char*, const QString*> entries[] = {
        {"/Title", &d.title},       {"/Author", &d.author},   {"/Subject", &d.subject},
        {"/Keywords", &d.keywords}, {"/Creator", &d.creator}, {"/Producer", &d.producer}};
    QByteArray body;
    for (const auto& [key, value] : entries)
        if (!value->isEmpty())
            body += QByteArray(" ") + key + " " + PdfTextString(*value);
    const QByteArray date = PdfLiteralString(PdfDate(created));
    body += " /CreationDate " + date + " /ModDate " + date;
    return "<<" + body + " >>";
}

} // namespace

struct PdfDocument::Impl {
    std::optional<PdfObjectWriter> out;
    std::vector<int> pages; // page object numbers, in order
    PdfPageParams info;
    // 16-bit samples, which a PNG under Flate may bring, and ICC profiles of
    // version 4 are PDF 1.5's; the catalog then says so, as the header is
    // written before any page.
    bool newerVersion = false;
    QDateTime created; // when Create was called
    // Profile streams of an archival file, written once, when a page first
    // needs them; 0 until then.
    int grayProfile = 0;
    int cmykProfile = 0;
    int textFont = 0; // the text layer's font, written with the first page that has text
    QString writtenPath;

    // Tells a full disk and a size limit from other failures of the file.
    WriteStatus Classify(WriteStatus status) const {
        if (status != WriteStatus::Failed || !out)
            return status;
        if (out->NoSpace())
            return WriteStatus::NoSpace;
        return out->OverSizeLimit() ? WriteStatus::SizeLimit : status;
    }

    int ProfileObject(ImageColor color);
    bool WriteArchivalParts(const PdfPageParams& properties, const QDateTime& created,
                            int* metadata, int* intentProfile);
    WriteStatus WritePage(const Picture& picture, const PdfPageParams& params, IOControl& io);
    // Writes the page of the pictures waiting for it.
    WriteStatus FinishPage(const PdfPageParams& params);

    // The images written for the page being filled, several per page.
    struct Cell {
        int image;
        ImageColor color;
        int orientation;
        LayoutPicture shown;
        std::shared_ptr<const PageText> text; // the words read on it, if any
    };
    std::vector<Cell> pending;
};

WriteStatus PdfDocument::Impl::WritePage(const Picture& picture, const PdfPageParams& params,
                                         IOControl& io) {
    if (params.pageW < 1 || params.pageH < 1)
        return WriteStatus::Failed;
    if (params.compression == PdfCompression::Flate || params.archival || picture.icc)
        newerVersion = true;
    int image = 0;
    ImageColor color = ImageColor::Rgb;
    const PdfCompression compression = WrittenCompression(params);
    const WriteStatus status =
        WriteImageObject(*out, picture, compression, io, &image, params.archival, &color);
    if (status != WriteStatus::Ok)
        return status;
    // With an RGB output intent, gray and CMYK images need a device-independent
    // meaning: the page's default colour space gives it.
    if (params.archival && color != ImageColor::Rgb && ProfileObject(color) == 0)
        return WriteStatus::Failed;
    // The image goes in as stored; the page draws it turned upright.
    pending.push_back({image, color, ValidOrientation(picture.orientation),
                       LayoutPictureOf(picture), picture.text});
    if (static_cast<int>(pending.size()) >= std::max(1, params.layout.Cells()))
        return FinishPage(params);
    return WriteStatus::Ok;
}

WriteStatus PdfDocument::Impl::FinishPage(const PdfPageParams& params) {
    std::vector<LayoutPicture> shown;
    std::vector<int> orientations;
    std::vector<std::shared_ptr<const PageText>> texts;
    QByteArray images;
    bool gray = false, cmyk = false;
    for (size_t k = 0; k < pending.size(); ++k) {
        shown.push_back(pending[k].shown);
        orientations.push_back(pending[k].orientation);
        texts.push_back(pending[k].text);
        images += (k ? " /Im" : "/Im") + QByteArray::number(static_cast<qulonglong>(k)) + " " +
                  QByteArray::number(pending[k].image) + " 0 R";
        gray = gray || pending[k].color == ImageColor::Gray;
        cmyk = cmyk || pending[k].color == ImageColor::Cmyk;
    }
    pending.clear();
    QByteArray colorSpaces;
    if (params.archival && (gray || cmyk)) {
        colorSpaces = " /ColorSpace <<";
        if (gray)
            colorSpaces += " /DefaultGray [/ICCBased " + QByteArray::number(grayProfile) + " 0 R]";
        if (cmyk)
            colorSpaces += " /DefaultCMYK [/ICCBased " + QByteArray::number(cmykProfile) + " 0 R]";
        colorSpaces += " >>";
    }
    const PageGeometry geometry = LayoutPage(params, shown);
    QByteArray content = PageContent(geometry, orientations);
    // Each picture's words go over it where it is drawn.
    QByteArray fonts;
    for (size_t k = 0; k < texts.size() && k < geometry.pictures.size(); ++k) {
        if (!texts[k] || !texts[k]->HasWords())
            continue;
        const PlacedPicture& placed = geometry.pictures[k];
        const QByteArray text =
            TextLayerContent(*texts[k], placed.draw, placed.clipped ? &placed.clip : nullptr, "F0");
        if (text.isEmpty())
            continue;
        if (textFont == 0 && (textFont = WriteGlyphlessFont(*out)) == 0)
            return WriteStatus::Failed;
        content += text;
        fonts = " /Font << /F0 " + QByteArray::number(textFont) + " 0 R >>";
    }
    const int contentObject = out->Reserve();
    const int page = out->Reserve();
    const QByteArray pageDict = "<< /Type /Page /Parent " + QByteArray::number(kPages) +
                                " 0 R /MediaBox [0 0 " + PdfNumber(geometry.pageW) + " " +
                                PdfNumber(geometry.pageH) + "] /Resources << /XObject << " +
                                images + " >>" + fonts + colorSpaces + " >> /Contents " +
                                QByteArray::number(contentObject) + " 0 R >>";
    const bool ok =
        out->WriteObject(contentObject, "<< /Length " + QByteArray::number(content.size()) +
                                            " >>\nstream\n" + content + "endstream") &&
        out->WriteObject(page, pageDict);
    if (!ok)
        return WriteStatus::Failed;
    pages.push_back(page);
    return WriteStatus::Ok;
}

namespace {

bool WriteStreamObject(PdfObjectWriter& out, int object, const QByteArray& dict,
                       const QByteArray& data) {
    return out.WriteObject(object, "<<" + dict + " /Length " + QByteArray::number(data.size()) +
                                       " >>\nstream\n" + data + "\nendstream");
}

} // namespace

int PdfDocument::Impl::ProfileObject(ImageColor color) {
    int& object = color == ImageColor::Gray ? grayProfile : cmykProfile;
    if (object != 0)
        return object;
    const QByteArray profile = color == ImageColor::Gray ? GrayProfile() : CmykProfile();
    const int number = out->Reserve();
    const QByteArray n = color == ImageColor::Gray ? "1" : "4";
    if (profile.isEmpty() || !WriteStreamObject(*out, number, " /N " + n, profile))
        return 0;
    object = number;
    return object;
}

bool PdfDocument::Impl::WriteArchivalParts(const PdfPageParams& properties, const QDateTime& when,
                                           int* metadata, int* intentProfile) {
    const QByteArray srgb = SrgbProfile();
    *intentProfile = out->Reserve();
    *metadata = out->Reserve();
    return !srgb.isEmpty() && WriteStreamObject(*out, *intentProfile, " /N 3", srgb) &&
           WriteStreamObject(*out, *metadata, " /Type /Metadata /Subtype /XML",
                             XmpPacket(properties, when));
}

PdfDocument::PdfDocument() : d(std::make_unique<Impl>()) {}

PdfDocument::~PdfDocument() {
    if (IsOpen())
        Close();
}

bool PdfDocument::IsOpen() const {
    return d->out.has_value();
}

int PdfDocument::PageCount() const {
    return static_cast<int>(d->pages.size()) + (d->pending.empty() ? 0 : 1);
}

const QString& PdfDocument::WrittenPath() const {
    return d->writtenPath;
}

WriteStatus PdfDocument::Create(const QString& path, ExistingFile existing) {
    if (IsOpen())
        Discard();
    d->pages.clear();
    d->pending.clear();
    d->out.emplace(path, existing);
    if (!d->out->Open()) {
        const bool noSpace = d->out->NoSpace();
        d->out.reset();
        return noSpace ? WriteStatus::NoSpace : WriteStatus::CreateFailed;
    }
    const int catalog = d->out->Reserve();
    const int pages = d->out->Reserve();
    // The binary comment line marks the file as binary for transfer programs.
    d->newerVersion = false;
    d->grayProfile = d->cmykProfile = d->textFont = 0;
    d->created = QDateTime::currentDateTime(); // local time, shown with its offset
    const bool ok =
        catalog == kCatalog && pages == kPages && d->out->Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    if (!ok) {
        const WriteStatus status = d->Classify(WriteStatus::Failed);
        Discard();
        return status;
    }
    return WriteStatus::Ok;
}

WriteStatus PdfDocument::AddPage(const Picture& picture, const PdfPageParams& params,
                                 IOControl& io) {
    if (!IsOpen())
        return WriteStatus::Failed;
    d->info = params;
    const PdfObjectWriter::Mark mark = d->out->GetMark();
    const WriteStatus status = d->Classify(d->WritePage(picture, params, io));
    // A page that could not be finished is cut off again, so the document
    // stays readable with the pages before it.
    if (status != WriteStatus::Ok) {
        if (!d->out->RollBack(mark)) {
            Discard();
        } else {
            // Profiles written with the page went with it.
            for (int* profile : {&d->grayProfile, &d->cmykProfile, &d->textFont})
                if (*profile >= static_cast<int>(mark.objects))
                    *profile = 0;
        }
    }
    return status;
}

void PdfDocument::SetDocumentInfo(const PdfPageParams& params) {
    d->info = params;
}

WriteStatus PdfDocument::Close() {
    if (!IsOpen())
        return WriteStatus::Failed;
    PdfObjectWriter& out = *d->out;
    // A page still being filled ends with the pictures it has.
    if (!d->pending.empty() && d->FinishPage(d->info) != WriteStatus::Ok) {
        const WriteStatus status = d->Classify(WriteStatus::Failed);
        Discard();
        return status;
    }
    // Common readers (poppler among them) refuse a page tree without pages,
    // so a document to which no picture could be added gets one blank page
    // of the current size.
    if (d->pages.empty()) {
        const PdfPageParams& p = d->info;
        const PageGeometry empty = LayoutPage(p, {});
        const int page = out.Reserve();
        const bool ok = p.pageW >= 1 && p.pageH >= 1 &&
                        out.WriteObject(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                                                  PdfNumber(empty.pageW) + " " +
                                                  PdfNumber(empty.pageH) + "] /Resources << >> >>");
        if (!ok) {
            const WriteStatus status = d->Classify(WriteStatus::Failed);
            Discard();
            return status;
        }
        d->pages.push_back(page);
    }
    QByteArray kids;
    for (int page : d->pages)
        kids += QByteArray::number(page) + " 0 R ";
    const PdfPageParams p = d->info.archival ? ArchivalProperties(d->info) : d->info;
    const QDateTime created = p.created.isValid() ? p.created : d->created;
    QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R";
    if (d->newerVersion)
        catalog += " /Version /1.5";
    int metadata = 0, intentProfile = 0;
    bool ok = true;
    if (p.archival) {
        ok = d->WriteArchivalParts(p, created, &metadata, &intentProfile);
        catalog += " /Metadata " + QByteArray::number(metadata) +
                   " 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1"
                   " /OutputConditionIdentifier (sRGB IEC61966-2.1) /Info (sRGB IEC61966-2.1)"
                   " /DestOutputProfile " +
                   QByteArray::number(intentProfile) + " 0 R >>]";
    }
    ok = ok && out.WriteObject(kCatalog, catalog + " >>") &&
         out.WriteObject(kPages, "<< /Type /Pages /Kids [" + kids.trimmed() + "] /Count " +
                                     QByteArray::number(d->pages.size()) + " >>");
    const QByteArray info = InfoDictionary(p, created);
    int infoObject = 0;
    if (ok && !info.isEmpty()) {
        infoObject = out.Reserve();
        ok = out.WriteObject(infoObject, info);
    }
    // The identifier is a digest of what the file says about itself and of
    // its size, so that the same conversion gives the same file.
    const QByteArray id =
        p.archival
            ? FileId(info + QByteArray::number(out.Offset()) + QByteArray::number(d->pages.size()))
            : QByteArray();
    ok = ok && out.FinishFile(kCatalog, infoObject, id) && out.Commit();
    const WriteStatus status = ok ? WriteStatus::Ok : d->Classify(WriteStatus::Failed);
    if (!ok)
        out.Cancel();
    else
        d->writtenPath = out.FinalPath();
    d->out.reset();
    return status;
}

void PdfDocument::Discard() {
    if (!IsOpen())
        return;
    d->out->Cancel();
    d->out.reset();
    d->pending.clear();
}

WriteStatus WriteOnePagePdf(const QString& path, const Picture& picture,
                            const PdfPageParams& params, IOControl& io, ExistingFile existing) {
    PdfDocument document;
    const WriteStatus created = document.Create(path, existing);
    if (created != WriteStatus::Ok)
        return created;
    const WriteStatus added = document.AddPage(picture, params, io);
    if (added != WriteStatus::Ok) {
        document.Discard();
        return added;
    }
    return document.Close();
}

} // namespace imaging
