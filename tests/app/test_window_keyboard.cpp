// The main window by keyboard and screen reader: focus rings, Enter and
// Space on buttons, the Tab order, shortcuts and access keys, names of the
// controls, the selection after Delete, the count text, and pictures given on
// the command line.

#include "../util/QtPrinters.h"
#include "MainFormFixture.h"
#include "WidgetTestSupport.h"

#include "app/ThumbnailView.h"
#include "app/UnitMainForm.h"
#include "dialogs/UnitImageExistDlg.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace mainform;
using testsupport::MessageRecorder;
using testsupport::ModalAnswerer;
using testsupport::UrlCatcher;
using testsupport::WriteFile;

namespace {

// A QDialog is rejected, so its caller goes down the cancelled path; a modal window of another
// kind has no such result and is closed. Tests pass this to ModalAnswerer when a dialog merely has
// to go away.
void Dismiss(QWidget* modal) {
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

// What a screen reader says a control is. Here drop-downs speak their value
// as their name and what they are through the label that labels them.
QString SpokenName(QWidget* widget) {
    // A name that Widget() did not find arrives here as null, and Qt gives no interface for null.
    // The empty result then fails the comparison in the test instead of crashing it.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    if (!face)
        return {};
    if (qobject_cast<QComboBox*>(widget)) {
        // The value a drop-down speaks changes with the choice, so its name is sought at the other
        // end of the label relation. A drop-down that no label points to yields an empty string.
        const auto labels = face->relations(QAccessible::Label);
        if (labels.isEmpty())
            return {};
        QString name = labels.first().first->text(QAccessible::Name);
        // Takes off what the label carries for sighted users: "&Page Size:" would come out as
        // "Page Size", the form the tables below compare with.
        name.remove('&');
        return name.endsWith(':') ? name.chopped(1) : name;
    }
    return face->text(QAccessible::Name);
}

// Gives each test its own shown, active form, an empty folder for pictures and a record of
// messages. Tests fill the list with FillList(), act through keys or actions, and read the outcome
// back through Names(), SelectedNames() and FocusName().
class WindowKeyboardTest : public ::testing::Test {
protected:
    // The home is renewed before the form is built, so the form starts from the new one. The
    // message record is emptied last, which lets tests compare it as a whole with what their own
    // steps caused.
    WindowKeyboardTest() {
        testsupport::UseFreshHome();
        form = std::make_unique<TmainForm>(program.Path());
        form->show();
        iem = form->findChild<ThumbnailView*>("iem");
        Activate();
        messages.shown.clear();
    }

    // Saves a small picture and returns its full path; the suffix in the name picks the file
    // format. The name may include a subfolder, but that must exist already. The save is checked
    // with EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
    QString Picture(const QString& name) {
        const QString path = pictures.path() + "/" + name;
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Five pictures a.jpg ... e.jpg in the list.
    void FillList() {
        // Both events keep just a pointer to this object, so it has to outlive the two sendEvent
        // calls.
        QMimeData mime;
        QList<QUrl> urls;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
            urls << QUrl::fromLocalFile(Picture(name));
        mime.setUrls(urls);
        // The enter event goes first, as in a real drag, and both go to the viewport, the part of
        // an item view that receives drops.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(iem->viewport(), &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(iem->viewport(), &drop);
        // This is the total, not the number added, so FillList() needs an empty list. Tests that
        // call it again must remove the pictures first.
        ASSERT_EQ(iem->ImageCount(), 5);
        // The progress dialog took the activation with it.
        Activate();
    }
    // Dialogs that closed may still hand the activation around for a moment.
    void Activate() {
        // The pause comes before the first check: the form might be active at this instant and
        // lose it to an event still in the queue.
        QTest::qWait(20);
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                // The condition is polled until it holds or three seconds have passed, and each
                // failed poll asks for the activation again, since one request may be lost to a
                // closing dialog.
                if (QApplication::activeWindow() == form.get())
                    return true;
                form->activateWindow();
                return false;
            },
            3000));
    }
    // File names without folders, in list order, so one comparison checks both which pictures are
    // left and how they are arranged.
    QStringList Names() const {
        QStringList names;
        for (int i = 0; i < iem->ImageCount(); ++i)
            names << QFileInfo(iem->ImageFileName(i)).fileName();
        return names;
    }
    QStringList SelectedNames() const {
        QStringList names;
        for (int row : iem->SelectedPositions())
            names << QFileInfo(iem->ImageFileName(row)).fileName();
        return names;
    }
    // Select adds each row to those already chosen, where the view's usual call would replace
    // them. The last row given ends up current: Select({0, 3}) leaves rows 0 and 3 selected and
    // row 3 current.
    void Select(std::initializer_list<int> rows) {
        iem->ClearSelection();
        for (int row : rows)
            iem->selectionModel()->setCurrentIndex(iem->model()->index(row, 0),
                                                   QItemSelectionModel::Select);
    }
    // Finds a child by object name and type, at any depth and whether shown or not. The result is
    // null if the name is absent or the object is not a T. It also serves for actions, which are
    // children of the form but not widgets.
    template <typename T = QWidget> T* Widget(const char* name) const {
        return form->findChild<T*>(QLatin1String(name));
    }
    // An editable drop-down's text field stands for the drop-down.
    QString FocusName() const {
        // Keys typed into an editable drop-down go to its inner line edit, whose parent is the
        // QComboBox; stepping up gives the name the tests know. With no focus at all the result is
        // empty.
        QWidget* focus = QApplication::focusWidget();
        if (focus && qobject_cast<QComboBox*>(focus->parentWidget()))
            focus = focus->parentWidget();
        return focus ? focus->objectName() : QString();
    }
    // One PDF per picture: every naming and destination control is in use.
    void SeparateFiles() { Widget<QRadioButton>("cb_pdfInSperateDoc")->click(); }

