#include "imaging/WorkingPicture.h"

#include "imaging/DecodeSupport.h"
#include "imaging/IccProfile.h"
#include "imaging/MemoryReuse.h"
#include "imaging/Orientation.h"
#include "imaging/PixelReduce.h"
#include "imaging/WorkerPool.h"
#include "imaging/decoders/ImageIO.h"
#include "imaging/decoders/PngSource.h"
#include "imaging/decoders/TiffG4Source.h"
#include "imaging/ocr/TextRecognition.h"
#include "imaging/pdf/PageResolution.h"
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

// Under Flate a PNG that can go in unchanged is only read and checked;
// where 1-bit pages take G4, so is a TIFF page of one G4 strip (read along
// the TIFF route only, asked first: a camera RAW is a TIFF too, and no other
// file need be opened by libtiff or its strip decoded).
LoadStatus LoadForPdf(const QString& path, int index, const RawOptions& raw,
                      const PdfPageParams& params, IOControl& io, Picture& out) {
    const PdfCompression compression = WrittenCompression(params);
    if (compression == PdfCompression::Flate && index == 0 && LoadPngSource(path, out))
        return LoadStatus::Ok;
    if (CodesBilevelWithG4(compression, params.archival, CodingOptionsOf(params)) &&
        DetectFormat(path) == FileKind::Tiff && LoadTiffG4Source(path, index, io, out))
        return LoadStatus::Ok;
    return LoadPicture(path, index, raw, io, out);
}

// The picture's size as it is shown on the page.
void ShownSize(const Picture& picture, int* w, int* h) {
    const bool swap = SwapsSides(ValidOrientation(picture.orientation));
    *w = swap ? picture.height : picture.width;
    *h = swap ? picture.width : picture.height;
}

bool GrayAlready(const Picture& picture) {
    if (picture.HasPixels())
        return picture.format != PixelFormat::RGB8 && picture.format != PixelFormat::RGBA8;
    if (picture.jpeg)
        return picture.jpeg->components == 1;
    if (picture.g4)
        return true;
    return picture.png && picture.png->colors == 1 && !picture.png->palette;
}

// A gray or RGB picture whose every pixel is black or white: 1-bit already
// (a two-colour palette, a 1-bit file decoded to 8 bits). Stops at the
// first other pixel, which in a photo is the first.
bool OnlyBlackAndWhite(const Picture& picture) {
    if (!picture.HasPixels() ||
        (picture.format != PixelFormat::Gray8 && picture.format != PixelFormat::RGB8))
        return false;
    for (uint8_t v : picture.pixels)
        if (v != 0 && v != 255)
            return false;
    if (picture.format == PixelFormat::RGB8)
        for (size_t i = 0; i + 2 < picture.pixels.size(); i += 3)
            if (picture.pixels[i] != picture.pixels[i + 1] ||
                picture.pixels[i] != picture.pixels[i + 2])
                return false;
    return true;
}

// Whether the reduction asked for changes the picture's pixels: above the
// resolution cap, or colour to be made gray or 1-bit. A 1-bit PNG held to go
// in unchanged is decoded too, as 1-bit pages are then coded with G4.
bool NeedsReduction(const Picture& picture, const PdfPageParams& params) {
    const PageReduction& r = params.reduce;
    if (picture.IsEmpty() || !r.Asked())
        return false;
    int cw = 0, ch = 0;
    if (CappedSize(picture, params, &cw, &ch))
        return true;
    if (picture.png && !picture.HasPixels() && picture.png->depth == 1)
        return true;
    switch (r.colour) {
    case PageColour::Keep:
        return OnlyBlackAndWhite(picture);
    case PageColour::Gray:
        return !GrayAlready(picture);
    case PageColour::Bilevel:
        return picture.format != PixelFormat::Bilevel || (!picture.HasPixels() && !picture.g4);
    }
    return false;
}

