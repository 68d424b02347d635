/*
 * Turns a message request into a modal QMessageBox and its answer into a ports result code. Both
 * public functions end in Show, which first gathers the request into a TMessageRecord and offers
 * it to the hook; with a hook set, no widget is created. Otherwise the small mapping functions
 * translate kind and buttons to Qt's terms, the box is styled and, if asked from another window,
 * centred by hand. The hook is the only state kept between calls.
 */
#include "dialogs/UnitMessageBox.h"

#include "dialogs/UnitSkinData.h"

#include <QAbstractButton>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>

namespace {

// Holds the one hook shared by the setter and Show. It is created on first use, and an empty
// std::function tests false, which is how Show knows that a real box is wanted.
TMessageHook& Hook() {
    static TMessageHook hook;
    return hook;
}

QMessageBox::Icon IconOf(ports::MsgKind kind) {
    switch (kind) {
    case ports::MsgKind::Error:
        return QMessageBox::Critical;
    case ports::MsgKind::Warning:
        return QMessageBox::Warning;
    case ports::MsgKind::Information:
        return QMessageBox::Information;
    case ports::MsgKind::Confirmation:
        return QMessageBox::Question;
    }
    // Reached only by a value outside the four cases above.
    return QMessageBox::NoIcon;
}

// The desktop's icon for the kind when its theme has one, else our own.
QIcon KindIcon(ports::MsgKind kind) {
    switch (kind) {
    case ports::MsgKind::Error:
        return QIcon::fromTheme(QStringLiteral("dialog-error"),
                                QIcon(QStringLiteral(":/icons/msg-error.svg")));
    case ports::MsgKind::Warning:
        return QIcon::fromTheme(QStringLiteral("dialog-warning"),
                                QIcon(QStringLiteral(":/icons/msg-warning.svg")));
    case ports::MsgKind::Information:
        return QIcon::fromTheme(QStringLiteral("dialog-information"),
                                QIcon(QStringLiteral(":/icons/msg-information.svg")));
    case ports::MsgKind::Confirmation:
        return QIcon::fromTheme(QStringLiteral("dialog-question"),
                                QIcon(QStringLiteral(":/icons/msg-question.svg")));
    }
    return {};
}

QString DefaultCaption(ports::MsgKind kind) {
    switch (kind) {
    case ports::MsgKind::Error:
        return QStringLiteral("Error");
    case ports::MsgKind::Warning:
        return QStringLiteral("Warning");
    case ports::MsgKind::Information:
        return QStringLiteral("Information");
    case ports::MsgKind::Confirmation:
        return QStringLiteral("Confirm");
    }
    return {};
}

// Translates the button bits one by one and ignores bits other than these four. If none of them is
// set the box gets OK, so it has at least one button.
QMessageBox::StandardButtons StandardButtonsOf(unsigned buttons) {
    QMessageBox::StandardButtons out;
    if (buttons & ports::mbYes)
        out |= QMessageBox::Yes;
    if (buttons & ports::mbNo)
        out |= QMessageBox::No;
    if (buttons & ports::mbOK)
        out |= QMessageBox::Ok;
    if (buttons & ports::mbCancel)
        out |= QMessageBox::Cancel;
    return out ? out : QMessageBox::Ok;
}

// Anything but OK, Yes or No counts as Cancel, including a code that stands for no button.
int ResultOf(int standardButton) {
    switch (standardButton) {
    case QMessageBox::Ok:
        return ports::mrOk;
    case QMessageBox::Yes:
        return ports::mrYes;
    case QMessageBox::No:
        return ports::mrNo;
    default:
        return ports::mrCancel;
    }
}

// "\n\r" would show as a line break followed by a stray character.
QString DisplayText(QString text) {
    // Two passes cover both orders: "\n\r\n\r" becomes "\n\n\r" here and "\n\n" after the next
    // line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    return text;
}

// The box's frame centred over `owner`'s, kept inside the screen.
void CentreOver(QWidget& box, const QWidget& owner) {
    QRect frame = box.frameGeometry();
    frame.moveCenter(owner.window()->frameGeometry().center());
    if (const QScreen* screen = owner.screen()) {
        const QRect area = screen->availableGeometry();
        // QRect's right() is left + width - 1, hence the + 1. On a screen from 0 to 1919 a 400
        // wide frame may start at 1520 at most. For a 2000 wide frame that limit would be -80, so
        // max raises it to 0: std::clamp needs its upper bound not below the lower one, and the
        // left edge stays visible.
        frame.moveLeft(std::clamp(frame.left(), area.left(),
                                  std::max(area.left(), area.right() + 1 - frame.width())));
        frame.moveTop(std::clamp(frame.top(), area.top(),
                                 std::max(area.top(), area.bottom() + 1 - frame.height())));
    }
    box.move(frame.topLeft());
}

int Show(QWidget* owner, QWidget* above, const TSkinData* skin, ports::MsgKind kind,
         const QString& text, unsigned buttons, const QString& caption) {
    // The hook sees the values after defaults are filled in, but the text with its line breaks as
    // given.
    TMessageRecord record;
    record.kind = kind;
    record.text = text;
    record.buttons = buttons ? buttons : unsigned(ports::mbOK);
    record.caption = caption.isEmpty() ? DefaultCaption(kind) : caption;
    record.styleSheet = skin ? skin->StyleSheet() : QString();
    record.owner = owner;
    if (Hook())
        return Hook()(record);

    // A box belongs to the window it is asked from: stacked over it.
    const bool onTop = above && above->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    QMessageBox box(IconOf(kind), record.caption, DisplayText(text),
                    StandardButtonsOf(record.buttons), above ? above : owner,
                    onTop ? Qt::WindowStaysOnTopHint : Qt::WindowFlags());
    box.setObjectName(QStringLiteral("sknMsgDlg"));
    if (!record.styleSheet.isEmpty())
        box.setStyleSheet(record.styleSheet);
    // The window's own flat look: the kind's icon drawn from SVG at the
    // screen's density (the box keeps its kind), and plain buttons without
    // the style's old bitmaps.
    if (auto* icon = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")))
        icon->setPixmap(KindIcon(kind).pixmap(QSize(40, 40), box.devicePixelRatioF()));
    for (QAbstractButton* button : box.buttons())
        button->setIcon(QIcon());
    // Without both windows the placement is left to exec.
    if (above && owner) {
        // Shown first, so that its size is known when it is centred.
        // QWidget's own: the box's version sets its window flags anew.
        box.QWidget::setWindowModality(Qt::ApplicationModal);
        box.show();
        CentreOver(box, *owner);
        box.raise();
        box.activateWindow();
    }
    return ResultOf(box.exec());
}

} // namespace

void SetMessageHook(TMessageHook hook) {
    // Passing an empty hook brings the real boxes back.
    Hook() = std::move(hook);
}

int ShowMessage(QWidget* owner, const TSkinData* skin, ports::MsgKind kind, const QString& text,
                unsigned buttons, const QString& caption) {
    return Show(owner, nullptr, skin, kind, text, buttons, caption);
}

int ShowMessageAbove(QWidget* owner, QWidget* above, const TSkinData* skin, ports::MsgKind kind,
                     const QString& text, unsigned buttons, const QString& caption) {
    return Show(owner, above, skin, kind, text, buttons, caption);
}
