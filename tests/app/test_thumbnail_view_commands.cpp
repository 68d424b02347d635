// The image list commands of the main window: drops, the open dialog, the
// folder chooser, the can't-add dialog, moving, sorting from either menu,
// removing, and which commands are enabled for the list and its selection.

#include "WidgetTestSupport.h"
#include "support/decode_fixtures.h"

#include "app/ThumbnailView.h"
#include "app/UnitMainForm.h"
#include "dialogs/UnitImageExistDlg.h"
#include "dialogs/UnitSelectFolderDlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using testsupport::MessageRecorder;
using testsupport::ModalAnswerer;
using testsupport::WriteFile;

namespace {

// Runs the real main window over a throwaway program folder and reads the outcome back from its
// widgets and actions, which are looked up by object name. A test usually writes files with
// Picture, hands them over with Drop as synthetic drag events, sets a selection with Select, and
// then triggers an action, button or key. Names, SelectedNames and CountText turn the resulting
// list into plain text for comparison. Where a command opens a modal dialog, the test creates a
// ModalAnswerer first, because the dialog has to be answered while the command is still running.
// GoogleTest builds a new fixture for each test, so no list, selection or sort mode carries over.
class ImageListCommandsTest : public ::testing::Test {
protected:
    ImageListCommandsTest() {
        // The settings and the filter have to be on disk before the form is built over this
        // folder. The filter names only *.jpg, yet tests below expect .png pictures to be added.
        WriteFile(program.path() + "/data/const.dat", "[Settings]\r\nAppName=List Test\r\n");
        WriteFile(program.path() + "/data/filter.xml",
                  "<Filters><Filter Name=\"JPEG\"><Extension Value=\"*.jpg\"/></Filter></Filters>");
        form = std::make_unique<TmainForm>(program.path() + "/");
        // A child widget counts as visible only while its window is shown, so without this the
        // check that panel_tip comes back would fail.
        form->show();
        iem = form->findChild<ThumbnailView*>("iem");
        messages.shown.clear(); // what start-up reported is not ours
    }

    // A small picture; its format follows the name's extension.
    QString Picture(const QString& rel, QDateTime time = {}) {
        const QString path = pictures.path() + "/" + rel;
        // The name may contain folders, as in "f/sub/b.png", and saving an image does not create
        // them.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        // EXPECT and not ASSERT: a failed ASSERT returns without a value, which does not compile
        // in a function returning QString.
        EXPECT_TRUE(image.save(path));
        if (time.isValid()) {
            // The time is set after saving, since writing the picture would replace it with the
            // current time. ReadWrite opens the file without truncating it, whereas WriteOnly
            // alone would empty the picture.
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::ReadWrite));
            EXPECT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
        }
        return path;
    }
    // Plays a drag from outside as an enter event followed by a drop, both sent to the viewport,
    // which is where an item view receives them. sendEvent works synchronously, so the mime data
    // can live on the stack and the list can be checked as soon as this returns. The paths keep
    // the order given, and the tests rely on that.
    void Drop(const QStringList& paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls.append(QUrl::fromLocalFile(p));
        mime.setUrls(urls);
        const QPoint at = iem->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(iem->viewport(), &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(iem->viewport(), &drop);
    }
    QStringList Names() const {
        QStringList names;
        for (int i = 0; i < iem->ImageCount(); ++i)
            names.append(QFileInfo(iem->ImageFileName(i)).fileName());
        return names;
    }
    QStringList SelectedNames() const {
        QStringList names;
        for (int row : iem->SelectedPositions())
            names.append(QFileInfo(iem->ImageFileName(row)).fileName());
        return names;
    }
    // Replaces the selection with the given rows. The Select flag adds each row to those already
    // chosen, so the clearing beforehand is what drops the old ones. Each row also becomes current
    // in turn, so after Select({0, 2}) both are selected and row 2 is current.
    void Select(std::initializer_list<int> rows) {
        iem->ClearSelection();
        for (int row : rows)
            iem->selectionModel()->setCurrentIndex(iem->model()->index(row, 0),
                                                   QItemSelectionModel::Select);
    }
    // The search covers the whole tree below the form and gives null if no action has that name,
    // so a renamed action has to be renamed in these tests too.
    QAction* Action(const char* name) const { return form->findChild<QAction*>(name); }
    QToolButton* Button(const char* name) const { return form->findChild<QToolButton*>(name); }
    QString CountText() const { return form->findChild<QLabel*>("lbl_imagecount")->text(); }
    // The same command exists as three actions that should agree. True means that all three are
    // enabled; false says only that at least one is disabled.
    bool RemoveSelectedEnabled() const {
        return Action("RemoveSelected")->isEnabled() && Action("pm_Remove")->isEnabled() &&
               Action("skpm_removeSelected")->isEnabled();
    }

    // Members are destroyed in reverse order, so the form goes before the recorder and before the
    // two folders, which delete their contents. The recorder also has to stand before the form to
    // catch messages from start-up.
    QTemporaryDir program;
    QTemporaryDir pictures;
    MessageRecorder messages;
    std::unique_ptr<TmainForm> form;
    // Points into the form's object tree and is not owned here.
    ThumbnailView* iem = nullptr;
};

