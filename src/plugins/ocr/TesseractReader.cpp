#include "plugins/ocr/TesseractReader.h"

#include "imaging/Orientation.h"

#include <QFile>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace imaging::detail {
namespace {

// Engines are costly to start (their language data is loaded), so each one
// is kept for the next page once its page is read: never more at once than
// threads reading.
class EnginePool {
public:
    std::unique_ptr<tesseract::TessBaseAPI> Take(const QString& languages) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto it = idle_.begin(); it != idle_.end(); ++it)
                if (it->first == languages) {
                    auto engine = std::move(it->second);
                    idle_.erase(it);
                    return engine;
                }
        }
        auto engine = std::make_unique<tesseract::TessBaseAPI>();
        // Its messages (a resolution guessed, a page without text) are no user's concern.
        engine->SetVariable("debug_file", "/dev/null");
        const QByteArray folder = QFile::encodeName(OcrDataFolder());
        if (engine->Init(folder.constData(), languages.toUtf8().constData(),
                         tesseract::OEM_DEFAULT) != 0)
            return nullptr;
        engine->SetVariable("debug_file", "/dev/null");
        engine->SetPageSegMode(tesseract::PSM_AUTO);
        return engine;
    }
    void Give(const QString& languages, std::unique_ptr<tesseract::TessBaseAPI> engine) {
        engine->Clear();
        std::lock_guard<std::mutex> lock(mutex_);
        idle_.emplace_back(languages, std::move(engine));
        // Only a few are kept: those of the languages last used.
        while (idle_.size() > 4)
            idle_.erase(idle_.begin());
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<QString, std::unique_ptr<tesseract::TessBaseAPI>>> idle_;
};

EnginePool& Engines() {
    static EnginePool pool;
    return pool;
}

uint8_t OnWhite(int value, int alpha) {
    return static_cast<uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

// The picture's pixels as 8-bit gray, alpha laid on white, still as stored.
bool GrayCopy(const Picture& picture, Picture* gray) {
    gray->width = picture.width;
    gray->height = picture.height;
    gray->format = PixelFormat::Gray8;
    gray->orientation = picture.orientation;
    try {
        gray->pixels.resize(static_cast<size_t>(picture.width) * picture.height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const size_t stride = picture.Stride();
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* row = picture.pixels.data() + stride * y;
        uint8_t* out = gray->pixels.data() + static_cast<size_t>(picture.width) * y;
        for (int x = 0; x < picture.width; ++x) {
            switch (picture.format) {
            case PixelFormat::Bilevel:
                out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
                break;
            case PixelFormat::Gray8:
                out[x] = row[x];
                break;
            case PixelFormat::GrayA8:
                out[x] = OnWhite(row[2 * x], row[2 * x + 1]);
                break;
            case PixelFormat::RGB8: {
                const uint8_t* p = row + 3 * x;
                out[x] = static_cast<uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000);
                break;
            }
            case PixelFormat::RGBA8: {
                const uint8_t* p = row + 4 * x;
                const int luma = (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000;
                out[x] = OnWhite(luma, p[3]);
                break;
            }
            }
        }
    }
    return true;
}

struct Watch {
    IOControl* io;
    tesseract::ETEXT_DESC* monitor;
};

// Called for each word: the front end gets its turn (when the reading runs
// on its thread), and an abort stops the reading.
bool Cancelled(void* data, int /*words*/) {
    const Watch* watch = static_cast<const Watch*>(data);
    if (!watch->io->Aborted())
        watch->io->Progress(std::clamp(static_cast<int>(watch->monitor->progress), 0, 100));
    return watch->io->Aborted();
}

QString Utf8Of(tesseract::ResultIterator& it, tesseract::PageIteratorLevel level) {
    const std::unique_ptr<char[]> text(it.GetUTF8Text(level));
    return text ? QString::fromUtf8(text.get()).trimmed() : QString();
}

TextBox BoxOf(tesseract::ResultIterator& it, tesseract::PageIteratorLevel level) {
    TextBox box;
    it.BoundingBox(level, &box.left, &box.top, &box.right, &box.bottom);
    return box;
}

} // namespace

OcrStatus ReadWithTesseract(const Picture& picture, const QString& languages, IOControl& io,
                            PageText* out) {
    Picture gray;
    if (!GrayCopy(picture, &gray) || (gray.orientation != 1 && !TurnPixelsUpright(gray)))
        return OcrStatus::Failed;
    if (io.Aborted())
        return OcrStatus::Aborted;

    // Each thread reads one page with one core: the pages themselves are
    // spread over the cores. Tesseract asks for its team sizes by number,
    // which overrides a thread count; no active parallel level is what keeps
    // each of its loops on this thread. Teams of two cores each spent more
    // time waiting on each other than reading (over twice the CPU per page).
    omp_set_max_active_levels(0);
    std::unique_ptr<tesseract::TessBaseAPI> engine = Engines().Take(languages);
    if (!engine)
        return OcrStatus::Failed;
    engine->SetImage(gray.pixels.data(), gray.width, gray.height, 1, gray.width);
    engine->SetSourceResolution(300);
    tesseract::ETEXT_DESC monitor;
    Watch watch{&io, &monitor};
    monitor.cancel = &Cancelled;
    monitor.cancel_this = &watch;
    const int recognized = engine->Recognize(&monitor);
    if (io.Aborted()) {
        Engines().Give(languages, std::move(engine));
        return OcrStatus::Aborted;
    }
    if (recognized == 0) {
        const std::unique_ptr<tesseract::ResultIterator> it(engine->GetIterator());
        if (it && !it->Empty(tesseract::RIL_WORD)) {
            do {
                if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || out->lines.empty())
                    out->lines.push_back({BoxOf(*it, tesseract::RIL_TEXTLINE), {}});
                const QString word = Utf8Of(*it, tesseract::RIL_WORD);
                if (!word.isEmpty())
                    out->lines.back().words.push_back({word, BoxOf(*it, tesseract::RIL_WORD)});
            } while (it->Next(tesseract::RIL_WORD));
        }
        // Lines of nothing but spaces say nothing.
        out->lines.erase(
            std::remove_if(out->lines.begin(), out->lines.end(),
                           [](const PageTextLine& line) { return line.words.empty(); }),
            out->lines.end());
    }
    Engines().Give(languages, std::move(engine));
    return recognized == 0 ? OcrStatus::Ok : OcrStatus::Failed;
}

} // namespace imaging::detail