    ProgramFolder program;
    QTemporaryDir pictures;
    MessageRecorder messages;
    // Members are destroyed in reverse order, so the form goes before the message record and the
    // folders declared above it.
    std::unique_ptr<TmainForm> form;
    // Belongs to the form and must not be deleted here or used after the form is gone.
    ThumbnailView* iem = nullptr;
};

TEST_F(WindowKeyboardTest, FocusedControlsShowARing) {
    SeparateFiles();
    FillList();
    // Row 2 of 0 to 4 has neighbours on both sides, so moving forward and moving back are both
    // possible and both buttons can take the focus.
    Select({2});
    for (const char* name :
         {"btnButton_Add", "btnButton_Remove", "btn_sort", "btn_ImageFront", "btn_ImageBack", "iem",
          "btn_browse", "btn_openDir", "img_convert", "cb_originalFolder", "cb_pdfInSperateDoc"}) {
        SCOPED_TRACE(name);
        QWidget* control = Widget(name);
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(control->isEnabled());
        // Focus is parked in the title field to get a picture of the control without it. Events
        // are processed before each grab so that the focus change has taken effect.
        Widget("edt_title")->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_FALSE(control->hasFocus());
        const QImage plain = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(control->hasFocus());
        // Shows that focus changes the look in some way, not how well it can be seen; the next
        // test measures that for the convert button.
        EXPECT_NE(control->grab().toImage(), plain);
    }
}

// The convert picture's focus ring stands out, at 3:1 or better, from the
// blue fill inside it and from the panel around it.
TEST_F(WindowKeyboardTest, TheConvertFocusRingStandsOutOfFillAndPanel) {
    auto* button = Widget<QToolButton>("img_convert");
    button->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(button->hasFocus());
    const QImage image = button->grab().toImage();
    const QImage panel = button->parentWidget()->grab().toImage();
    // A grab is in device pixels while widget positions are in logical ones, so the sample points
    // are scaled. At a ratio of 2, the ring sample at x = 1 is read from pixel 2 and the fill
    // sample at x = 5 from pixel 10.
    const qreal ratio = image.devicePixelRatio();
    const int y = qRound(button->height() / 2 * ratio);
    const QColor ring = image.pixelColor(qRound(1 * ratio), y);
    const QColor fill = image.pixelColor(qRound(5 * ratio), y);
    // The third sample lies two logical pixels left of the button, in the parent's coordinates, at
    // the same middle height as the other two.
    const QColor around = panel.pixelColor(qRound((button->x() - 2) * ratio),
                                           qRound((button->y() + button->height() / 2) * ratio));
    EXPECT_GE(testsupport::ContrastRatio(ring, fill), 3.0)
        << ring.name().toStdString() << " on " << fill.name().toStdString();
    EXPECT_GE(testsupport::ContrastRatio(ring, around), 3.0)
        << ring.name().toStdString() << " by " << around.name().toStdString();
}