// The pixels of a PNG or TIFF page held to go in unchanged, decoded from its
// file after all; the words read from it stay.
LoadStatus LoadHeldSourcePixels(Picture& picture, const RawOptions& raw, IOControl& io) {
    const QString path = picture.png ? picture.png->path : picture.g4->path;
    const int index = picture.png ? 0 : picture.g4->page;
    const auto text = picture.text;
    const LoadStatus status = LoadPicture(path, index, raw, io, picture);
    picture.text = text;
    return status;
}

// The largest DCT scale (1/2, 1/4, 1/8) whose picture still covers the
// stored size w x h; 1 when none does.
int JpegScaleFor(const Picture& picture, int w, int h) {
    for (int denom : {8, 4, 2})
        if ((picture.width + denom - 1) / denom >= w && (picture.height + denom - 1) / denom >= h)
            return denom;
    return 1;
}

// Brings the picture to what the page asks for: decoded (a JPEG at the DCT
// scale just above its target), scaled down to the cap by area averaging,
// made gray or 1-bit. A profile that no longer fits its channels is dropped,
// so such a page says DeviceGray.
LoadStatus ReduceForPage(Picture& picture, const PdfPageParams& params, const RawOptions& raw,
                         IOControl& io) {
    if (!NeedsReduction(picture, params))
        return LoadStatus::Ok;
    const PageReduction& r = params.reduce;
    int w = 0, h = 0;
    ShownSize(picture, &w, &h);
    int cw = w, ch = h;
    const bool capped = CappedSize(picture, params, &cw, &ch);

    const bool fromJpeg = !picture.HasPixels() && picture.jpeg;
    if (!picture.HasPixels()) {
        LoadStatus status = LoadStatus::Failed;
        if (picture.png || picture.g4) {
            status = LoadHeldSourcePixels(picture, raw, io);
        } else if (picture.jpeg) {
            const bool swap = SwapsSides(ValidOrientation(picture.orientation));
            const int denom = capped ? JpegScaleFor(picture, swap ? ch : cw, swap ? cw : ch) : 1;
            status = DecodeJpegSource(picture, io, denom);
        }
        if (status != LoadStatus::Ok)
            return status;
    }
    imaging::RemoveAlphaChannel(picture);
    // The pixels are upright now (or kept as stored, without auto-orientation).
    const bool swap = SwapsSides(ValidOrientation(picture.orientation));
    bool ok = true;
    if (capped) {
        const bool bilevel = picture.format == PixelFormat::Bilevel;
        ok = (!bilevel || UnpackBilevel(picture)) &&
             ShrinkPicture(picture, swap ? ch : cw, swap ? cw : ch, &io.aborting) &&
             (!bilevel || r.colour == PageColour::Gray ||
              ToBilevel(picture, r.threshold >= 0 ? r.threshold : 128));
    }
    if (ok && r.colour == PageColour::Keep && OnlyBlackAndWhite(picture))
        ok = ToBilevel(picture, 128);
    if (ok && r.colour == PageColour::Gray)
        ok = picture.format == PixelFormat::Bilevel || ToGray(picture);
    else if (ok && r.colour == PageColour::Bilevel)
        ok = ToBilevel(picture, r.threshold);
    if (!ok)
        return io.Aborted() ? LoadStatus::Failed : LoadStatus::OutOfMemory;
    const int channels = picture.format == PixelFormat::RGB8 ? 3 : 1;
    if (picture.icc && IccChannels(*picture.icc) != channels)
        picture.icc.reset();
    picture.jpeg.reset();
    picture.png.reset();
    picture.photo = fromJpeg && picture.format == PixelFormat::RGB8;
    // The page draws the smaller picture where it drew the original: its
    // shown size, as stored by the orientation the pixels now have.
    if (capped) {
        const bool turned = SwapsSides(ValidOrientation(picture.orientation));
        picture.placedWidth = turned ? h : w;
        picture.placedHeight = turned ? w : h;
    }
    return LoadStatus::Ok;
}

