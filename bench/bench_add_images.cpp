// Adding photos to the image list against decoding the same photos in full.
// Run by hand after a release build:
//
//   cmake --build build --target bench_add_images
//   QT_QPA_PLATFORM=offscreen build/bin/bench_add_images [folder] [count] [exif]
//
// The photos (3000 x 2000 JPEG, about 2 MB each) are made once in the folder
// (default /tmp/lumora-bench-photos) and reused. With `exif` they carry a
// 160 x 107 Exif thumbnail as cameras write one (use another folder). Every file is read once
// before timing, so both sides run from the page cache.
//
// The list accepts a photo once its header is checked and makes the
// thumbnail pixels on worker threads, so two moments are timed: (a) the add
// request has returned and the list is complete and usable (every entry,
// caption and refusal known; placeholders where pixels are still coming),
// and (b) the last thumbnail has arrived. Both are set against (c), a full
// decode of the same files on one thread. Printed for each: wall time, the
// user-interface thread's CPU time and the whole process's CPU time (the
// workers included), and the longest the event loop went without a pass.

#include "app/ThumbnailModel.h"
#include "app/ThumbnailView.h"
#include "dialogs/UnitProcessDlg.h"
#include "engine/UnitTImageManager.h"
#include "imaging/decoders/ImageIO.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kDistinctPhotos = 8;

double CpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Wall time, this thread's CPU time and the process's CPU time (all threads).
// On a busy machine the CPU times are the fairer figures.
struct Stopwatch {
    struct Lap {
        double wallMs = 0;
        double threadMs = 0;
        double processMs = 0;
    };
    static Lap Now(const QElapsedTimer& clock) {
        return {static_cast<double>(clock.nsecsElapsed()) / 1e6, CpuMs(CLOCK_THREAD_CPUTIME_ID),
                CpuMs(CLOCK_PROCESS_CPUTIME_ID)};
    }
    Stopwatch() {
        wall.start();
        start = Now(wall);
    }
    Lap Elapsed() const {
        const Lap now = Now(wall);
        return {now.wallMs - start.wallMs, now.threadMs - start.threadMs,
                now.processMs - start.processMs};
    }
    QElapsedTimer wall;
    Lap start;
};

// Smooth shapes with a fine luminance grain, so that the JPEG has about the
// size of a camera photo of these dimensions.
QImage MakePhoto(int seed) {
    QImage image(3000, 2000, QImage::Format_RGB32);
    QRandomGenerator random(static_cast<quint32>(seed));
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 2000);
    sky.setColorAt(0, QColor::fromHsv(seed * 40 % 360, 120, 230));
    sky.setColorAt(1, QColor::fromHsv(seed * 70 % 360, 200, 90));
    p.fillRect(image.rect(), sky);
    for (int i = 0; i < 60; ++i) {
        p.setBrush(QColor::fromHsv(random.bounded(360), random.bounded(256), random.bounded(256)));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(random.bounded(3000), random.bounded(2000)), random.bounded(400),
                      random.bounded(300));
    }
    p.end();
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = static_cast<int>(random.bounded(11) + random.bounded(11)) - 10;
            const QRgb c = row[x];
            row[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                          std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    return image;
}

QByteArray JpegBytes(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return bytes;
}

