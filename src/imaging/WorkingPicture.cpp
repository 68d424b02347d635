#include "imaging/WorkingPicture.h"

#include "imaging/MemoryReuse.h"

#include <chrono>
#include <future>
#include <system_error>

namespace imaging {

WorkingPicture::WorkingPicture() {
    KeepPictureBuffersForReuse();
}

// A picture loaded ahead on its own thread, with its own abort flag.
struct WorkingPicture::Ahead {
    QString path;
    int index = 0;
    RawOptions raw;
    IOControl io; // no progress callback: the worker never reaches the caller's front end
    Picture picture;
    LoadStatus status = LoadStatus::Failed;
    std::future<void> done;
};

// An open document is closed by its destructor; a picture loaded ahead is dropped.
WorkingPicture::~WorkingPicture() {
    DropLoadAhead();
}

void WorkingPicture::SetAborting(bool on) {
    io_.aborting = on;
    if (on && ahead_)
        ahead_->io.aborting = true;
}

void WorkingPicture::LoadAhead(const QString& path, int index) {
    DropLoadAhead();
    auto ahead = std::make_unique<Ahead>();
    ahead->path = path;
    ahead->index = index;
    ahead->raw = raw_;
    // A JPEG that will not pass through is decoded ahead as well.
    const bool decodeJpeg = params_.compression != PdfCompression::Dct;
    Ahead* job = ahead.get();
    try {
        job->done = std::async(std::launch::async, [job, decodeJpeg] {
            job->status = LoadPicture(job->path, job->index, job->raw, job->io, job->picture);
            if (job->status == LoadStatus::Ok && decodeJpeg && !job->picture.HasPixels() &&
                job->picture.jpeg)
                DecodeJpegSource(job->picture, job->io);
        });
    } catch (const std::system_error&) {
        return; // no thread to be had: the picture is loaded when asked for
    }
    ahead_ = std::move(ahead);
}

void WorkingPicture::LoadAheadAfter(const QString& path, int index, int frames) {
    if (index + 1 < frames)
        LoadAhead(path, index + 1);
    else if (!following_.isEmpty())
        LoadAhead(following_, 0);
}

void WorkingPicture::DropLoadAhead() {
    if (!ahead_)
        return;
    ahead_->io.aborting = true;
    ahead_->done.wait();
    ahead_.reset();
}

bool WorkingPicture::TakeAhead(const QString& path, int index, LoadStatus& status) {
    if (!ahead_)
        return false;
    const bool same = ahead_->path == path && ahead_->index == index &&
                      ahead_->raw.useCameraWB == raw_.useCameraWB &&
                      ahead_->raw.quickInterpolate == raw_.quickInterpolate;
    if (!same) {
        DropLoadAhead();
        return false;
    }
    // Waits as a load of its own would: the front end stays responsive and
    // may stop the load.
    using namespace std::chrono_literals;
    while (ahead_->done.wait_for(20ms) != std::future_status::ready) {
        if (!io_.Aborted())
            io_.Progress(50);
        if (io_.Aborted())
            ahead_->io.aborting = true;
    }
    status = ahead_->status;
    picture_ = std::move(ahead_->picture);
    ahead_.reset();
    if (!io_.Aborted())
        io_.Progress(100);
    if (io_.Aborted())
        status = LoadStatus::Failed;
    if (status != LoadStatus::Ok)
        picture_ = Picture();
    return true;
}

LoadStatus WorkingPicture::LoadFromFile(const QString& path) {
    return LoadFrame(path, 0);
}

LoadStatus WorkingPicture::LoadFrame(const QString& path, int index) {
    io_.aborting = false;
    // Release the previous picture first: only one is held at a time, and a
    // failed load must not leave an old picture to be written again.
    picture_ = Picture();
    LoadStatus status;
    if (!TakeAhead(path, index, status))
        status = LoadPicture(path, index, raw_, io_, picture_);
    if (status != LoadStatus::Ok)
        picture_ = Picture();
    return status;
}

void WorkingPicture::RemoveAlphaChannel() {
    imaging::RemoveAlphaChannel(picture_);
}

bool WorkingPicture::PreparePixels() {
    // A JPEG goes in unchanged with DCT; any other compression needs its pixels.
    if (picture_.HasPixels() || !picture_.jpeg || params_.compression == PdfCompression::Dct)
        return true;
    return DecodeJpegSource(picture_, io_) == LoadStatus::Ok;
}

WriteStatus WorkingPicture::SaveToPdf(const QString& path) {
    io_.aborting = false;
    PdfDocument document;
    const WriteStatus created = document.Create(path);
    if (created != WriteStatus::Ok)
        return created;
    if (!PreparePixels() || document.AddPage(picture_, params_, io_) != WriteStatus::Ok) {
        document.Discard();
        return WriteStatus::Failed;
    }
    return document.Close();
}

WriteStatus WorkingPicture::CreatePdfFile(const QString& path) {
    io_.aborting = false;
    if (document_ && document_->IsOpen())
        document_->Close();
    document_ = std::make_unique<PdfDocument>();
    const WriteStatus status = document_->Create(path);
    if (status != WriteStatus::Ok)
        document_.reset();
    return status;
}

WriteStatus WorkingPicture::AddPdfPage() {
    io_.aborting = false;
    if (!document_ || !document_->IsOpen() || !PreparePixels())
        return WriteStatus::Failed;
    return document_->AddPage(picture_, params_, io_);
}

WriteStatus WorkingPicture::ClosePdfFile() {
    io_.aborting = false;
    if (!document_ || !document_->IsOpen())
        return WriteStatus::Failed;
    document_->SetDocumentInfo(params_);
    const WriteStatus status = document_->Close();
    document_.reset();
    return status;
}

void WorkingPicture::DiscardPdfFile() {
    if (document_)
        document_->Discard();
    document_.reset();
}

} // namespace imaging