// The first picture added is selected, so the keyboard can go on with it.
TEST_F(ImageListCommandsTest, DropAddsOnlyReadableNamesAndSelectsTheFirstOne) {
    const QString a = Picture("a.jpg");
    const QString b = Picture("b.jpg");
    const QString folder = pictures.path() + "/folder";
    QDir().mkpath(folder);
    WriteFile(pictures.path() + "/notes.txt", "text");
    // The folder and the text file are skipped, and b comes before a because the list follows the
    // drop order, not the names.
    Drop({folder, b, pictures.path() + "/notes.txt", a});
    EXPECT_EQ(Names(), (QStringList{"b.jpg", "a.jpg"}));
    EXPECT_EQ(CountText(), "2 images");
    EXPECT_FALSE(form->findChild<QFrame*>("panel_tip")->isVisible());
    EXPECT_EQ(SelectedNames(), QStringList{"b.jpg"});
    EXPECT_EQ(iem->currentIndex().row(), 0);
    EXPECT_TRUE(RemoveSelectedEnabled());
    // Entry 0 of 2 is selected, so it can move back but not further to the front.
    EXPECT_FALSE(Button("btn_ImageFront")->isEnabled());
    EXPECT_TRUE(Button("btn_ImageBack")->isEnabled());
    EXPECT_TRUE(Action("RemoveAll")->isEnabled());
    EXPECT_TRUE(form->isEnabled() && form->findChild<QWidget*>("panel_imageList")->isEnabled());

    // A drop with nothing to add leaves the list alone and reports nothing, neither here nor for
    // the mixed drop above.
    Drop({pictures.path() + "/notes.txt"});
    EXPECT_EQ(iem->ImageCount(), 2);
    EXPECT_TRUE(messages.shown.empty()) << messages.Texts().join("|").toStdString();
}

