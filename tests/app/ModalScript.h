#pragma once

// Answers the modal dialogs a command opens, one scripted step per dialog,
// in the order they appear.

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace mainform {

class ModalScript {
public:
    using Step = std::function<void(QWidget*)>;

    ModalScript() {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { Tick(); });
        timer.start();
    }

    ModalScript& Then(Step step) {
        steps.push_back(std::move(step));
        return *this;
    }
    // Clicks the named button of the next dialog.
    ModalScript& Click(const char* button) {
        return Then([button](QWidget* dlg) { ClickIn(dlg, button); });
    }
    size_t Pending() const { return steps.size(); }
    QStringList shown; // object names of the dialogs, in order

    static void ClickIn(QWidget* dlg, const char* button) {
        auto* b = dlg->findChild<QAbstractButton*>(QLatin1String(button));
        ASSERT_NE(b, nullptr) << button << " in " << dlg->objectName().toStdString();
        ASSERT_TRUE(b->isVisible()) << button;
        b->click();
    }

private:
    void Tick() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == last)
            return;
        last = modal;
        shown << modal->objectName();
        if (steps.empty()) {
            ADD_FAILURE() << "unexpected dialog " << modal->objectName().toStdString();
            modal->close();
            return;
        }
        Step step = std::move(steps.front());
        steps.pop_front();
        QPointer<QWidget> handled = modal;
        step(modal);
        // A dialog kept for reuse may be shown again before the loop idles.
        if (handled && !handled->isVisible())
            last = nullptr;
    }

    QTimer timer;
    QPointer<QWidget> last;
    std::deque<Step> steps;
};

} // namespace mainform
