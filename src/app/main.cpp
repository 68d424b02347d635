#include "app/UnitMainForm.h"
#include "dialogs/UnitMessageBox.h"

#include <QApplication>
#include <QIcon>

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
    return app.exec();
}