TEST_F(ImageListCommandsTest, RefusedFilesAreListedInTheCantAddDialog) {
    const QString a = Picture("a.jpg");
    WriteFile(pictures.path() + "/broken.png", "not a picture");
    // Refused by the size limit in the child process that decodes JPEG 2000.
    const std::vector<uint8_t> huge = decodetest::Jpeg2000ClaimingSize(30000, 20000);
    // The length is passed along because the data may hold zero bytes, at which a plain C string
    // would end.
    WriteFile(pictures.path() + "/huge.j2k",
              QByteArray(reinterpret_cast<const char*>(huge.data()), qsizetype(huge.size())));
    // Puts a.jpg in the list first, so that the second drop meets it as a duplicate.
    Drop({a});
    QStringList rows;
    QString caption;
    // Runs while the second Drop is still waiting for the dialog. A failed ASSERT leaves only this
    // lambda, not the test, so the results are copied out and checked afterwards.
    ModalAnswerer answer([&](QWidget* modal) {
        auto* dlg = qobject_cast<TimageExistDlg*>(modal);
        ASSERT_NE(dlg, nullptr);
        caption = dlg->windowTitle();
        auto* list = dlg->findChild<QTreeWidget*>("lv1");
        // Column 1 holds the reason for each refused file.
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows.append(list->topLevelItem(i)->text(1));
        dlg->findChild<QPushButton*>("btn_Ok")->click();
    });
    Drop({a, pictures.path() + "/broken.png", pictures.path() + "/huge.j2k"});
    EXPECT_EQ(answer.Count(), 1);
    EXPECT_EQ(caption, "Can't Add These Images");
    EXPECT_EQ(rows,
              (QStringList{"Existing image", "Invalid image", "Too large: 30000 x 20000 pixels"}));
    EXPECT_EQ(Names(), QStringList{"a.jpg"});
}

TEST_F(ImageListCommandsTest, OneToThreePicturesAndTheMoveButtons) {
    Drop({Picture("a.jpg")});
    EXPECT_EQ(CountText(), "1 image");
    Select({0});
    EXPECT_FALSE(Button("btn_ImageFront")->isEnabled());
    EXPECT_FALSE(Button("btn_ImageBack")->isEnabled());
    EXPECT_TRUE(RemoveSelectedEnabled());

    Drop({Picture("b.jpg"), Picture("c.jpg")});
    Select({1});
    EXPECT_TRUE(Button("btn_ImageFront")->isEnabled());
    EXPECT_TRUE(Button("btn_ImageBack")->isEnabled());
    // Moves b from place 1 to 0, turning a, b, c into b, a, c.
    Button("btn_ImageFront")->click();
    EXPECT_EQ(Names(), (QStringList{"b.jpg", "a.jpg", "c.jpg"}));
    EXPECT_EQ(iem->SelectedPositions(), QList<int>{0});
    EXPECT_EQ(iem->currentIndex().row(), 0);
    EXPECT_FALSE(Button("btn_ImageFront")->isEnabled());
    EXPECT_TRUE(Button("btn_ImageBack")->isEnabled());
    // The selection travels with the picture, so two clicks take b from 0 to 1 and then to 2. If
    // it stayed at row 0, the second click would move a instead.
    Button("btn_ImageBack")->click();
    Button("btn_ImageBack")->click();
    EXPECT_EQ(Names(), (QStringList{"a.jpg", "c.jpg", "b.jpg"}));
    EXPECT_FALSE(Button("btn_ImageBack")->isEnabled());

    // Moving needs exactly one selected entry here, while removing accepts several.
    Select({0, 2});
    EXPECT_FALSE(Button("btn_ImageFront")->isEnabled());
    EXPECT_FALSE(Button("btn_ImageBack")->isEnabled());
    EXPECT_TRUE(RemoveSelectedEnabled());
    // The buttons follow the new current entry, not the one before it.
    iem->SelectOnly(1);
    EXPECT_TRUE(Button("btn_ImageFront")->isEnabled());
    EXPECT_TRUE(Button("btn_ImageBack")->isEnabled());
    iem->SelectOnly(2);
    EXPECT_TRUE(Button("btn_ImageFront")->isEnabled());
    EXPECT_FALSE(Button("btn_ImageBack")->isEnabled());
}

