/*
 * Lets widget tests run without a user: 10 ms timers poll for the active modal widget, while
 * message boxes and https addresses are diverted through hooks held for an object's lifetime.
 * Polling works even inside a dialog's exec(), because that nested event loop still delivers
 * timers, so a helper must be armed before the window opens. A global gtest environment creates
 * the temporary home before the QApplication and removes it after. UseFreshHome and HomeDir share
 * that folder through one function-local static.
 */
#include "WidgetTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace testsupport {

ModalAnswerer::ModalAnswerer(std::function<void(QWidget*)> answer) : FAnswer(std::move(answer)) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != FLast) {
            // Set before the answer runs: if the answer spins an event loop, this timer fires
            // again and would otherwise answer the same window twice.
            FLast = modal;
            shown << modal->objectName();
            FAnswer(modal);
            // FLast is a QPointer, so it is already null here if the answer deleted the window.
            if (FLast && !FLast->isVisible())
                FLast = nullptr;
        }
    });
    FTimer.start(10);
}

UrlCatcher::UrlCatcher() {
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "Open");
}

UrlCatcher::~UrlCatcher() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

namespace {

std::unique_ptr<QTemporaryDir>& Home() {
    static std::unique_ptr<QTemporaryDir> home;
    return home;
}

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        UseFreshHome();
        // QApplication keeps references to argc and argv, so they are static and outlive it.
        static int argc = 1;
        static char name[] = "widget-tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override {
        m_app.reset();
        Home().reset();
    }

private:
    std::unique_ptr<QApplication> m_app;
};

// Registered during static initialisation, before main runs the tests; gtest takes ownership of
// the environment.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

} // namespace

void UseFreshHome() {
    // The new folder is made before the assignment deletes the old one, so the two paths differ.
    Home() = std::make_unique<QTemporaryDir>();
    const QByteArray home = QFile::encodeName(Home()->path());
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qunsetenv("XDG_CONFIG_DIRS");
}

QString HomeDir() {
    return Home() ? Home()->path() : QString();
}

MessageRecorder::MessageRecorder() {
    SetMessageHook([this](const TMessageRecord& record) {
        shown.push_back(record);
        if (answer)
            return answer(record);
        if (record.buttons & ports::mbYes)
            return int(ports::mrYes);
        return int(ports::mrOk);
    });
}

MessageRecorder::~MessageRecorder() {
    // The hook's lambda holds this recorder's address, so it must not outlive it.
    SetMessageHook(nullptr);
}

QStringList MessageRecorder::Texts() const {
    QStringList texts;
    for (const TMessageRecord& r : shown)
        texts << r.text;
    return texts;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that can't be opened gives the same empty result as an empty file.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void OnNextModal(std::function<void(QWidget*)> check) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, check] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the check, which may run its own event loop; deleteLater because the
            // timer is still emitting its signal.
            timer->stop();
            timer->deleteLater();
            check(modal);
        }
    });
    timer->start();
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            // Undoes the sRGB gamma: 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4, about 0.214.
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Lighter over darker, so argument order doesn't matter: black and white give 1.05 / 0.05 =
    // 21, equal colours 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QStringList BadlyNamedControls(const QWidget& window) {
    QStringList bad;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        // isVisibleTo judges a control as if the window were shown, so the window may still be
        // hidden.
        if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(&window) ||
            qobject_cast<QScrollBar*>(w))
            continue;
        // An editable drop-down's text field speaks for the drop-down.
        if (qobject_cast<QComboBox*>(w->parentWidget()))
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        const QString name = face ? face->text(QAccessible::Name) : QString();
        if (name.isEmpty() || name != name.trimmed())
            bad << w->objectName() + QStringLiteral("='") + name + QLatin1Char('\'');
    }
    return bad;
}

void ClickInNextModal(const QString& buttonName) {
    OnNextModal([buttonName](QWidget* modal) {
        if (auto* button = modal->findChild<QPushButton*>(buttonName)) {
            button->click();
            return;
        }
        // ADD_FAILURE doesn't stop the test, so the dialog is closed too; otherwise its exec()
        // would keep waiting.
        ADD_FAILURE() << "no button " << buttonName.toStdString() << " in the modal widget";
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
}

} // namespace testsupport
