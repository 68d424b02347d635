#include "imaging/WorkingPicture.h"

#include "imaging/MemoryReuse.h"

namespace imaging {

WorkingPicture::WorkingPicture() {
    KeepPictureBuffersForReuse();
}

WorkingPicture::~WorkingPicture() = default; // an open document is closed by its destructor

LoadStatus WorkingPicture::LoadFromFile(const QString& path) {
    return LoadFrame(path, 0);
}

LoadStatus WorkingPicture::LoadFrame(const QString& path, int index) {
    io_.aborting = false;
    // Release the previous picture first: only one is held at a time, and a
    // failed load must not leave an old picture to be written again.
    picture_ = Picture();
    const LoadStatus status = LoadPicture(path, index, raw_, io_, picture_);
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