// Moving takes the selected entry; an entry that has only the keyboard focus
// (current, not selected) is never moved.
TEST_F(ImageListCommandsTest, MoveActsOnTheSelectionNotOnTheFocusedEntry) {
    Drop({Picture("a.jpg"), Picture("b.jpg"), Picture("c.jpg")});
    // NoUpdate changes the current entry and leaves the selection as it is. It has to follow
    // Select, which sets the current entry as well.
    const auto focusOnly = [this](int row) {
        iem->selectionModel()->setCurrentIndex(iem->model()->index(row, 0),
                                               QItemSelectionModel::NoUpdate);
    };
    Select({2});
    focusOnly(0);
    EXPECT_TRUE(Button("btn_ImageFront")->isEnabled());
    EXPECT_FALSE(Button("btn_ImageBack")->isEnabled());
    // Moves the selected c from 2 to 1; the focused a, already at the front, stays there.
    Button("btn_ImageFront")->click();
    EXPECT_EQ(Names(), (QStringList{"a.jpg", "c.jpg", "b.jpg"}));
    EXPECT_EQ(SelectedNames(), QStringList{"c.jpg"});

    // Nothing selected: the focused entry stays where it is.
    iem->ClearSelection();
    focusOnly(1);
    EXPECT_FALSE(Button("btn_ImageFront")->isEnabled());
    EXPECT_FALSE(Button("btn_ImageBack")->isEnabled());
    // Called directly because click() does nothing on a disabled button. The handler itself must
    // therefore cope with an empty selection.
    form->MoveImageClick(Button("btn_ImageBack"));
    EXPECT_EQ(Names(), (QStringList{"a.jpg", "c.jpg", "b.jpg"}));
}

// After a sort the selection and the current entry are the same pictures at
// their new places.
TEST_F(ImageListCommandsTest, SortKeepsTheCurrentEntryCurrent) {
    Drop({Picture("a.jpg"), Picture("b.jpg"), Picture("c.jpg")});
    Select({0});
    // Makes c current while a stays selected, so the two can be told apart after sorting:
    // descending by name, a ends at row 2 and c at row 0.
    iem->selectionModel()->setCurrentIndex(iem->model()->index(2, 0),
                                           QItemSelectionModel::NoUpdate);
    Action("mni_Name")->trigger();
    Action("mni_Descending")->trigger();
    EXPECT_EQ(Names(), (QStringList{"c.jpg", "b.jpg", "a.jpg"}));
    EXPECT_EQ(SelectedNames(), QStringList{"a.jpg"});
    ASSERT_EQ(iem->currentIndex().row(), 0);
    EXPECT_EQ(QFileInfo(iem->ImageFileName(0)).fileName(), "c.jpg");
}

TEST_F(ImageListCommandsTest, DeleteKeyAndRemoveCommandsFollowTheSelection) {
    iem->setFocus();
    QTest::keyClick(iem, Qt::Key_Delete); // empty list
    Drop({Picture("a.jpg"), Picture("b.jpg"), Picture("c.jpg"), Picture("d.jpg")});
    iem->ClearSelection();
    QTest::keyClick(iem, Qt::Key_Delete); // nothing selected
    EXPECT_EQ(iem->ImageCount(), 4);
    Select({1, 3});
    // Takes out b and d together. Removing row 1 first would shift d from row 3 to row 2, so the
    // rows cannot simply be removed front to back by their old numbers.
    QTest::keyClick(iem, Qt::Key_Delete);
    EXPECT_EQ(Names(), (QStringList{"a.jpg", "c.jpg"}));
    EXPECT_EQ(CountText(), "2 images");
    Select({0});
    Action("pm_Remove")->trigger();
    EXPECT_EQ(Names(), QStringList{"c.jpg"});
    Action("skpm_removeAll")->trigger();
    EXPECT_EQ(iem->ImageCount(), 0);
    EXPECT_EQ(CountText(), "No images");
    EXPECT_TRUE(form->findChild<QFrame*>("panel_tip")->isVisible());
    EXPECT_FALSE(Action("RemoveAll")->isEnabled());
    EXPECT_FALSE(RemoveSelectedEnabled());
}

