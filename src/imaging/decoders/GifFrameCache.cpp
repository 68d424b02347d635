#include "imaging/decoders/GifFrameCache.h"

#include "imaging/DecodeSupport.h"
#include "imaging/FileStamp.h"
#include "imaging/decoders/GifDecoder.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace imaging::detail {

namespace {

// Canvases above this are not kept between loads: each frame then starts
// from the first, but a file's idle state never holds much memory. Real
// animations are far smaller.
constexpr unsigned long long kKeptCanvasBytes = 64ULL << 20;
// Frames composed on the way to a later one are kept up to this size: loads
// running at once on worker threads may ask for frames k+1 and k+2 in either
// order, and the later one first must not make the other start over.
constexpr size_t kPassedFrameBytes = 64u << 20;
constexpr size_t kPassedFrames = 4;
// Files whose frames are kept at once.
constexpr size_t kFilesKept = 2;

struct Entry {
    QString path;
    FileStamp stamp;
    std::mutex lock; // one load of the file at a time
    std::unique_ptr<GifFrames> frames;
    std::deque<std::pair<int, Picture>> passed;
    size_t passedBytes = 0;

    void KeepPassed(int frame, const Picture& canvas) {
        if (canvas.pixels.size() > kPassedFrameBytes)
            return;
        while (!passed.empty() && (passed.size() >= kPassedFrames ||
                                   passedBytes + canvas.pixels.size() > kPassedFrameBytes)) {
            passedBytes -= passed.front().second.pixels.size();
            passed.pop_front();
        }
        try {
            passed.emplace_back(frame, canvas);
            passedBytes += canvas.pixels.size();
        } catch (const std::bad_alloc&) {
        }
    }

    bool TakePassed(int frame, Picture& out) {
        const auto found = std::find_if(passed.begin(), passed.end(),
                                        [frame](const auto& p) { return p.first == frame; });
        if (found == passed.end())
            return false;
        passedBytes -= found->second.pixels.size();
        out = std::move(found->second);
        passed.erase(found);
        return true;
    }
};

std::mutex g_lock;
std::vector<std::shared_ptr<Entry>> g_entries; // least recently used first

std::shared_ptr<Entry> FindEntry(const QString& path, const FileStamp& stamp) {
    const std::lock_guard guard(g_lock);
    const auto found = std::find_if(g_entries.begin(), g_entries.end(), [&](const auto& e) {
        return e->path == path && e->stamp == stamp;
    });
    if (found == g_entries.end())
        return nullptr;
    std::shared_ptr<Entry> entry = *found;
    g_entries.erase(found);
    g_entries.push_back(entry);
    return entry;
}

// Keeps the newest entry for the path; a load running on an older one ends as usual.
std::shared_ptr<Entry> AddEntry(std::shared_ptr<Entry> entry) {
    const std::lock_guard guard(g_lock);
    std::erase_if(g_entries, [&](const auto& e) { return e->path == entry->path; });
    if (g_entries.size() >= kFilesKept)
        g_entries.erase(g_entries.begin());
    g_entries.push_back(entry);
    return entry;
}

void DropEntry(const std::shared_ptr<Entry>& entry) {
    const std::lock_guard guard(g_lock);
    std::erase(g_entries, entry);
}

bool CopyPicture(const Picture& from, Picture& to) {
    try {
        to = from;
    } catch (const std::bad_alloc&) {
        to = Picture{};
        return false;
    }
    return true;
}

LoadStatus Finish(LoadStatus status, Picture& out) {
    if (status != LoadStatus::Ok) {
        out = Picture{};
        return status;
    }
    DropOpaqueAlpha(out);
    return LoadStatus::Ok;
}

} // namespace

LoadStatus LoadGifFrame(const QString& path, int frame, IOControl& io, Picture& out) {
    out = Picture{};
    if (frame < 0)
        return LoadStatus::Failed;
    const FileStamp stamp = FileStamp::Of(path);
    std::shared_ptr<Entry> entry = stamp.Valid() ? FindEntry(path, stamp) : nullptr;
    if (!entry) {
        auto bytes = std::make_shared<std::vector<uint8_t>>();
        const LoadStatus read = ReadFileBytes(path, *bytes);
        if (read != LoadStatus::Ok)
            return read;
        auto frames = std::make_unique<GifFrames>(std::move(bytes));
        const unsigned long long screen = frames->ScreenBytes();
        if (!stamp.Valid() || screen == 0 || screen > kKeptCanvasBytes) {
            // Composed once and handed over whole, with no copy kept.
            const LoadStatus status = frames->Compose(frame, io);
            if (status == LoadStatus::Ok)
                out = frames->TakeCanvas();
            return Finish(status, out);
        }
        entry = std::make_shared<Entry>();
        entry->path = path;
        entry->stamp = stamp;
        entry->frames = std::move(frames);
        AddEntry(entry);
    }
    const std::lock_guard guard(entry->lock);
    if (entry->TakePassed(frame, out))
        return Finish(LoadStatus::Ok, out);
    LoadStatus status = entry->frames->Compose(
        frame, io, [&](int passed, const Picture& canvas) { entry->KeepPassed(passed, canvas); });
    if (status == LoadStatus::Ok && !CopyPicture(entry->frames->Canvas(), out))
        status = LoadStatus::Failed;
    // A file read to its end is not asked for again in a conversion.
    if (status == LoadStatus::Ok && entry->frames->Ended() && entry->passed.empty())
        DropEntry(entry);
    return Finish(status, out);
}

} // namespace imaging::detail
