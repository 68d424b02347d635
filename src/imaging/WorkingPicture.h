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
    void SetAborting(bool on);

    // Stay in effect for later RAW loads.
    void SetRawOptions(const RawOptions& options) { raw_ = options; }

    LoadStatus LoadFromFile(const QString& path);         // the first image
    LoadStatus LoadFrame(const QString& path, int index); // TIFF or GIF frame

    // Starts loading the picture that will be asked for next on a worker
    // thread, while this one is written; the next LoadFrame of the same path
    // and index takes it (with its own result), any other drops it. At most
    // one picture is loaded ahead. The worker reports no progress: only the
    // calling thread ever calls the progress callback, also while LoadFrame
    // waits for the worker, and an abort set there stops the worker too.
    void LoadAhead(const QString& path, int index);
    void DropLoadAhead(); // stops and drops a picture being loaded ahead
    // The source the caller turns to after the current one (empty: none).
    void SetFollowingSource(const QString& path) { following_ = path; }
    // Loads ahead the frame after `index` of the `frames` of `path`, or after
    // its last frame the first picture of the following source.
    void LoadAheadAfter(const QString& path, int index, int frames);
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
    struct Ahead;
    bool TakeAhead(const QString& path, int index, LoadStatus& status);

    IOControl io_;
    RawOptions raw_;
    PdfPageParams params_;
    Picture picture_;
    std::unique_ptr<PdfDocument> document_;
    std::unique_ptr<Ahead> ahead_;
    QString following_;
};

} // namespace imaging