TEST_F(ImageListCommandsTest, SortItemsKeepBothMenusAlikeAndTheSelection) {
    // Fixed times ten seconds apart make the date order certain: c (+10), a (+20), b (+30). Files
    // written one after another might share nearly the same time.
    const QDateTime base(QDate(2023, 6, 1), QTime(12, 0));
    Drop({Picture("b.png", base.addSecs(30)), Picture("c.PNG", base.addSecs(10)),
          Picture("a.jpg", base.addSecs(20))});
    Action("mni_DateModified")->trigger();
    EXPECT_TRUE(Action("mni_Sortbydatemodified")->isChecked());
    EXPECT_TRUE(Action("mni_DateModified")->isChecked());
    EXPECT_EQ(form->SortMode(), smByDateModified);
    EXPECT_EQ(Names(), (QStringList{"c.PNG", "a.jpg", "b.png"}));

    Action("mni_sortbytype")->trigger();
    EXPECT_TRUE(Action("mni_Type")->isChecked());
    // The expected order fits a case-sensitive comparison of extensions: "PNG" sorts before "jpg",
    // and "jpg" before "png". Ignoring case would put a.jpg first.
    EXPECT_EQ(Names(), (QStringList{"c.PNG", "a.jpg", "b.png"}));
    Select({0, 2});
    Action("mni_Descending")->trigger();
    EXPECT_TRUE(Action("mni_sortbyDescending")->isChecked());
    EXPECT_FALSE(Action("mni_sortbyAscending")->isChecked());
    EXPECT_EQ(form->SortType(), stDescend);
    EXPECT_EQ(Names(), (QStringList{"b.png", "a.jpg", "c.PNG"}));
    EXPECT_EQ(SelectedNames(), (QStringList{"b.png", "c.PNG"}));

    // Every click sorts, also on the item already checked.
    iem->MoveImage(0, 2);
    // Descending is checked already, so the sort has to come from the trigger itself and not from
    // a change of the check mark.
    Action("mni_sortbyDescending")->trigger();
    EXPECT_EQ(Names(), (QStringList{"b.png", "a.jpg", "c.PNG"}));
}

TEST_F(ImageListCommandsTest, AddFolderThroughTheChooser) {
    Picture("f/a.png");
    Picture("f/sub/b.png");
    const QString folder = pictures.path() + "/f";
    {
        // The block ends this answerer's life before the next one is created, so the second dialog
        // is not answered by the cancelling one.
        ModalAnswerer cancel([](QWidget* modal) {
            auto* dlg = qobject_cast<TselectFolderDlg*>(modal);
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->windowTitle(), "Select a folder");
            // Ticked before cancelling, so that Recursive() staying false shows that a cancelled
            // dialog passes nothing on.
            dlg->findChild<QCheckBox*>("cb_traverse")->setChecked(true);
            dlg->findChild<QPushButton*>("btn_cancel")->click();
        });
        Action("mni_AddFolder")->trigger();
        EXPECT_EQ(cancel.Count(), 1);
        EXPECT_EQ(iem->ImageCount(), 0);
        EXPECT_FALSE(form->Recursive());
    }

    ModalAnswerer choose([&](QWidget* modal) {
        auto* dlg = qobject_cast<TselectFolderDlg*>(modal);
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(dlg->SelectPath(folder));
        dlg->findChild<QCheckBox*>("cb_traverse")->setChecked(true);
        dlg->findChild<QPushButton*>("btn_ok")->click();
    });
    Action("pm_AddFolder")->trigger();
    // b.png lies in the subfolder, so it appears only because the traverse box was ticked.
    EXPECT_EQ(Names(), (QStringList{"a.png", "b.png"}));
    EXPECT_TRUE(form->Recursive());
    EXPECT_EQ(form->SelFolder(), folder);
}

