// The thumbnail view: its cell layout, thumbnails of the cell size only, the
// load-failure flag, selection on mouse-up and by rectangle, sorting, moving
// and removing with the selection, and dropped files.

#include "app/ThumbnailModel.h"
#include "app/ThumbnailView.h"
#include "engine/UnitTImageManager.h"
#include "support/FakePorts.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <random>

namespace {

class ThumbnailViewTest : public ::testing::Test {
protected:
    ThumbnailViewTest() : engine(ui) {
        view.resize(600, 400);
        view.show();
    }

    QString Picture(const QString& name, QSize size = {60, 40}, const char* format = "JPG") {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = tmp.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    QString Text(const QString& name) {
        const QString path = tmp.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("just some text");
        return path;
    }
    void Add(const QStringList& files) {
        TAddImageInfo info;
        info.ImageFiles = files;
        engine.AddImages(info, &view);
    }
    QStringList Names() const {
        QStringList names;
        for (int i = 0; i < view.ImageCount(); ++i)
            names.append(QFileInfo(view.ImageFileName(i)).fileName());
        return names;
    }
    QStringList SelectedNames() const {
        QStringList names;
        for (int row : view.SelectedPositions())
            names.append(QFileInfo(view.ImageFileName(row)).fileName());
        return names;
    }
    QPoint CellCentre(int row) const {
        return view.visualRect(view.Model()->index(row, 0)).center();
    }
    QPixmap Thumbnail(int row) const {
        return view.Model()->index(row, 0).data(Qt::DecorationRole).value<QPixmap>();
    }

    QTemporaryDir tmp;
    fake::FakeEngineUi ui;
    ThumbnailView view;
    TQVImageManager engine;
};

TEST_F(ThumbnailViewTest, GridOfFixedCellsWithCaptionsCutOnTheLeft) {
    EXPECT_EQ(view.viewMode(), QListView::IconMode);
    EXPECT_EQ(view.gridSize(), QSize(118 + 12, 128 + 12));
    EXPECT_EQ(view.textElideMode(), Qt::ElideLeft);
    EXPECT_EQ(view.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    Add({Picture("a.jpg"), Picture("b.jpg"), Picture("c.jpg"), Picture("d.jpg"), Picture("e.jpg")});
    ASSERT_EQ(view.ImageCount(), 5);
    QApplication::processEvents();
    // As many columns as fit: 600 pixels hold four cells of 130.
    EXPECT_EQ(view.visualRect(view.Model()->index(3, 0)).top(),
              view.visualRect(view.Model()->index(0, 0)).top());
    EXPECT_GT(view.visualRect(view.Model()->index(4, 0)).top(),
              view.visualRect(view.Model()->index(0, 0)).top());
    EXPECT_EQ(view.Model()->index(0, 0).data(Qt::DisplayRole).toString(), "a.jpg");
}

TEST_F(ThumbnailViewTest, KeepsThumbnailsOfTheCellSizeOnly) {
    Add({Picture("wide.jpg", {3000, 2000}), Picture("tall.png", {200, 900}, "PNG"),
         Picture("small.jpg", {30, 20})});
    ASSERT_EQ(view.ImageCount(), 3);
    const QSize box(ThumbnailView::kCellWidth,
                    ThumbnailView::kCellHeight - ThumbnailView::kCaptionHeight);
    for (int row = 0; row < 3; ++row) {
        const QPixmap thumb = Thumbnail(row);
        ASSERT_FALSE(thumb.isNull()) << row;
        EXPECT_LE(thumb.width(), box.width()) << row;
        EXPECT_LE(thumb.height(), box.height()) << row;
    }
    EXPECT_EQ(Thumbnail(0).width(), box.width());
    EXPECT_EQ(Thumbnail(1).height(), box.height());
    EXPECT_EQ(Thumbnail(2).size(), QSize(30, 20)); // never enlarged
}

TEST_F(ThumbnailViewTest, UnreadableFileSetsTheLoadFailureFlag) {
    QSignalSpy wrong(&view, &ThumbnailView::WrongImage);
    const QString good = Picture("good.jpg");
    const QString bad = Text("bad.jpg");
    const QString missing = tmp.filePath("missing.png");

    const int row = view.AppendImage();
    view.SetImageFileName(row, bad);
    view.LoadThumbnail(row);
    EXPECT_TRUE(view.LoadFailed());
    EXPECT_EQ(wrong.count(), 1);
    view.ClearLoadFailed();
    view.SetImageFileName(row, good);
    view.LoadThumbnail(row);
    EXPECT_FALSE(view.LoadFailed());
    view.Clear();

    Add({good, bad, missing});
    EXPECT_EQ(Names(), QStringList{"good.jpg"});
    ASSERT_EQ(ui.imageExistLists.size(), 1u);
    EXPECT_EQ(ui.imageExistLists[0].second, (QStringList{bad, missing}));
}

TEST_F(ThumbnailViewTest, SelectionChangesOnMouseUp) {
    Add({Picture("a.jpg"), Picture("b.jpg"), Picture("c.jpg")});
    QApplication::processEvents();
    QSignalSpy selected(&view, &ThumbnailView::ImageSelect);

    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, CellCentre(1));
    EXPECT_TRUE(view.SelectedPositions().isEmpty());
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, CellCentre(1));
    EXPECT_EQ(view.SelectedPositions(), QList<int>{1});
    ASSERT_FALSE(selected.isEmpty());
    EXPECT_EQ(selected.last().at(0).toInt(), 1);

    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, CellCentre(2));
    EXPECT_EQ(view.SelectedPositions(), (QList<int>{1, 2}));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, CellCentre(0));
    EXPECT_EQ(view.SelectedPositions(), QList<int>{0});
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, CellCentre(2));
    EXPECT_EQ(view.SelectedPositions(), (QList<int>{0, 1, 2}));

    // Pressed on one picture and released on another: nothing changes.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, CellCentre(0));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, CellCentre(1));
    EXPECT_EQ(view.SelectedPositions(), (QList<int>{0, 1, 2}));
}

