// Adding photos to the image list against decoding the same photos in full.
// Run by hand after a release build:
//
//   cmake --build build --target bench_add_images
//   QT_QPA_PLATFORM=offscreen build/bin/bench_add_images [folder] [count]
//
// The photos (3000 x 2000 JPEG, about 2 MB each) are made once in the folder
// (default /tmp/lumora-bench-photos) and reused. Every file is read once
// before timing, so both sides run from the page cache. Printed: the time per
// picture of each side, their ratio, and the longest gap between two passes
// of the event loop while adding (what the user feels as a frozen window).

#include "app/ThumbnailView.h"
#include "dialogs/UnitProcessDlg.h"
#include "engine/UnitTImageManager.h"
#include "imaging/ImageIO.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kDistinctPhotos = 8;

// Wall and process CPU time; on a busy machine the CPU time is the fairer
// figure for this single-threaded work.
struct Stopwatch {
    static double CpuMs() {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    }
    Stopwatch() : cpuStart(CpuMs()) { wall.start(); }
    struct Lap {
        double wallMs;
        double cpuMs;
    };
    Lap Elapsed() const {
        return {static_cast<double>(wall.nsecsElapsed()) / 1e6, CpuMs() - cpuStart};
    }
    QElapsedTimer wall;
    double cpuStart;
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

QStringList PreparePhotos(const QString& folder, int count) {
    QDir().mkpath(folder);
    QStringList distinct;
    for (int i = 0; i < kDistinctPhotos; ++i) {
        const QString path = folder + QString("/source%1.jpg").arg(i);
        if (!QFileInfo::exists(path)) {
            std::printf("making %s\n", qPrintable(path));
            MakePhoto(i + 1).save(path, "JPG", 92);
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
        passes.push_back(clock.nsecsElapsed());
        cpuPasses.push_back(Stopwatch::CpuMs());
    }

    QElapsedTimer clock;
    std::vector<qint64> passes;
    std::vector<double> cpuPasses; // process CPU time at each pass

private:
    QWidget* FWindow;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const QString folder = args.size() > 1 ? args[1] : QStringLiteral("/tmp/lumora-bench-photos");
    const int count = args.size() > 2 ? args[2].toInt() : 500;

    const QStringList photos = PreparePhotos(folder, count);
    const qint64 bytes = WarmCache(photos);
    std::printf("%d photos, %.1f MB each on average\n", count,
                static_cast<double>(bytes) / count / 1e6);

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
    const Stopwatch addWatch;
    ui.clock.start();
    ui.passes.push_back(0);
    ui.cpuPasses.push_back(Stopwatch::CpuMs());
    engine.AddImages(info, &view);
    QApplication::processEvents(); // the list is laid out and drawn once, here
    ui.passes.push_back(ui.clock.nsecsElapsed());
    ui.cpuPasses.push_back(Stopwatch::CpuMs());
    const Stopwatch::Lap add = addWatch.Elapsed();
    qint64 longestGap = 0;
    size_t longestAt = 0;
    for (size_t i = 1; i < ui.passes.size(); ++i) {
        if (ui.passes[i] - ui.passes[i - 1] > longestGap) {
            longestGap = ui.passes[i] - ui.passes[i - 1];
            longestAt = i;
        }
    }

    std::printf("added to the list: %d of %d\n", view.ImageCount(), count);
    std::printf("per picture, ms            wall      cpu\n");
    const auto row = [count](const char* what, Stopwatch::Lap lap) {
        std::printf("%-24s %8.2f %8.2f\n", what, lap.wallMs / count, lap.cpuMs / count);
    };
    row("full decode (imaging)", full);
    row("full decode (Qt, peer)", qt);
    row("thumbnail load alone", thumb);
    row("add to the list", add);
    std::printf("add / full decode (imaging): %.3f wall, %.3f cpu\n", add.wallMs / full.wallMs,
                add.cpuMs / full.cpuMs);
    std::printf("add / full decode (Qt):      %.3f wall, %.3f cpu\n", add.wallMs / qt.wallMs,
                add.cpuMs / qt.cpuMs);
    double longestCpuGap = 0;
    for (size_t i = 1; i < ui.cpuPasses.size(); ++i)
        longestCpuGap = std::max(longestCpuGap, ui.cpuPasses[i] - ui.cpuPasses[i - 1]);
    std::printf("longest gap in CPU time:   %.1f ms\n", longestCpuGap);
    std::printf("event loop passes:         %zu, longest gap %.1f ms (before pass %zu)\n",
                ui.passes.size(), static_cast<double>(longestGap) / 1e6, longestAt);
    return 0;
}