// The photo with an Exif block in front: big-endian TIFF, an empty IFD0 and
// an IFD1 naming a small JPEG copy, as a camera writes it.
QByteArray WithExifThumbnail(const QImage& photo, const QByteArray& jpeg) {
    const QByteArray thumb =
        JpegBytes(photo.scaled(160, 107, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 85);
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    const auto u16 = [&tiff](quint32 v) { tiff.append(char(v >> 8)).append(char(v)); };
    const auto u32 = [&](quint32 v) { u16(v >> 16), u16(v & 0xFFFF); };
    u16(0), u32(14);
    u16(3);
    u16(0x0103), u16(3), u32(1), u16(6), u16(0);
    u16(0x0201), u16(4), u32(1), u32(56);
    u16(0x0202), u16(4), u32(1), u32(quint32(thumb.size()));
    u32(0);
    tiff.append(thumb);
    QByteArray app1("\xFF\xE1", 2);
    const int length = 2 + 6 + int(tiff.size());
    app1.append(char(length >> 8)).append(char(length)).append("Exif\0\0", 6).append(tiff);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

QStringList PreparePhotos(const QString& folder, int count, bool exif) {
    QDir().mkpath(folder);
    QStringList distinct;
    for (int i = 0; i < kDistinctPhotos; ++i) {
        const QString path = folder + QString("/source%1.jpg").arg(i);
        if (!QFileInfo::exists(path)) {
            std::printf("making %s\n", qPrintable(path));
            const QImage photo = MakePhoto(i + 1);
            QByteArray bytes = JpegBytes(photo, 92);
            if (exif)
                bytes = WithExifThumbnail(photo, bytes);
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
        }
        distinct.append(path);
    }
    QStringList photos;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QString("/photo%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(path))
            QFile::copy(distinct[i % kDistinctPhotos], path);
        photos.append(path);
    }
    return photos;
}

qint64 WarmCache(const QStringList& photos) {
    qint64 bytes = 0;
    for (const QString& path : photos) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            bytes += f.readAll().size();
    }
    return bytes;
}

Stopwatch::Lap FullDecodeMs(const QStringList& photos) {
    const Stopwatch watch;
    for (const QString& path : photos) {
        imaging::IOControl io;
        imaging::Picture picture;
        if (imaging::LoadPicture(path, 0, {}, io, picture) != imaging::LoadStatus::Ok ||
            (!picture.HasPixels() &&
             imaging::DecodeJpegSource(picture, io) != imaging::LoadStatus::Ok))
            std::printf("full decode failed: %s\n", qPrintable(path));
    }
    return watch.Elapsed();
}

// The imaging layer's thumbnail alone, without the list and the event loop.
Stopwatch::Lap ThumbnailMs(const QStringList& photos) {
    const Stopwatch watch;
    for (const QString& path : photos) {
        if (imaging::LoadThumbnail(path, ThumbnailView::kCellWidth,
                                   ThumbnailView::kCellHeight - ThumbnailView::kCaptionHeight)
                .isNull())
            std::printf("thumbnail failed: %s\n", qPrintable(path));
    }
    return watch.Elapsed();
}

Stopwatch::Lap QtDecodeMs(const QStringList& photos) {
    const Stopwatch watch;
    for (const QString& path : photos) {
        if (QImage(path).isNull())
            std::printf("Qt decode failed: %s\n", qPrintable(path));
    }
    return watch.Elapsed();
}

// The window's side of an add request: a real progress dialog and event
// loop passes, each one timed.
class BenchUi : public ports::IEngineUi {
public:
    explicit BenchUi(QWidget* window) : FWindow(window) {}
    int MessageBox(ports::MsgKind, const QString&, unsigned, const QString&) override {
        return ports::mrOk;
    }
    std::unique_ptr<ports::IProgressDialog> CreateProgressDialog() override {
        return std::make_unique<TprocessDlg>(FWindow);
    }
    std::unique_ptr<ports::ISameNameDialog> CreateSameNameDialog() override { return nullptr; }
    std::unique_ptr<ports::IImageExistDialog> CreateImageExistDialog() override { return nullptr; }
    void ProcessMessages() override {
        QApplication::processEvents();
        Pass();
    }
    void Pass() { passes.push_back(Stopwatch::Now(clock)); }

    // The longest time between two passes, in wall and UI-thread CPU time,
    // and the pass that ended the longest in CPU time.
    struct Gap {
        double wallMs = 0;
        double cpuMs = 0;
        size_t cpuBefore = 0;
    };
    Gap LongestGap() const {
        Gap gap;
        for (size_t i = 1; i < passes.size(); ++i) {
            gap.wallMs = std::max(gap.wallMs, passes[i].wallMs - passes[i - 1].wallMs);
            if (passes[i].threadMs - passes[i - 1].threadMs > gap.cpuMs) {
                gap.cpuMs = passes[i].threadMs - passes[i - 1].threadMs;
                gap.cpuBefore = i;
            }
        }
        return gap;
    }

    QElapsedTimer clock;
    std::vector<Stopwatch::Lap> passes;

private:
    QWidget* FWindow;
};

// While the thumbnails arrive the event loop runs on its own; a timer that
// should tick every millisecond shows how long it was kept from running.
struct Heartbeat {
    explicit Heartbeat(QElapsedTimer& clock) : FClock(clock) {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const double now = static_cast<double>(FClock.nsecsElapsed()) / 1e6;
            if (last >= 0)
                longestMs = std::max(longestMs, now - last);
            last = now;
        });
        timer.setTimerType(Qt::PreciseTimer);
        timer.start(1);
    }
    QTimer timer;
    double last = -1;
    double longestMs = 0;

