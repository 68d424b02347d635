/*
 * Shrinks and places a window so that its frame fits the available area of one screen. The client
 * size is settled first, then a rectangle that includes the frame is centred and clamped, and its
 * top left corner becomes the window's position.
 */
#include "dialogs/UnitScreenFit.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace {

// Room for the title bar and borders the window manager adds, which are not
// known before the window is first shown.
const QMargins kFrameAllowance(8, 32, 8, 8);

QSize Grown(const QSize& size, const QMargins& m) {
    return {size.width() + m.left() + m.right(), size.height() + m.top() + m.bottom()};
}

} // namespace

void FitOnScreen(QWidget& window, const QWidget* owner) {
    const QScreen* screen = owner ? owner->screen() : window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Polishing and activating the layout first lets the size hints read below reflect the final
    // style and contents.
    window.ensurePolished();
    if (QLayout* layout = window.layout())
        layout->activate();

    QMargins frame = window.isVisible()
                         ? QMargins(window.geometry().left() - window.frameGeometry().left(),
                                    window.geometry().top() - window.frameGeometry().top(),
                                    window.frameGeometry().right() - window.geometry().right(),
                                    window.frameGeometry().bottom() - window.geometry().bottom())
                         : kFrameAllowance;
    const QSize room(std::max(1, area.width() - frame.left() - frame.right()),
                     std::max(1, area.height() - frame.top() - frame.bottom()));
    // A size given before showing (the designed size) is the size wanted.
    QSize wanted = window.isVisible() || window.testAttribute(Qt::WA_Resized) ? window.size()
                                                                              : window.sizeHint();
    wanted = wanted.expandedTo(window.minimumSizeHint()).boundedTo(room);
    // The minimum is lowered before the resize, since a widget never becomes smaller than its
    // minimum size.
    window.setMinimumSize(window.minimumSize().boundedTo(room));
    window.resize(wanted);

    QRect outer(QPoint(), Grown(wanted, frame));
    outer.moveCenter(owner ? owner->frameGeometry().center() : area.center());
    // The +1 makes up for QRect's inclusive right edge: in an area from 0 to 1919, a 400 pixel
    // wide frame may start anywhere from 0 to 1520.
    outer.moveLeft(std::clamp(outer.left(), area.left(), area.right() + 1 - outer.width()));
    outer.moveTop(std::clamp(outer.top(), area.top(), area.bottom() + 1 - outer.height()));
    window.move(outer.topLeft());
}