TEST_F(WindowKeyboardTest, EnterAndSpacePressTheFocusedButton) {
    FillList();
    Select({0});
    auto* back = Widget<QToolButton>("btn_ImageBack");
    back->setFocus(Qt::TabFocusReason);
    QTest::keyClick(back, Qt::Key_Return);
    EXPECT_EQ(Names(), (QStringList{"b.jpg", "a.jpg", "c.jpg", "d.jpg", "e.jpg"}));
    // Keypad Enter has a key code of its own, apart from Return, so it is tried separately. With
    // Space it makes two more moves: a.jpg goes from row 1 to row 3, which also needs the
    // selection to travel with the picture.
    QTest::keyClick(back, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(back, Qt::Key_Space);
    EXPECT_EQ(Names(), (QStringList{"b.jpg", "c.jpg", "d.jpg", "a.jpg", "e.jpg"}));

    // Has to exist before the keys are sent, because a modal dialog runs its own event loop and
    // keyClick would not return until it closed.
    ModalAnswerer cancel(Dismiss);
    auto* add = Widget<QToolButton>("btnButton_Add");
    add->setFocus(Qt::TabFocusReason);
    QTest::keyClick(add, Qt::Key_Return);
    QTest::keyClick(add, Qt::Key_Space);
    EXPECT_EQ(cancel.shown, (QStringList{"OpenImageEnDialog1", "OpenImageEnDialog1"}));
}

TEST_F(WindowKeyboardTest, TabGoesThroughSettingsListAndDestinationInOrder) {
    SeparateFiles();
    FillList();
    Select({2});
    Widget("cb_pdfInSperateDoc")->setFocus(Qt::TabFocusReason);
    QStringList visited{FocusName()};
    // With the starting control, 26 presses give 27 names, which reach as far as img_convert.
    for (int i = 0; i < 26; ++i) {
        // The key goes to whichever control has the focus now, so each press continues from where
        // the last one landed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << FocusName();
    }
    // The name box is hidden while "OriginalName" is chosen.
    const QStringList expected = {"cb_pdfInSperateDoc",
                                  "cbb_preName",
                                  "cbb_sufName",
                                  "cbb_compression",
                                  "cbb_pdfPageSize",
                                  "btn_pageLayout",
                                  "cbb_size",
                                  "cbb_colour",
                                  "cb_pdfA",
                                  "cb_ocr",
                                  "edt_title",
                                  "edt_subject",
                                  "edt_author",
                                  "edt_creator",
                                  "edt_producer",
                                  "edt_keyWords",
                                  "btnButton_Add",
                                  "btnButton_Remove",
                                  "btn_sort",
                                  "btn_ImageFront",
                                  "btn_ImageBack",
                                  "iem",
                                  "Edit_Dir",
                                  "btn_browse",
                                  "btn_openDir",
                                  "cb_originalFolder",
                                  "img_convert",
                                  "cb_pdfInOne"};
    EXPECT_EQ(visited.mid(0, expected.size() - 1), expected.mid(0, expected.size() - 1));
}

TEST_F(WindowKeyboardTest, ShortcutsRunTheirCommands) {
    FillList();
    // A button has no use of its own for the letters sent below, so they get through to the
    // window's shortcuts.
    Widget("btn_browse")->setFocus(Qt::TabFocusReason);
    {
        ModalAnswerer cancel(Dismiss);
        QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
        // The offscreen platform does not hand the activation back by itself.
        Activate();
        QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(cancel.shown, (QStringList{"OpenImageEnDialog1", "selectFolderDlg"}));
    }
    Activate();
    // Ctrl+A selects every picture; Delete, with the list focused, removes them.
    QTest::keyClick(form.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(iem->SelectedPositions().size(), 5);
    // With a picture selected, a Delete that reached the list from elsewhere would show up as a
    // count of 4.
    Select({1});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    EXPECT_EQ(iem->ImageCount(), 5) << "Delete away from the list removes nothing";
    auto* title = Widget<QLineEdit>("edt_title");
    title->setFocus();
    // Clears any selection in the field, so the selected text checked below can come just from
    // Ctrl+A.
    title->setCursorPosition(0);
    QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(title->selectedText(), "Untitled") << "a text field keeps its Ctrl+A";
    iem->setFocus();
    QTest::keyClick(iem, Qt::Key_Delete);
    // Row 1 was still the whole selection, so b.jpg alone goes. Had the Ctrl+A typed in the title
    // field also reached the list, nothing would be left.
    EXPECT_EQ(Names(), (QStringList{"a.jpg", "c.jpg", "d.jpg", "e.jpg"}));

    // Ctrl+Return converts: here the destination box answers first.
    Widget<QComboBox>("Edit_Dir")->setEditText("   ");
    // A destination of blanks counts as empty, and the command stops at that message before
    // converting.
    QTest::keyClick(form.get(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(messages.Texts(), QStringList{"The specified destination folder can't be empty."});

    UrlCatcher urls;
    QTest::keyClick(form.get(), Qt::Key_F1);
    EXPECT_EQ(urls.opened, QList<QUrl>{QUrl("https://help.example.com/")});

    // Comes last because it closes the form that the other steps need.
    QTest::keyClick(form.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(WindowKeyboardTest, AccessKeysReachTheFieldsAndMenus) {
    const struct {
        Qt::Key key;
        const char* field;
    } cases[] = {
        {Qt::Key_T, "edt_title"},       {Qt::Key_S, "edt_subject"},     {Qt::Key_A, "edt_author"},
        {Qt::Key_R, "edt_creator"},     {Qt::Key_U, "edt_producer"},    {Qt::Key_K, "edt_keyWords"},
        {Qt::Key_C, "cbb_compression"}, {Qt::Key_P, "cbb_pdfPageSize"}, {Qt::Key_N, "edt_name"},
        {Qt::Key_D, "Edit_Dir"},        {Qt::Key_Z, "cbb_size"},        {Qt::Key_L, "cbb_colour"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // Starting from a neutral control makes a dead access key report btn_browse instead of the
        // field reached in the round before.
        Widget("btn_browse")->setFocus();
        QTest::keyClick(form.get(), c.key, Qt::AltModifier);
        EXPECT_EQ(FocusName(), c.field);
    }
    // "File Name:" follows the control beside it.
    Widget<QRadioButton>("cb_pdfInSperateDoc")->click();
    // The same Alt+N led to edt_name in the table above, when the pictures were still going into
    // one PDF.
    QTest::keyClick(form.get(), Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(FocusName(), "cbb_preName");
    // Every menu item has an underlined letter.
    for (QAction* item : form->findChildren<QAction*>()) {
        // The open dialog's own items are not ours.
        if (item->isSeparator() || item->text().isEmpty() || item->objectName().isEmpty())
            continue;
        EXPECT_TRUE(item->text().contains('&')) << item->text().toStdString();
    }
}

// An access key shared by two visible controls only reaches one of them.
TEST_F(WindowKeyboardTest, NoTwoControlsShareAnAccessKey) {
    // Maps each access key to its owners and returns the keys with more than one, as "key: owner,
    // owner", so a failure names the controls in conflict. It reads the form afresh on each call,
    // because what is shown changes between the calls.
    const auto keysInUse = [this] {
        QMap<QString, QStringList> owners;
        const auto take = [&](const QString& text, const QString& owner) {
            // Turns a marked text into its key, "&Title" into Alt+T, and gives an empty sequence
            // for a text without a mark. Comparing sequences rather than letters makes upper and
            // lower case count as the same key.
            const QKeySequence key = QKeySequence::mnemonic(text);
            if (!key.isEmpty())
                owners[key.toString()] << owner;
        };
        for (QAction* menu : form->menuBar()->actions())
            take(menu->text(), menu->objectName());
        for (QWidget* w : form->findChildren<QWidget*>()) {
            // Hidden controls are left out, so two that are not shown together may share a key.
            // Widgets in windows of their own, such as menus and dialogs, are left out too.
            if (!w->isVisibleTo(form.get()) || w->window() != form.get())
                continue;
            // A label's access key works through its buddy; without one the label leads nowhere
            // and cannot conflict.
            if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy())
                take(label->text(), label->objectName());
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                take(button->text(), button->objectName());
        }
        QStringList shared;
        for (auto it = owners.cbegin(); it != owners.cend(); ++it)
            if (it->size() > 1)
                shared << it.key() + ": " + it->join(", ");
        return shared;
    };
    EXPECT_EQ(keysInUse(), QStringList());
    // With every naming control and the custom size's two fields shown too.
    SeparateFiles();
    Widget<QComboBox>("cbb_size")->setCurrentIndex(4);
    EXPECT_EQ(keysInUse(), QStringList());
    // The first element fixes the type as a pair, which lets the second be written in bare braces.
    // These two keys are tried here because their fields appear with the custom size.
    for (const auto& [key, field] :
         {std::pair{Qt::Key_G, "edt_maxDpi"}, {Qt::Key_Q, "edt_quality"}}) {
        Widget("btn_browse")->setFocus();
        QTest::keyClick(form.get(), key, Qt::AltModifier);
        EXPECT_EQ(FocusName(), field);
    }
}

TEST_F(WindowKeyboardTest, EveryControlHasItsOwnName) {
    SeparateFiles();
    FillList();
    const struct {
        const char* control;
        const char* name;
    } cases[] = {
        {"cbb_preName", "File Name"},
        {"cbb_sufName", "File Name Suffix"},
        {"edt_name", "Name"},
        {"cbb_compression", "Compression"},
        {"cbb_pdfPageSize", "Page Size"},
        {"cbb_size", "Size"},
        {"edt_maxDpi", "Custom Size Resolution"},
        {"edt_quality", "Custom Size Quality"},
        {"cbb_colour", "Colour"},
        {"edt_title", "Title"},
        {"edt_subject", "Subject"},
        {"edt_author", "Author"},
        {"edt_creator", "Creator"},
        {"edt_producer", "Producer"},
        {"edt_keyWords", "Key Words"},
        {"btn_ImageFront", "Move Forward"},
        {"btn_ImageBack", "Move Backward"},
        {"iem", "Image List"},
        {"Edit_Dir", "Destination Folder"},
        {"img_convert", "Convert"},
        {"btnButton_Add", "Add"},
        {"btnButton_Remove", "Remove"},
        {"btn_sort", "Sort"},
        {"btn_browse", "Browse..."},
    };
    // Looks controls up by name whether shown or not, so hidden fields such as edt_name must be
    // named as well.
    for (const auto& c : cases)
        EXPECT_EQ(SpokenName(Widget(c.control)), c.name) << c.control;
    // The list says how many pictures it holds.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(iem);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(QAccessible::Description), "5 images");
}

// Menu items and labels are named by their texts without the blanks some of
// them carry for the layout; the texts shown keep them.
TEST_F(WindowKeyboardTest, NamesCarryNoBlanksAtTheirEnds) {
    EXPECT_EQ(Widget<QAction>("RemoveSelected")->text(), "&Remove         ");
    // Collects what the loop really examined. Without the four entries looked for afterwards, the
    // test would pass even if every item had been skipped.
    QStringList checked;
    for (QMenu* menu : form->findChildren<QMenu*>()) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
        ASSERT_NE(face, nullptr);
        for (int i = 0; i < face->childCount(); ++i) {
            QAccessibleInterface* item = face->child(i);
            ASSERT_NE(item, nullptr);
            // Children that stand for no action, separators and unnamed actions are passed over.
            auto* action = qobject_cast<QAction*>(item->object());
            if (!action || action->isSeparator() || action->objectName().isEmpty())
                continue;
            const QString name = item->text(QAccessible::Name);
            SCOPED_TRACE(action->objectName().toStdString());
            EXPECT_FALSE(name.isEmpty());
            EXPECT_EQ(name, name.trimmed());
            EXPECT_EQ(item->role(), QAccessible::MenuItem);
            checked << action->objectName() + "=" + name;
        }
    }
    for (const char* expected : {"RemoveSelected=Remove", "RemoveAll=Remove All",
                                 "mni_AddFolder=Add Folder...", "mni_DateModified=Date modified"})
        EXPECT_TRUE(checked.contains(QLatin1String(expected))) << expected;
    // A trimmed item still behaves as one: it says it is disabled, and
    // pressing it runs its command.
    QAccessibleInterface* removeAll =
        QAccessible::queryAccessibleInterface(Widget<QAction>("RemoveAll"));
    ASSERT_NE(removeAll, nullptr);
    EXPECT_TRUE(removeAll->state().disabled) << "nothing to remove yet";
    FillList();
    // The interface obtained before the pictures were added is read again, so it must follow the
    // action's present state and not a copy taken earlier.
    ASSERT_FALSE(removeAll->state().disabled);
    removeAll->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(iem->ImageCount(), 0);

    for (QLabel* label : form->findChildren<QLabel*>()) {
        const QString name = QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
        EXPECT_EQ(name, name.trimmed()) << label->objectName().toStdString();
    }
    EXPECT_EQ(Widget<QLabel>("lbl_dragTip")->text(), "or drag'n'drop your images here ");
}

TEST_F(WindowKeyboardTest, DeleteSelectsTheNextPictureSoDeleteWorksAgain) {
    // The next picture is the one after the last row removed, or the new last picture if none
    // follows. Removing rows 0 and 3 selects e.jpg, which was row 4; removing rows 2 and 4 leaves
    // nothing behind row 4, so d.jpg is selected.
    const struct {
        std::initializer_list<int> selected;
        QStringList left;
        QString next;
    } cases[] = {
        {{1}, {"a.jpg", "c.jpg", "d.jpg", "e.jpg"}, "c.jpg"},
        {{1, 2}, {"a.jpg", "d.jpg", "e.jpg"}, "d.jpg"},
        {{0, 3}, {"b.jpg", "c.jpg", "e.jpg"}, "e.jpg"},
        {{4}, {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}, "d.jpg"},
        {{2, 4}, {"a.jpg", "b.jpg", "d.jpg"}, "d.jpg"},
    };
    for (const auto& c : cases) {
        // Empties the list from the round before, since FillList() insists on exactly five
        // pictures.
        Widget<QAction>("RemoveAll")->trigger();
        FillList();
        Select(c.selected);
        iem->setFocus();
        QTest::keyClick(iem, Qt::Key_Delete);
        EXPECT_EQ(Names(), c.left);
        EXPECT_EQ(SelectedNames(), QStringList{c.next});
        // The current row is checked apart from the selection, because arrow keys move on from the
        // current row and the two can differ.
        EXPECT_EQ(QFileInfo(iem->ImageFileName(iem->currentIndex().row())).fileName(), c.next);
        EXPECT_TRUE(Widget<QAction>("RemoveSelected")->isEnabled());
    }
    // The last case left a.jpg, b.jpg and d.jpg with d.jpg selected. Three presses with no
    // selecting in between remove d.jpg, b.jpg and a.jpg in turn.
    QTest::keyClick(iem, Qt::Key_Delete);
    EXPECT_EQ(Names(), (QStringList{"a.jpg", "b.jpg"}));
    QTest::keyClick(iem, Qt::Key_Delete);
    QTest::keyClick(iem, Qt::Key_Delete);
    EXPECT_EQ(iem->ImageCount(), 0);
    EXPECT_EQ(Widget<QLabel>("lbl_imagecount")->text(), "No images");
}

// After adding, the keyboard goes on in the list: it has the focus, with the
// first picture added selected, current and in view.
TEST_F(WindowKeyboardTest, AddedPicturesTakeTheFocusAtTheFirstOne) {
    Widget("cb_pdfInOne")->setFocus(Qt::TabFocusReason);
    FillList();
    EXPECT_EQ(QApplication::focusWidget(), iem);
    EXPECT_EQ(SelectedNames(), QStringList{"a.jpg"});
    EXPECT_EQ(iem->currentIndex().row(), 0);

    // More pictures than fit, then three more with the list scrolled to its
    // top: the first of the three is scrolled into view.
    QStringList more;
    // Numbers are padded to two digits, more00.jpg to more32.jpg. The first 30 join the five
    // pictures at rows 5 to 34, so more30.jpg, the first of the second batch, lands at row 35.
    for (int i = 0; i < 33; ++i)
        more << Picture(QStringLiteral("more%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    form->DropFilesHandler(more.mid(0, 30));
    Activate();
    EXPECT_EQ(SelectedNames(), QStringList{"more00.jpg"});
    // Scroll position and focus are both moved away, so the checks below can hold only if the
    // second batch brings them back.
    iem->scrollToTop();
    Widget("edt_title")->setFocus(Qt::TabFocusReason);
    form->DropFilesHandler(more.mid(30));
    Activate();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), iem);
    EXPECT_EQ(SelectedNames(), QStringList{"more30.jpg"});
    EXPECT_EQ(iem->currentIndex().row(), 35);
    EXPECT_GT(iem->verticalScrollBar()->value(), 0);
    // The whole rectangle of the picture must lie within the viewport; one cut off at the edge
    // does not count as in view.
    EXPECT_TRUE(iem->viewport()->rect().contains(iem->visualRect(iem->currentIndex())));
    // Nothing new (a picture already listed): the focus stays where it was.
    Widget("edt_title")->setFocus(Qt::TabFocusReason);
    // The repeated picture may bring up a dialog, which would otherwise keep the next call from
    // returning.
    ModalAnswerer dismiss(Dismiss);
    form->DropFilesHandler({more.first()});
    Activate();
    EXPECT_EQ(FocusName(), "edt_title");
}

TEST_F(WindowKeyboardTest, CountReadsOneImageForOne) {
    FillList();
    // Four of the five are removed to reach the singular, which both the visible label and the
    // spoken description must use.
    Select({0, 1, 2, 3});
    Widget<QAction>("RemoveSelected")->trigger();
    EXPECT_EQ(Widget<QLabel>("lbl_imagecount")->text(), "1 image");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(iem)->text(QAccessible::Description),
              "1 image");
}

TEST_F(WindowKeyboardTest, CommandLinePicturesGoThroughTheAddCommand) {
    const QString a = Picture("a.jpg");
    // Must come before the two pictures below, since saving a file does not create its folder.
    QDir(pictures.path()).mkdir("folder");
    Picture("folder/f1.png");
    Picture("folder/f2.jpg");
    WriteFile(pictures.path() + "/broken.jpg", "not a picture");
    QStringList rows;
    // Notes each row of the dialog as "file reason" before accepting it, so the rejected names can
    // be compared after the call has returned.
    ModalAnswerer answer([&](QWidget* modal) {
        auto* dlg = qobject_cast<TimageExistDlg*>(modal);
        ASSERT_NE(dlg, nullptr) << modal->objectName().toStdString();
        auto* list = dlg->findChild<QTreeWidget*>("lv1");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows << QFileInfo(list->topLevelItem(i)->text(0)).fileName() + " " +
                        list->topLevelItem(i)->text(1);
        dlg->accept();
    });
    // Relative names are taken from the folder the program was started in.
    const QString started = QDir::currentPath();
    // The current folder belongs to the whole process, so it is put back straight after the call,
    // before the checks.
    QDir::setCurrent(pictures.path());
    form->AddCommandLinePictures(
        {"a.jpg", pictures.path() + "/folder/", "broken.jpg", a, "missing.jpg"});
    QDir::setCurrent(started);
    // The folder is replaced by the pictures in it. The full path a names the same file as the
    // relative "a.jpg" before it, so it is reported as existing and not listed twice.
    EXPECT_EQ(Names(), (QStringList{"a.jpg", "f1.png", "f2.jpg"}));
    // The relative name is stored as a full path, so it stays right after the current folder has
    // changed.
    EXPECT_EQ(iem->ImageFileName(0), a);
    EXPECT_EQ(rows, (QStringList{"a.jpg Existing image", "broken.jpg Invalid image",
                                 "missing.jpg Invalid image"}));
    EXPECT_EQ(answer.shown, QStringList{"imageExistDlg"});
    // Unlike pictures that are dropped, those from the command line leave the selection empty.
    EXPECT_TRUE(iem->SelectedPositions().isEmpty());
    EXPECT_TRUE(form->isEnabled() && Widget("panel_imageList")->isEnabled());
}

} // namespace