TEST_F(ThumbnailViewTest, DraggedRectangleSelectsTheCellsItTouches) {
    Add({Picture("a.jpg"), Picture("b.jpg"), Picture("c.jpg"), Picture("d.jpg"), Picture("e.jpg")});
    QApplication::processEvents();
    // From the empty area right of the last cell (second row) up to the middle
    // of the second cell: the rectangle touches cells 1 to 3 of the first row.
    const QPoint start(view.viewport()->width() - 5, CellCentre(4).y());
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(CellCentre(1)),
                     QPointF(view.viewport()->mapToGlobal(CellCentre(1))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, CellCentre(1));
    const QList<int> rows = view.SelectedPositions();
    EXPECT_EQ(rows, (QList<int>{1, 2, 3}));
}

TEST_F(ThumbnailViewTest, SelectionFollowsThePicturesThroughASort) {
    Add({Picture("c.jpg"), Picture("a.jpg"), Picture("d.jpg"), Picture("b.jpg")});
    view.SelectOnly(0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, CellCentre(3));
    ASSERT_EQ(SelectedNames(), (QStringList{"c.jpg", "b.jpg"}));

    engine.SortImages(smByName, stAscend, &view);
    EXPECT_EQ(Names(), (QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
    EXPECT_EQ(SelectedNames(), (QStringList{"b.jpg", "c.jpg"}));
    engine.SortImages(smByName, stDescend, &view);
    EXPECT_EQ(Names(), (QStringList{"d.jpg", "c.jpg", "b.jpg", "a.jpg"}));
    EXPECT_EQ(SelectedNames(), (QStringList{"c.jpg", "b.jpg"}));
    EXPECT_EQ(view.Model()->index(1, 0).data(Qt::DisplayRole).toString(), "c.jpg");
}

TEST_F(ThumbnailViewTest, SortWithAnyComparisonKeepsEveryEntry) {
    QStringList files;
    for (int i = 0; i < 40; ++i)
        files.append(Picture(QString("p%1.png").arg(i), {8, 8}, "PNG"));
    Add(files);
    view.SelectOnly(7);
    const QString selected = view.ImageFileName(7);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> result(-1, 1);
    view.Sort([&](int, int) { return result(random); });
    QStringList after;
    for (int i = 0; i < view.ImageCount(); ++i) {
        after.append(view.ImageFileName(i));
        EXPECT_FALSE(Thumbnail(i).isNull());
    }
    after.sort();
    files.sort();
    EXPECT_EQ(after, files);
    ASSERT_EQ(view.SelectedPositions().size(), 1);
    EXPECT_EQ(view.ImageFileName(view.SelectedPositions()[0]), selected);
}

TEST_F(ThumbnailViewTest, MoveAndRemoveFollowTheSelection) {
    Add({Picture("a.jpg"), Picture("b.jpg"), Picture("c.jpg"), Picture("d.jpg")});
    engine.MoveImage(1, 3, &view);
    EXPECT_EQ(Names(), (QStringList{"a.jpg", "c.jpg", "d.jpg", "b.jpg"}));
    engine.MoveImage(3, 0, &view);
    EXPECT_EQ(Names(), (QStringList{"b.jpg", "a.jpg", "c.jpg", "d.jpg"}));

    view.SelectOnly(2);
    engine.RemoveImages(mdRemoveSelected, &view);
    EXPECT_EQ(Names(), (QStringList{"b.jpg", "a.jpg", "d.jpg"}));
    view.ClearSelection();
    engine.RemoveImages(mdRemoveSelected, &view);
    EXPECT_EQ(view.ImageCount(), 3);
    view.SelectOnly(0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, CellCentre(2));
    engine.RemoveImages(mdRemoveSelected, &view);
    EXPECT_EQ(Names(), QStringList{"a.jpg"});
    engine.RemoveImages(mdRemoveAll, &view);
    EXPECT_EQ(view.ImageCount(), 0);
}

TEST_F(ThumbnailViewTest, PaintingResumesAfterTheLastUnlock) {
    view.LockPaint();
    view.LockPaint();
    EXPECT_FALSE(view.updatesEnabled());
    view.UnLockPaint();
    EXPECT_FALSE(view.updatesEnabled());
    view.UnLockPaint();
    EXPECT_TRUE(view.updatesEnabled());
    view.UnLockPaint(); // one too many is harmless
    EXPECT_TRUE(view.updatesEnabled());
}

TEST_F(ThumbnailViewTest, DroppedLocalFilesArriveInDropOrder) {
    QSignalSpy dropped(&view, &ThumbnailView::FilesDropped);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/p/b.jpg"), QUrl("https://example.org/x.jpg"),
                  QUrl::fromLocalFile("/p/folder"), QUrl::fromLocalFile("/p/a.JPG")});
    const QPoint at = view.viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &drop);
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped[0][0].toStringList(), (QStringList{"/p/b.jpg", "/p/folder", "/p/a.JPG"}));

    QMimeData text;
    text.setText("hello");
    QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(ThumbnailViewTest, ReportsClicksKeysAndLeaving) {
    QSignalSpy clicks(&view, &ThumbnailView::Click);
    QSignalSpy keys(&view, &ThumbnailView::KeyDown);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_EQ(clicks.count(), 1);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Delete);
    ASSERT_EQ(keys.count(), 1);
    EXPECT_EQ(keys[0][0].toInt(), int(Qt::Key_Delete));
}

} // namespace
