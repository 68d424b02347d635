#include "app/UnitMainForm.h"
#include "dialogs/UnitMessageBox.h"
#include "util/FileNameCodec.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// Without a display Qt would abort inside platform-plugin loading; say why
// instead.
bool HasDisplay() {
    return std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") ||
           std::getenv("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char* argv[]) {
    if (!HasDisplay()) {
        std::fprintf(stderr, "lumora-jpg2pdf: no display found (DISPLAY is not set). "
                             "Start it from a desktop session or under Xvfb.\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(kAppTitle);
    QApplication::setDesktopFileName(QStringLiteral("lumora-jpg2pdf"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/lumora-jpg2pdf.svg")));
    // The can't-add, name-conflict and completion dialogs join here, hidden,
    // once the window has them.
    TmainForm mainForm;
    mainForm.show();
    // Files and folders given on the command line (a file manager's "Open
    // With") are added once the window is up.
    const QStringList pictures = platform::DecodeArguments(argc, argv);
    QTimer::singleShot(0, &mainForm,
                       [&mainForm, pictures] { mainForm.AddCommandLinePictures(pictures); });
    return app.exec();
}
