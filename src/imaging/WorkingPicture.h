#pragma once

// The engine's one working picture: every picture is loaded into it, prepared
// and written from it, one at a time.

#include "imaging/IOControl.h"
#include "imaging/LoadStatus.h"
#include "imaging/Picture.h"
#include "imaging/pdf/PdfWriter.h"

#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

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

    // Pictures that will be asked for next are loaded on worker threads while
    // the current one is written, up to LoadAheadDepth() at once, kept in the
    // order they will be asked for. A LoadFrame of a queued path and index
    // (with the same RAW options) takes that picture and drops those queued
    // before it; any other drops them all and loads as usual. Only a picture
    // that loaded is taken: a failure is tried again on the calling thread.
    // The workers report no progress: only the calling thread ever calls the
    // progress callback, also while LoadFrame waits for a worker, and an
    // abort set there stops every worker.
    // A worker also codes the page's image for the params set when it
    // started (alpha merged onto white) and then drops the pixels, so the
    // calling thread only copies the coded stream into the file; the bytes
    // are those the calling thread would have coded. Memory is bounded by
    // the depth, whatever the number of pages: at most `depth` pictures
    // ahead, each holding its pixels until coded, then its coded stream only.
    void SetLoadAheadDepth(int depth); // 0: no loading ahead
    int LoadAheadDepth() const { return depth_; }
    void LoadAhead(const QString& path, int index); // queued last, when there is room
    void DropLoadAhead(); // stops and drops every picture being loaded ahead
    // The sources the caller turns to after the current one, in order.
    void SetFollowingSources(const QStringList& paths) { following_ = paths; }
    // Fills the queue with what follows frame `index` of the `frames` of
    // `path`: its remaining frames, then the first picture of each following
    // source. Queued pictures that are no longer wanted are dropped.
    void LoadAheadAfter(const QString& path, int index, int frames);
    // The same before the first frame of `path` is asked for: it is queued
    // too, so that it loads alongside the pictures after it.
    void LoadAheadFrom(const QString& path, int frames) { LoadAheadAfter(path, -1, frames); }
    // The path and index of each picture queued, in order.
    std::vector<std::pair<QString, int>> QueuedAhead() const;
    void RemoveAlphaChannel();
    void SetPdfParams(const PdfPageParams& params) { params_ = params; }
    const PdfPageParams& PdfParams() const { return params_; }

    // A file of that name is kept unless `existing` says to replace it (see
    // ReplacingFile); WrittenPath tells the name written.
    WriteStatus SaveToPdf(const QString& path, ExistingFile existing = ExistingFile::Keep);

    WriteStatus CreatePdfFile(const QString& path, ExistingFile existing = ExistingFile::Keep);
    WriteStatus AddPdfPage();
    int PdfPageCount() const { return document_ ? document_->PageCount() : 0; }
    WriteStatus ClosePdfFile();
    void DiscardPdfFile(); // drops the open document; nothing is written
    // The name the last file written took (see PdfDocument::WrittenPath).
    const QString& WrittenPath() const { return writtenPath_; }
    // Why the last write gave PictureFailed: the picture's pixels could not
    // be decoded (Failed, OutOfMemory), or, when Ok, its source changed on
    // disk since it was loaded.
    LoadStatus PictureStatus() const { return pictureStatus_; }

    const Picture& Current() const { return picture_; }
    // Why the page last written got no text layer although one was asked
    // for: the picture is larger than the recognizer takes, or reading it
    // failed. Both false when it got one, or when nothing was found on it.
    bool TextTooLarge() const;
    bool TextFailed() const;
    bool PdfFileOpen() const { return document_ && document_->IsOpen(); }

private:
    // Decodes a JPEG source unless it goes in unchanged, and reads the
    // words of the text layer when one is asked for; false (and the reason
    // in pictureStatus_) when that fails.
    bool PreparePixels();
    bool PreparePicture(); // the same without the text
    WriteStatus AddPageTo(PdfDocument& document);
    struct Ahead;
    using AheadQueue = std::vector<std::unique_ptr<Ahead>>;
    bool Matches(const Ahead& ahead, const QString& path, int index) const;
    std::unique_ptr<Ahead> StartAhead(const QString& path, int index);
    static void Drop(AheadQueue& queue);
    bool TakeAhead(const QString& path, int index, LoadStatus& status);

    IOControl io_;
    QString path_; // the current picture's source and frame
    int index_ = 0;
    RawOptions raw_;
    PdfPageParams params_;
    Picture picture_;
    std::unique_ptr<PdfDocument> document_;
    QString writtenPath_;
    LoadStatus pictureStatus_ = LoadStatus::Ok;
    AheadQueue ahead_;
    QStringList following_;
    int depth_;
};

} // namespace imaging
