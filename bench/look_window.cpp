// Pictures of the main window and its dialogs as the screen shows them
// (stacking included), to look at by hand under a virtual X server:
//
//   xvfb-run -s "-screen 0 1920x1080x24" build/bin/look_window out/ photo.jpg...
//   QT_SCALE_FACTOR=2 xvfb-run -s "-screen 0 1920x1080x24" build/bin/look_window out/ ...

#include "app/ThumbnailView.h"
#include "app/UnitMainForm.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

namespace {

// Set once in main before the first Shot. It is also entered in Edit_Dir before the conversion
// starts.
QString gOut;

// Waits in a nested event loop, so painting, timers and arriving thumbnails carry on; a plain
// sleep would freeze the window being photographed.
void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Handles pending events, then gives the windows 150 ms to reach the screen. Window 0 means the
// whole screen, so dialogs appear stacked as shown. The two printed sizes differ under scaling:
// with QT_SCALE_FACTOR=2 a 1920x1080 screen is 960x540 logical, while the picture stays 1920x1080.
void Shot(const QString& name) {
    QApplication::processEvents();
    Wait(150);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap all = screen->grabWindow(0);
    all.save(gOut + "/" + name + ".png");
    std::printf("%s: screen %dx%d (logical), picture %dx%d\n", qPrintable(name),
                screen->geometry().width(), screen->geometry().height(), all.width(), all.height());
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: look_window out-dir photo...\n");
        return 2;
    }
    gOut = args[1];
    const QStringList photos = args.mid(2);

    TmainForm form(QApplication::applicationDirPath() + "/");
    form.show();
    Wait(300);
    const QRect frame = form.frameGeometry();
    std::printf("window frame %d,%d %dx%d; minimum %dx%d; screen area %dx%d\n", frame.x(),
                frame.y(), frame.width(), frame.height(), form.minimumWidth(), form.minimumHeight(),
                form.screen()->availableGeometry().width(),
                form.screen()->availableGeometry().height());
    Shot("01-main");

    // A long name in the one-document mode.
    form.findChild<QRadioButton*>("cb_pdfInOne")->click();
    form.findChild<QLineEdit*>("edt_name")
        ->setText(
            "Holiday photos from the long summer trip along the coast and into the hills 2026");
    Shot("02-long-name");

    auto* iem = form.findChild<ThumbnailView*>("iem");
    // Emitting the view's own signal runs whatever is connected to it, with no real drag needed.
    emit iem->FilesDropped(photos);
    // Gives up after 100 waits of 100 ms, about 10 seconds, and takes the picture even if
    // thumbnails are still pending.
    for (int i = 0; i < 100 && iem->PendingThumbnails() > 0; ++i)
        Wait(100);
    Shot("03-after-add");
    iem->verticalScrollBar()->setValue(iem->verticalScrollBar()->maximum());
    Shot("04-list-scrolled-to-end");
    iem->verticalScrollBar()->setValue(0);

    auto* convert = form.findChild<QToolButton*>("img_convert");
    // The Tab reason marks this as keyboard focus, which styles may draw differently from a mouse
    // click.
    convert->setFocus(Qt::TabFocusReason);
    Shot("05-convert-focused");

    // Convert, press Cancel half way, look at the question, answer No, then
    // Yes.
    form.findChild<QComboBox*>("Edit_Dir")->setEditText(gOut);
    form.findChild<QComboBox*>("cbb_compression")->setCurrentIndex(2);
    // Steps: 0 waits for half way, 1 cancel requested, 2 question answered, 3 progress
    // photographed again. It moves on before each shot or click, so no step is taken twice.
    int answered = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "processDlg" && w->isVisible() && answered == 0) {
                auto* bar = w->findChild<QWidget*>("sg_progress");
                // Doubling avoids a fraction: with a maximum of 5, value 2 gives 4 and waits,
                // value 3 gives 6 and cancels.
                if (bar && bar->property("value").toInt() * 2 >= bar->property("maximum").toInt()) {
                    answered = 1;
                    // Deferred until this handler has returned, so a question opened by the click
                    // does not run its event loop inside it.
                    QTimer::singleShot(0,
                                       [w] { w->findChild<QPushButton*>("btn_cancel")->click(); });
                }
            }
        }
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            box && answered == 1) {
            answered = 2;
            Shot("06-stop-question");
            box->button(QMessageBox::No)->click();
        } else if (auto* done = QApplication::activeModalWidget();
                   done && done->objectName() == "convertCompletedDlg") {
            Shot("07-completed");
            done->findChild<QPushButton*>("btn_no")->click();
        }
    });
    poll.start();
    // Runs after the first slot on each tick, so it can photograph the progress dialog in the very
    // tick that answered No.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "processDlg" && w->isVisible() && answered == 2) {
                answered = 3;
                Shot("06b-progress-after-no");
            }
        }
    });
    // The poll slots act from event loops that run inside this call.
    form.ConvertClick();
    // Stopped first because Shot runs the event loop, which would keep the slots polling.
    poll.stop();
    Shot("08-end");
    return 0;
}
