#include <QApplication>
#include <QMainWindow>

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
    QApplication::setApplicationName(QStringLiteral("Lumora JPG to PDF Converter"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Lumora JPG to PDF Converter"));
    window.resize(839, 628);
    window.show();
    return app.exec();
}