TEST_F(ImageListCommandsTest, ClickOnTheEmptyListOpensTheOpenDialog) {
    const QString a = Picture("a.jpg");
    const QString b = Picture("b.jpg");
    ModalAnswerer open([&](QWidget* modal) {
        auto* dlg = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->objectName(), "OpenImageEnDialog1");
        // The bare names typed below are resolved against this folder.
        dlg->setDirectory(pictures.path());
        // Typed, as a user would; selectFile leaves a focused name box alone.
        auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        // With several files, each name stands in its own quotes.
        name->setText("\"b.jpg\" \"a.jpg\"");
        // accept is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dlg, "accept");
    });
    QTest::mouseClick(iem->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(open.Count(), 1);
    EXPECT_EQ(iem->ImageCount(), 2);

    // A click on the empty area of a list that holds pictures does nothing.
    QTest::mouseClick(iem->viewport(), Qt::LeftButton, {},
                      QPoint(iem->viewport()->width() - 3, iem->viewport()->height() - 3));
    // Gives a dialog that opens with a delay time to appear and be counted.
    QTest::qWait(50);
    EXPECT_EQ(open.Count(), 1);
}

// Under a real display, LUMORA_SCREENSHOT_DIR receives a picture of the
// window holding the list.
TEST_F(ImageListCommandsTest, TwentyPicturesFillTheGridRowByRow) {
    QStringList files;
    for (int i = 0; i < 20; ++i) {
        // One name is far longer than the rest, to have the grid lay out such a caption too. The
        // number is padded to two digits, so 7 becomes 07.
        const QString name = i == 7 ? QStringLiteral("holiday-at-the-seaside-2023-08-14-%1.jpg")
                                    : QStringLiteral("photo-%1.jpg");
        const QString path = pictures.path() + "/" + name.arg(i, 2, 10, QLatin1Char('0'));
        // Every third picture is upright and the others are wide, so the cells must hold both
        // shapes at the same spacing.
        QImage image(i % 3 == 0 ? 300 : 400, i % 3 == 0 ? 400 : 260, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient ground(0, 0, image.width(), image.height());
        // Hues must stay below 360. The largest here is 19 * 18 = 342; the second colour adds 120
        // and wraps, giving 462 % 360 = 102.
        ground.setColorAt(0, QColor::fromHsv(i * 18, 180, 240));
        ground.setColorAt(1, QColor::fromHsv((i * 18 + 120) % 360, 220, 90));
        painter.fillRect(image.rect(), ground);
        painter.setBrush(Qt::white);
        painter.drawEllipse(image.rect().center(), 50, 50);
        painter.end();
        ASSERT_TRUE(image.save(path));
        files.append(path);
    }
    form->resize(1100, 760);
    Drop(files);
    ASSERT_EQ(iem->ImageCount(), 20);
    EXPECT_EQ(CountText(), "20 images");
    // Lets the pending resize and layout take effect before positions are measured.
    QApplication::processEvents();
    // Neighbours are 130 pixels apart, so a viewport 800 wide would hold 6 columns. The window is
    // 1100 wide, which allows 8 at most, so the entry at index columns exists among the 20 and
    // starts the second row.
    const int columns = iem->viewport()->width() / (118 + 12);
    // With a single column, entry 1 would lie below entry 0 and the horizontal check would make no
    // sense.
    ASSERT_GT(columns, 1);
    const QRect first = iem->visualRect(iem->model()->index(0, 0));
    const QRect next = iem->visualRect(iem->model()->index(1, 0));
    const QRect belowFirst = iem->visualRect(iem->model()->index(columns, 0));
    EXPECT_EQ(next.left() - first.left(), 118 + 12);
    EXPECT_EQ(belowFirst.left(), first.left());
    EXPECT_EQ(belowFirst.top() - first.top(), 128 + 12);

    Select({2, 7});
    const QByteArray dir = qgetenv("LUMORA_SCREENSHOT_DIR");
    // An unset variable reads as empty, and then no picture is written.
    if (!dir.isEmpty())
        form->grab().save(QFile::decodeName(dir) + "/image-list.png");
}

} // namespace
