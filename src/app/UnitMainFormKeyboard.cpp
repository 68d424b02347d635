// Keyboard and screen-reader access to the main window: shortcuts, the Tab
// order, Enter on a focused button, and a name of its own for every control.

#include "app/UnitMainForm.h"

#include "app/UnitMenuItemNames.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

namespace {

// Enter and Return press a focused button the way Space does; outside a
// dialog Qt's buttons take Space only.
class EnterPressesButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                        key->isAutoRepeat());
        QCoreApplication::sendEvent(watched, &space);
        return true;
    }
};

// The label's text as a screen reader should say it.
QString SpokenLabel(const QLabel* label) {
    QString text = label->text();
    text.remove(QLatin1Char('&'));
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

} // namespace

void TmainForm::SetUpKeyboard() {
    mni_Add->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    mni_AddFolder->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    mni_Convert->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    mni_Exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    mi_help->setShortcut(QKeySequence(Qt::Key_F1));
    // Delete removes pictures only while the list has the focus, so that it
    // never reaches into the list from a text field or a button.
    RemoveSelected->setShortcut(QKeySequence(QKeySequence::Delete));
    RemoveSelected->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    iem->addAction(RemoveSelected);
    // Select all pictures from anywhere but a text field, which keeps Ctrl+A.
    auto* selectAll = new QAction(this);
    selectAll->setObjectName(QStringLiteral("act_selectAll"));
    selectAll->setShortcut(QKeySequence(QKeySequence::SelectAll));
    connect(selectAll, &QAction::triggered, this, [this] {
        if (iem->ImageCount() > 0 && iem->isEnabled())
            iem->selectAll();
    });
    addAction(selectAll);

    auto* enter = new EnterPressesButton(this);
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             btnButton_Add, btnButton_Remove, btn_sort, btn_ImageFront, btn_ImageBack, btn_browse,
             btn_openDir, img_convert})
        button->installEventFilter(enter);

    // Settings top to bottom, the list with its buttons, then the
    // destination and the convert picture.
    const QList<QWidget*> order = {cb_pdfInOne,
                                   cb_pdfInSperateDoc,
                                   cbb_preName,
                                   cbb_sufName,
                                   edt_name,
                                   cbb_compression,
                                   cbb_pdfPageSize,
                                   btn_pageLayout,
                                   cbb_size,
                                   edt_maxDpi,
                                   edt_quality,
                                   cbb_colour,
                                   cb_pdfA,
                                   cb_ocr,
                                   cbb_ocrLanguage,
                                   edt_title,
                                   edt_subject,
                                   edt_author,
                                   edt_creator,
                                   edt_producer,
                                   edt_keyWords,
                                   btnButton_Add,
                                   btnButton_Remove,
                                   btn_sort,
                                   btn_ImageFront,
                                   btn_ImageBack,
                                   iem,
                                   Edit_Dir,
                                   btn_browse,
                                   btn_openDir,
                                   cb_originalFolder,
                                   img_convert};
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);

    // Without names of their own, screen readers fall back to the panel's
    // title ("Settings", "Image List") for these.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->buddy())
            label->buddy()->setAccessibleName(SpokenLabel(label));
    }
    cbb_preName->setAccessibleName(SpokenLabel(lbl_fileName));
    // Drop-downs are announced by the label that labels them; the suffix
    // list's is the "+" before it.
    lbl_plus->setAccessibleName(QStringLiteral("File Name Suffix"));
    lbl_plus->setBuddy(cbb_sufName);
    cbb_sufName->setAccessibleName(lbl_plus->accessibleName());
    edt_name->setAccessibleName(QStringLiteral("Name"));
    edt_maxDpi->setAccessibleName(QStringLiteral("Custom Size Resolution"));
    edt_quality->setAccessibleName(QStringLiteral("Custom Size Quality"));
    btn_ImageFront->setAccessibleName(QStringLiteral("Move Forward"));
    btn_ImageBack->setAccessibleName(QStringLiteral("Move Backward"));
    img_convert->setAccessibleName(QStringLiteral("Convert"));
    iem->setAccessibleName(QStringLiteral("Image List"));
    // Texts keep the blanks they were designed with; names never do.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->accessibleName().isEmpty() && label->text() != label->text().trimmed())
            label->setAccessibleName(label->text().trimmed());
    }
    InstallTrimmedMenuItemNames();
}
