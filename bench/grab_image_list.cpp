// Takes a picture of the main window once dropped photos have all their
// thumbnails, to look at the list as a user sees it. Run by hand:
//
//   cmake --build build --target grab_image_list
//   QT_QPA_PLATFORM=offscreen build/bin/grab_image_list out.png photo.jpg...
//
// The window finds data/ and skin/ beside the program, as the real one does.

#include "app/ThumbnailView.h"
#include "app/UnitMainForm.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: grab_image_list out.png photo...\n");
        return 2;
    }
    const QString out = args[1];
    const QStringList photos = args.mid(2);

    TmainForm form(QApplication::applicationDirPath() + "/");
    form.resize(1320, 760); // room for about 20 cells
    form.show();
    auto* iem = form.findChild<ThumbnailView*>("iem");
    if (!iem)
        return 1;
    emit iem->FilesDropped(photos);
    QEventLoop loop;
    QObject::connect(iem, &ThumbnailView::ThumbnailsReady, &loop, &QEventLoop::quit);
    if (iem->PendingThumbnails() > 0)
        loop.exec();
    QTimer::singleShot(200, &loop, &QEventLoop::quit); // let the last ones paint
    loop.exec();
    std::printf("%d entries, %d thumbnails pending\n", iem->ImageCount(), iem->PendingThumbnails());
    return form.grab().save(out) ? 0 : 1;
}