// The page's image is coded here too, as the engine would code it after
// merging alpha onto white; the pixels are then dropped, so a picture ahead
// holds its pixels only until it is coded. A failed coding leaves the
// pixels for the calling thread to code. Uncompressed, the merged pixels are
// the stream itself: coding them would only copy them.
void EncodeAhead(Picture& picture, const PdfPageParams& params, IOControl& io) {
    const PdfCompression compression = WrittenCompression(params);
    if (!picture.HasPixels() ||
        GoesInUnchanged(picture, compression, params.archival, CodingOptionsOf(params)))
        return;
    RemoveAlphaChannel(picture);
    if (compression == PdfCompression::None)
        return;
    auto coded = std::make_shared<EncodedImage>();
    if (!EncodeImage(picture, compression, params.archival, io, coded.get(),
                     CodingOptionsOf(params)))
        return;
    coded->reduce = params.reduce;
    coded->pageW = params.pageW;
    coded->pageH = params.pageH;
    coded->layout = params.layout;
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
    const PdfPageParams params = params_;
    const bool decodeJpeg = WrittenCompression(params) != PdfCompression::Dct;
    Ahead* job = ahead.get();
    try {
        job->done = RunOnWorker([job, decodeJpeg, params] {
            if (job->io.Aborted()) // dropped while it waited for a worker
                return;
            job->status =
                LoadForPdf(job->path, job->index, job->raw, params, job->io, job->picture);
            // Read while the whole picture is held, before it is scaled, coded and dropped.
            if (job->status == LoadStatus::Ok)
                ReadTextFor(job->picture, job->path, job->index, job->raw, params.ocrLanguages,
                            job->io);
            // Scaled and recoloured here, on the worker, before it is coded.
            if (job->status == LoadStatus::Ok && !job->io.Aborted())
                job->status = ReduceForPage(job->picture, params, job->raw, job->io);
            if (job->status == LoadStatus::Ok && decodeJpeg && !job->picture.HasPixels() &&
                job->picture.jpeg)
                DecodeJpegSource(job->picture, job->io);
            if (job->status == LoadStatus::Ok && !job->io.Aborted())
                EncodeAhead(job->picture, params, job->io);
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
    NoteWriterWaits(ahead->done.wait_for(0ms) != std::future_status::ready);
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
        status = LoadForPdf(path, index, raw_, params_, io_, picture_);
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
        const EncodedImage& coded = *picture_.encoded;
        if (coded.compression == WrittenCompression(params_) &&
            coded.archival == params_.archival && coded.options == CodingOptionsOf(params_) &&
            coded.reduce == params_.reduce &&
            (!params_.reduce.Asked() ||
             (coded.pageW == params_.pageW && coded.pageH == params_.pageH &&
              coded.layout == params_.layout)))
            return true;
        // Coded ahead for other settings than those now asked for: loaded again.
        pictureStatus_ = LoadForPdf(path_, index_, raw_, params_, io_, picture_);
        if (pictureStatus_ != LoadStatus::Ok)
            return false;
    }
    if (NeedsReduction(picture_, params_)) {
        // The words are read on the whole picture, before it is scaled down.
        ReadTextFor(picture_, path_, index_, raw_, params_.ocrLanguages, io_);
        if (io_.Aborted())
            return false;
        pictureStatus_ = ReduceForPage(picture_, params_, raw_, io_);
        return pictureStatus_ == LoadStatus::Ok;
    }
    // A PNG or G4 strip held to go in unchanged, for settings changed since.
    if ((picture_.png || picture_.g4) && !picture_.HasPixels() &&
        !GoesInUnchanged(picture_, WrittenCompression(params_), params_.archival,
                         CodingOptionsOf(params_))) {
        pictureStatus_ = LoadHeldSourcePixels(picture_, raw_, io_);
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