private:
    QElapsedTimer& FClock;
};

int ThumbnailsShown(const ThumbnailView& view) {
    int shown = 0;
    for (int row = 0; row < view.ImageCount(); ++row)
        shown += !view.Model()->index(row, 0).data(Qt::DecorationRole).value<QPixmap>().isNull();
    return shown;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const QString folder = args.size() > 1 ? args[1] : QStringLiteral("/tmp/lumora-bench-photos");
    const int count = args.size() > 2 ? args[2].toInt() : 500;

    const bool exif = args.size() > 3 && args[3] == QLatin1String("exif");
    const QStringList photos = PreparePhotos(folder, count, exif);
    const qint64 bytes = WarmCache(photos);
    std::printf("%d photos%s, %.1f MB each on average; %d worker threads at most\n", count,
                exif ? " with Exif thumbnails" : "", static_cast<double>(bytes) / count / 1e6,
                QThread::idealThreadCount());

    const Stopwatch::Lap full = FullDecodeMs(photos);
    const Stopwatch::Lap qt = QtDecodeMs(photos);
    const Stopwatch::Lap thumb = ThumbnailMs(photos);

    ThumbnailView view;
    view.resize(800, 600);
    view.show();
    BenchUi ui(&view);
    TQVImageManager engine(ui);
    TAddImageInfo info;
    info.ImageFiles = photos;

    const Stopwatch watch;
    ui.clock.start();
    ui.Pass();
    engine.AddImages(info, &view);
    QApplication::processEvents(); // the list is laid out and drawn once, here
    ui.Pass();
    const Stopwatch::Lap listed = watch.Elapsed();
    const BenchUi::Gap gap = ui.LongestGap();
    const int pendingAtListed = view.PendingThumbnails();

    Heartbeat heartbeat(ui.clock);
    QEventLoop loop;
    QObject::connect(&view, &ThumbnailView::ThumbnailsReady, &loop, &QEventLoop::quit);
    if (view.PendingThumbnails() > 0)
        loop.exec();
    const Stopwatch::Lap ready = watch.Elapsed();

    std::printf("listed %d of %d; thumbnails still coming when listed: %d; shown at the end: %d\n",
                view.ImageCount(), count, pendingAtListed, ThumbnailsShown(view));
    std::printf("per picture, ms                 wall  UI-thread cpu  process cpu\n");
    const auto row = [count](const char* what, Stopwatch::Lap lap) {
        std::printf("%-28s %8.2f %14.2f %12.2f\n", what, lap.wallMs / count, lap.threadMs / count,
                    lap.processMs / count);
    };
    row("(c) full decode (imaging)", full);
    row("    full decode (Qt, peer)", qt);
    row("    thumbnail in one call", thumb);
    row("(a) add: list complete", listed);
    row("(b) add: last thumbnail in", ready);
    std::printf("(a) / (c): %.3f wall, %.3f UI-thread cpu, %.3f process cpu\n",
                listed.wallMs / full.wallMs, listed.threadMs / full.processMs,
                listed.processMs / full.processMs);
    std::printf("(b) / (c): %.3f wall, %.3f UI-thread cpu, %.3f process cpu\n",
                ready.wallMs / full.wallMs, ready.threadMs / full.processMs,
                ready.processMs / full.processMs);
    std::printf("(a) / Qt full decode: %.3f wall, %.3f process cpu\n", listed.wallMs / qt.wallMs,
                listed.processMs / qt.processMs);
    std::printf("longest gap between event loop passes while adding: %.1f ms wall, %.1f ms "
                "UI-thread cpu (before pass %zu of %zu)\n",
                gap.wallMs, gap.cpuMs, gap.cpuBefore, ui.passes.size());
    if (pendingAtListed > 0)
        std::printf("longest gap between heartbeats while thumbnails arrive: %.1f ms wall\n",
                    heartbeat.longestMs);
    else
        std::printf("no thumbnail was still coming once the list was complete\n");
    return 0;
}
