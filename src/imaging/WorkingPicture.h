#pragma once

// The engine's one working picture: every picture is loaded into it, prepared
// and written from it, one at a time.

#include "imaging/ImageIO.h"
#include "imaging/PdfWriter.h"

#include <memory>

namespace imaging {

class WorkingPicture {
public:
    WorkingPicture();
    ~WorkingPicture();

    // Each load and write clears the abort flag when it starts; the progress
    // callback may set it again to stop that load or write early.
    IOControl& Io() { return io_; }
    void SetAborting(bool on) { io_.aborting = on; }

    // Stay in effect for later RAW loads.
    void SetRawOptions(const RawOptions& options) { raw_ = options; }

    LoadStatus LoadFromFile(const QString& path);         // the first image
    LoadStatus LoadFrame(const QString& path, int index); // TIFF or GIF frame
    void RemoveAlphaChannel();
    void SetPdfParams(const PdfPageParams& params) { params_ = params; }
    const PdfPageParams& PdfParams() const { return params_; }

    WriteStatus SaveToPdf(const QString& path); // one-page file

    WriteStatus CreatePdfFile(const QString& path);
    WriteStatus AddPdfPage();
    WriteStatus ClosePdfFile();
    void DiscardPdfFile(); // drops the open document; nothing is written

    const Picture& Current() const { return picture_; }
    bool PdfFileOpen() const { return document_ && document_->IsOpen(); }

private:
    bool PreparePixels(); // decodes a JPEG source unless it goes in unchanged

    IOControl io_;
    RawOptions raw_;
    PdfPageParams params_;
    Picture picture_;
    std::unique_ptr<PdfDocument> document_;
};

} // namespace imaging
