#pragma once

// Shared by the widget tests: one QApplication per test process, created
// after HOME and XDG_CONFIG_HOME point into a temporary folder, a recorder
// that answers message boxes in place of the user, an answerer of other
// modal windows and a catcher of the addresses the desktop is asked to open.

#include "dialogs/UnitMessageBox.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <vector>

class QWidget;

namespace testsupport {

// Gives the running test a fresh home and configuration folder (also used
// before the application exists).
void UseFreshHome();
QString HomeDir();

// Records every box; answers with `answer` (by default the first of Yes, OK
// that the box offers).
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    std::function<int(const TMessageRecord&)> answer;
    std::vector<TMessageRecord> shown;
    QStringList Texts() const;
};

// Answers every modal window that opens while it lives, and names them in
// the order they opened; a dialog kept for reuse counts again once it has
// closed.
class ModalAnswerer {
public:
    explicit ModalAnswerer(std::function<void(QWidget*)> answer);
    QStringList shown; // object names
    int Count() const { return static_cast<int>(shown.size()); }

private:
    std::function<void(QWidget*)> FAnswer;
    QTimer FTimer;
    QPointer<QWidget> FLast;
};

// Receives the https addresses the desktop would be asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher();
    ~UrlCatcher() override;
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened << url; }
};

// Writes a text file, creating its folder.
void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);

// Runs `check` on the next modal widget that opens, from the event loop.
void OnNextModal(std::function<void(QWidget*)> check);

// The controls of `window` that take the focus and that a screen reader
// would name with nothing, or with blanks at an end: "objectName='name'".
QStringList BadlyNamedControls(const QWidget& window);

// The contrast ratio of two colours as WCAG 2 defines it, 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);

// Clicks the push button named `buttonName` in the next modal widget that
// opens; a modal without it fails the test and is closed with reject().
void ClickInNextModal(const QString& buttonName);

} // namespace testsupport
