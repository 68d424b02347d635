#include "imaging/WorkingPicture.h"

#include "imaging/DecodeSupport.h"
#include "imaging/MemoryReuse.h"
#include "imaging/WorkerPool.h"
#include "imaging/decoders/ImageIO.h"
#include "imaging/decoders/PngSource.h"
#include "imaging/ocr/TextRecognition.h"
#include "imaging/pdf/PdfImageStream.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <system_error>
#include <thread>

namespace imaging {

namespace {

// As many pictures are loaded ahead as there are cores: the calling thread's
// part of a page (writing a picture already decoded) takes less time than a
// decode, so it mostly waits for the workers, and both cores of a dual-core
// machine then decode. Each picture ahead holds all its pixels, so no more
// than three however many cores there are; on one core, one still overlaps
// reading a file with writing the page.
int DefaultLoadAheadDepth() {
    const unsigned cores = std::thread::hardware_concurrency(); // 0: unknown
    return cores == 0 ? 2 : std::clamp(static_cast<int>(cores), 1, 3);
}

// Under Flate a PNG that can go in unchanged is only read and checked.
LoadStatus LoadForPdf(const QString& path, int index, const RawOptions& raw,
                      PdfCompression compression, IOControl& io, Picture& out) {
    if (compression == PdfCompression::Flate && index == 0 && LoadPngSource(path, out))
        return LoadStatus::Ok;
    return LoadPicture(path, index, raw, io, out);
}

// The page's image is coded here too, as the engine would code it after
// merging alpha onto white; the pixels are then dropped, so a picture ahead
// holds its pixels only until it is coded. A failed coding leaves the
// pixels for the calling thread to code. Uncompressed, the merged pixels are
// the stream itself: coding them would only copy them.
void EncodeAhead(Picture& picture, PdfCompression compression, bool archival, IOControl& io) {
    if (!picture.HasPixels() || GoesInUnchanged(picture, compression))
        return;
    RemoveAlphaChannel(picture);
    if (compression == PdfCompression::None)
        return;
    auto coded = std::make_shared<EncodedImage>();
    if (!EncodeImage(picture, compression, archival, io, coded.get()))
        return;
    picture.encoded = std::move(coded);
    std::vector<uint8_t>().swap(picture.pixels);
}

// The words for the page's text layer, unless they were read already for
// these languages. A picture that holds no pixels (a JPEG or PNG going in
// unchanged, or coded ahead) is read from a decoded copy, so what goes into
// the file stays as it is. A page that could not be read gets no text.
void ReadTextFor(Picture& picture, const QString& path, int index, const RawOptions& raw,
                 const QString& languages, IOControl& io) {
    if (languages.isEmpty()) {
        picture.text.reset(); // read ahead for settings changed since: no text now
        return;
    }
    if (picture.text && picture.text->languages == languages)
        return;
    picture.text.reset();
    auto text = std::make_shared<PageText>();
    OcrStatus status = OcrStatus::Failed;
    if (picture.HasPixels() || !OcrTakesSize(picture)) {
        status = ReadPageText(picture, languages, io, text.get());
    } else {
        Picture copy;
        LoadStatus decoded = LoadStatus::Ok;
        if (picture.jpeg) {
            copy.width = picture.width;
            copy.height = picture.height;
            copy.orientation = picture.orientation;
            copy.jpeg = picture.jpeg;
        } else {
            decoded = LoadPicture(path, index, raw, io, copy);
        }
        if (decoded == LoadStatus::Ok && !copy.HasPixels() && copy.jpeg)
            decoded = DecodeJpegSource(copy, io);
        if (decoded == LoadStatus::Ok)
            status = ReadPageText(copy, languages, io, text.get());
    }
    if (status == OcrStatus::Aborted || io.Aborted())
        return;
    text->failed = status == OcrStatus::Failed;
    picture.text = std::move(text);
}

} // namespace

WorkingPicture::WorkingPicture() : depth_(DefaultLoadAheadDepth()) {
    KeepPictureBuffersForReuse();
}

// A picture loaded ahead by a worker, with its own abort flag.
struct WorkingPicture::Ahead {
    Ahead() = default;
    Ahead(const Ahead&) = delete;
    Ahead& operator=(const Ahead&) = delete;
    // The worker writes into it until it is done.
    ~Ahead() {
        if (done.valid())
            done.wait();
    }
    QString path;
    int index = 0;
    RawOptions raw;
    IOControl io; // no progress callback: the worker never reaches the caller's front end
    Picture picture;
    LoadStatus status = LoadStatus::Failed;
    std::future<void> done;
};

// An open document is closed by its destructor; pictures loaded ahead are dropped.
WorkingPicture::~WorkingPicture() {
    DropLoadAhead();
}

void WorkingPicture::SetAborting(bool on) {
    io_.aborting = on;
    if (on)
        for (const auto& ahead : ahead_)
            ahead->io.aborting = true;
}

void WorkingPicture::SetLoadAheadDepth(int depth) {
    depth_ = std::max(0, depth);
    if (static_cast<int>(ahead_.size()) <= depth_)
        return;
    AheadQueue extra(std::make_move_iterator(ahead_.begin() + depth_),
                     std::make_move_iterator(ahead_.end()));
    ahead_.resize(depth_);
    Drop(extra);
}

bool WorkingPicture::Matches(const Ahead& ahead, const QString& path, int index) const {
    return ahead.path == path && ahead.index == index &&
           ahead.raw.useCameraWB == raw_.useCameraWB &&
           ahead.raw.quickInterpolate == raw_.quickInterpolate;
}

std::unique_ptr<WorkingPicture::Ahead> WorkingPicture::StartAhead(const QString& path, int index) {
    auto ahead = std::make_unique<Ahead>();
    ahead->path = path;
    ahead->index = index;
    ahead->raw = raw_;
    // A JPEG that will not pass through is decoded ahead as well.
    const PdfCompression compression = WrittenCompression(params_);
    const bool archival = params_.archival;
    const bool decodeJpeg = compression != PdfCompression::Dct;
    const QString languages = params_.ocrLanguages;
    Ahead* job = ahead.get();
    try {
        job->done = RunOnWorker([job, decodeJpeg, compression, archival, languages] {
            if (job->io.Aborted()) // dropped while it waited for a worker
                return;
            job->status =
                LoadForPdf(job->path, job->index, job->raw, compression, job->io, job->picture);
            if (job->status == LoadStatus::Ok && decodeJpeg && !job->picture.HasPixels() &&
                job->picture.jpeg)
                DecodeJpegSource(job->picture, job->io);
            // Read while the pixels are still held, before they are coded and dropped.
            if (job->status == LoadStatus::Ok)
                ReadTextFor(job->picture, job->path, job->index, job->raw, languages, job->io);
            if (job->status == LoadStatus::Ok && !job->io.Aborted())
                EncodeAhead(job->picture, compression, archival, job->io);
        });
    } catch (const std::system_error&) {
        return nullptr; // no worker to be had: the picture is loaded when asked for
    }
    return ahead;
}

// All are told to stop before any is waited for, so they stop together.
void WorkingPicture::Drop(AheadQueue& queue) {
    for (const auto& ahead : queue)
        if (ahead)
            ahead->io.aborting = true;
    for (const auto& ahead : queue)
        if (ahead)
            ahead->done.wait();
    queue.clear();
}

void WorkingPicture::LoadAhead(const QString& path, int index) {
    if (static_cast<int>(ahead_.size()) >= depth_)
        return;
    if (auto ahead = StartAhead(path, index))
        ahead_.push_back(std::move(ahead));
}

void WorkingPicture::LoadAheadAfter(const QString& path, int index, int frames) {
    std::vector<std::pair<QString, int>> wanted;
    for (int k = index + 1; k < frames && static_cast<int>(wanted.size()) < depth_; ++k)
        wanted.emplace_back(path, k);
    for (qsizetype j = 0; j < following_.size() && static_cast<int>(wanted.size()) < depth_; ++j)
        wanted.emplace_back(following_[j], 0);

    // Keeps what is still wanted and was not stopped, in the new order; the
    // rest is dropped before anything new starts, so no more than the depth
    // are ever held.
    AheadQueue kept(wanted.size());
    for (size_t p = 0; p < wanted.size(); ++p)
        for (auto& ahead : ahead_)
            if (ahead && !ahead->io.Aborted() &&
                Matches(*ahead, wanted[p].first, wanted[p].second)) {
                kept[p] = std::move(ahead);
                break;
            }
    Drop(ahead_);
    for (size_t p = 0; p < wanted.size(); ++p) {
        if (!kept[p])
            kept[p] = StartAhead(wanted[p].first, wanted[p].second);
        if (kept[p])
            ahead_.push_back(std::move(kept[p]));
    }
}

std::vector<std::pair<QString, int>> WorkingPicture::QueuedAhead() const {
    std::vector<std::pair<QString, int>> queued;
    for (const auto& ahead : ahead_)
        queued.emplace_back(ahead->path, ahead->index);
    return queued;
}

void WorkingPicture::DropLoadAhead() {
    Drop(ahead_);
}

bool WorkingPicture::TakeAhead(const QString& path, int index, LoadStatus& status) {
    const auto match = std::find_if(ahead_.begin(), ahead_.end(), [&](const auto& ahead) {
        return Matches(*ahead, path, index);
    });
    if (match == ahead_.end()) {
        DropLoadAhead();
        return false;
    }
    // Those queued before it will not be asked for any more.
    AheadQueue passed(std::make_move_iterator(ahead_.begin()), std::make_move_iterator(match));
    std::unique_ptr<Ahead> ahead = std::move(*match);
    ahead_.erase(ahead_.begin(), match + 1);
    Drop(passed);
    // Stopped by an earlier abort, its result says nothing about the file.
    if (ahead->io.Aborted()) {
        ahead->done.wait();
        return false;
    }
    // Waits as a load of its own would: the front end stays responsive and
    // may stop the load (and with it every other worker).
    using namespace std::chrono_literals;
    while (ahead->done.wait_for(20ms) != std::future_status::ready) {
        if (!io_.Aborted())
            io_.Progress(50);
        if (io_.Aborted()) {
            SetAborting(true);
            ahead->io.aborting = true;
        }
    }
    // A failure is not trusted: another load running at once may have taken
    // the memory it needed, or the file may have appeared since. It is tried
    // again here, as it would be without loading ahead. A decode that ran
    // out of its time is not: trying again would double a wait of minutes.
    if (!io_.Aborted() && ahead->status != LoadStatus::Ok && ahead->status != LoadStatus::TimedOut)
        return false;
    status = ahead->status;
    picture_ = std::move(ahead->picture);
    ahead.reset();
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
    path_ = path;
    index_ = index;
    LoadStatus status;
    if (!TakeAhead(path, index, status))
        status = LoadForPdf(path, index, raw_, WrittenCompression(params_), io_, picture_);
    if (status != LoadStatus::Ok)
        picture_ = Picture();
    return status;
}

void WorkingPicture::RemoveAlphaChannel() {
    imaging::RemoveAlphaChannel(picture_);
}

bool WorkingPicture::PreparePixels() {
    if (!PreparePicture())
        return false;
    ReadTextFor(picture_, path_, index_, raw_, params_.ocrLanguages, io_);
    return !io_.Aborted();
}

bool WorkingPicture::PreparePicture() {
    pictureStatus_ = LoadStatus::Ok;
    if (picture_.encoded && !picture_.HasPixels()) {
        if (picture_.encoded->compression == WrittenCompression(params_) &&
            picture_.encoded->archival == params_.archival)
            return true;
        // Coded ahead for other settings than those now asked for: loaded again.
        pictureStatus_ =
            LoadForPdf(path_, index_, raw_, WrittenCompression(params_), io_, picture_);
        if (pictureStatus_ != LoadStatus::Ok)
            return false;
    }
    // A PNG held to go in unchanged, when the compression has changed since.
    if (picture_.png && !picture_.HasPixels() &&
        WrittenCompression(params_) != PdfCompression::Flate) {
        const QString path = picture_.png->path;
        pictureStatus_ = LoadPicture(path, 0, raw_, io_, picture_);
        return pictureStatus_ == LoadStatus::Ok;
    }
    // A JPEG goes in unchanged with DCT; any other compression needs its pixels.
    if (picture_.HasPixels() || !picture_.jpeg ||
        WrittenCompression(params_) == PdfCompression::Dct)
        return true;
    pictureStatus_ = DecodeJpegSource(picture_, io_);
    return pictureStatus_ == LoadStatus::Ok;
}

WriteStatus WorkingPicture::AddPageTo(PdfDocument& document) {
    detail::TakeOutOfMemory(); // a note left by an earlier load is not this page's
    const WriteStatus status = document.AddPage(picture_, params_, io_);
    // Memory that ran out while coding the page is the picture's failure.
    if (detail::TakeOutOfMemory() && status == WriteStatus::PictureFailed)
        pictureStatus_ = LoadStatus::OutOfMemory;
    return status;
}

WriteStatus WorkingPicture::SaveToPdf(const QString& path, ExistingFile existing) {
    io_.aborting = false;
    writtenPath_.clear();
    PdfDocument document;
    const WriteStatus created = document.Create(path, existing);
    if (created != WriteStatus::Ok)
        return created;
    // An abort is no fault of the picture.
    if (!PreparePixels()) {
        document.Discard();
        return io_.Aborted() ? WriteStatus::Failed : WriteStatus::PictureFailed;
    }
    const WriteStatus added = AddPageTo(document);
    if (added != WriteStatus::Ok) {
        document.Discard();
        return added;
    }
    const WriteStatus closed = document.Close();
    if (closed == WriteStatus::Ok)
        writtenPath_ = document.WrittenPath();
    return closed;
}

WriteStatus WorkingPicture::CreatePdfFile(const QString& path, ExistingFile existing) {
    io_.aborting = false;
    writtenPath_.clear();
    if (document_ && document_->IsOpen())
        document_->Discard();
    document_ = std::make_unique<PdfDocument>();
    const WriteStatus status = document_->Create(path, existing);
    if (status != WriteStatus::Ok)
        document_.reset();
    return status;
}

WriteStatus WorkingPicture::AddPdfPage() {
    io_.aborting = false;
    if (!document_ || !document_->IsOpen())
        return WriteStatus::Failed;
    if (!PreparePixels())
        return io_.Aborted() ? WriteStatus::Failed : WriteStatus::PictureFailed;
    return AddPageTo(*document_);
}

WriteStatus WorkingPicture::ClosePdfFile() {
    io_.aborting = false;
    if (!document_ || !document_->IsOpen())
        return WriteStatus::Failed;
    document_->SetDocumentInfo(params_);
    const WriteStatus status = document_->Close();
    if (status == WriteStatus::Ok)
        writtenPath_ = document_->WrittenPath();
    document_.reset();
    return status;
}

bool WorkingPicture::TextTooLarge() const {
    return picture_.text && picture_.text->tooLarge;
}

bool WorkingPicture::TextFailed() const {
    return picture_.text && picture_.text->failed;
}

void WorkingPicture::DiscardPdfFile() {
    if (document_)
        document_->Discard();
    document_.reset();
}

} // namespace imaging
