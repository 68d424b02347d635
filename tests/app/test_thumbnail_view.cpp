// The thumbnail view: its cell layout, thumbnails of the cell size only, the
// load-failure flag, thumbnails made on worker threads, selection on mouse-up
// and by rectangle, sorting, moving and removing with the selection, and
// dropped files.

#include "app/ThumbnailModel.h"
#include "app/ThumbnailView.h"
#include "engine/UnitTImageManager.h"
#include "imaging/Orientation.h"
#include "imaging/decoders/ImageIO.h"
#include "support/FakePorts.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace {

class ThumbnailViewTest : public ::testing::Test {
protected:
    ThumbnailViewTest() : engine(ui) {
        view.resize(600, 400);
        view.show();
    }

    QString Picture(const QString& name, QSize size = {60, 40}, const char* format = "JPG",
                    QColor colour = Qt::darkCyan) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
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
    // The colour in the middle of the entry's thumbnail; invalid without one.
    QColor ThumbnailColour(int row) const {
        const QImage image = Thumbnail(row).toImage();
        return image.isNull() ? QColor() : image.pixelColor(image.rect().center());
    }
    bool ThumbnailsArrive() {
        return QTest::qWaitFor([this] { return view.PendingThumbnails() == 0; }, 10000);
    }
    // Appends one entry and loads its thumbnail as the engine does.
    int AppendAndLoad(const QString& path) {
        const int row = view.AppendImage();
        view.SetImageFileName(row, path);
        view.LoadThumbnail(row);
        return row;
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

// The cells are centred in the width beside the scroll bar: as much room on
// the left of the first column as on the right of the last one up to the bar
// (which takes its place in the same width when it shows), and as much below
// the last row, scrolled to the end, as above the first. The list's own
// style sheet counts: the bar it asks for is narrower than the style's.
TEST_F(ThumbnailViewTest, MarginsAreEqualLeftAndRightTopAndBottom) {
    QStringList files;
    for (int i = 0; i < 11; ++i)
        files << Picture(QStringLiteral("p%1.jpg").arg(i));
    Add(files);
    const auto card = [this](int row) {
        return view.visualRect(view.Model()->index(row, 0))
            .translated(view.viewport()->mapTo(&view, QPoint(0, 0)));
    };
    for (const QString& sheet :
         {QString(), QStringLiteral("QListView { border: 2px solid gray; } "
                                    "QScrollBar:vertical { width: 10px; margin: 2px; }")}) {
        view.setStyleSheet(sheet);
        const struct {
            QSize size;
            bool scrolls;
        } cases[] = {{{600, 400}, true},   {{600, 900}, false}, {{451, 400}, true},
                     {{533, 1000}, false}, {{300, 500}, true},  {{730, 400}, true}};
        for (const auto& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 x %2 %3")
                             .arg(c.size.width())
                             .arg(c.size.height())
                             .arg(sheet)
                             .toStdString());
            view.resize(c.size);
            QTest::qWait(250); // the view lays its cells out again after a pause
            const QRect inner = view.contentsRect();
            QScrollBar* bar = view.verticalScrollBar();
            ASSERT_EQ(bar->isVisible(), c.scrolls);
            // Where the bar's left edge is, or would be.
            const int end = inner.right() + 1 - bar->sizeHint().width();
            if (bar->isVisible()) {
                EXPECT_EQ(bar->mapTo(&view, QPoint(0, 0)).x(), end);
            }
            int last = 0; // the last cell of the first row
            while (card(last + 1).top() == card(0).top())
                ++last;
            EXPECT_EQ(last + 1,
                      (inner.width() - 1 -
                       view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar)) /
                          view.gridSize().width());
            const int left = card(0).left() - inner.left();
            const int right = end - 1 - card(last).right();
            EXPECT_LE(std::abs(left - right), 1) << left << " " << right;
            EXPECT_GT(left, 0);
            bar->setValue(0);
            QTest::qWait(5);
            const int top = card(0).top() - inner.top();
            EXPECT_GT(top, 0);
            if (c.scrolls) {
                bar->setValue(bar->maximum());
                QTest::qWait(5);
                EXPECT_EQ(inner.bottom() - card(files.size() - 1).bottom(), top);
            }
        }
    }
}

TEST_F(ThumbnailViewTest, KeepsThumbnailsOfTheCellSizeOnly) {
    Add({Picture("wide.jpg", {3000, 2000}), Picture("tall.png", {200, 900}, "PNG"),
         Picture("small.jpg", {30, 20})});
    ASSERT_EQ(view.ImageCount(), 3);
    ASSERT_TRUE(ThumbnailsArrive());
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

bool Near(const QColor& a, const QColor& b) {
    return a.isValid() && std::abs(a.red() - b.red()) < 24 &&
           std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}

// The flag is raised exactly for the files whose full load fails, also for
// JPEGs whose thumbnail pixels are made later.
TEST_F(ThumbnailViewTest, LoadFailureFlagFollowsTheFullLoad) {
    const QString good = Picture("good.jpg", {1200, 800});
    QFile source(good);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const auto write = [this](const QString& name, const QByteArray& data) {
        QFile f(tmp.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return f.fileName();
    };
    // Scan data spoiled in the middle, header and end marker intact: with
    // plain bytes the file still passes through; with bytes that break its
    // marker structure it is decoded, and fails.
    QByteArray spoiled = bytes;
    QByteArray broken = bytes;
    for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) {
        spoiled[i] = char(0x55);
        broken[i] = char(0xFF);
    }
    const struct {
        QString path;
        bool fails;
    } cases[] = {
        {good, false},
        {write("cut.jpg", bytes.left(bytes.size() / 2)), true},
        {write("header-only.jpg", bytes.left(200)), true},
        {write("spoiled.jpg", spoiled), false},
        {write("broken.jpg", broken), true},
        {Text("text.jpg"), true},
        {tmp.filePath("missing.png"), true},
    };
    QSignalSpy wrong(&view, &ThumbnailView::WrongImage);
    QStringList unreadable;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        imaging::IOControl io;
        imaging::Picture picture;
        EXPECT_EQ(imaging::LoadPicture(c.path, 0, {}, io, picture) != imaging::LoadStatus::Ok,
                  c.fails);
        view.ClearLoadFailed();
        const int row = AppendAndLoad(c.path);
        EXPECT_EQ(view.LoadFailed(), c.fails);
        view.DeleteImage(row);
        if (c.fails)
            unreadable.append(c.path);
    }
    EXPECT_EQ(wrong.count(), unreadable.size());
    EXPECT_TRUE(ThumbnailsArrive());

    QStringList all;
    for (const auto& c : cases)
        all.append(c.path);
    Add(all);
    EXPECT_EQ(Names(), (QStringList{"good.jpg", "spoiled.jpg"}));
    ASSERT_EQ(ui.imageExistLists.size(), 1u);
    EXPECT_EQ(ui.imageExistLists[0].second, unreadable);
}

TEST_F(ThumbnailViewTest, JpegThumbnailArrivesFromTheWorkers) {
    QSignalSpy ready(&view, &ThumbnailView::ThumbnailsReady);
    Add({Picture("red.jpg", {1500, 1000}, "JPG", Qt::red),
         Picture("blue.png", {300, 200}, "PNG", Qt::blue)});
    ASSERT_EQ(view.ImageCount(), 2);
    // The PNG was decoded to be judged, so its thumbnail is there at once; the
    // JPEG shows a placeholder of its thumbnail's size until its pixels come.
    EXPECT_TRUE(Near(ThumbnailColour(1), Qt::blue));
    EXPECT_EQ(view.PendingThumbnails(), 1);
    EXPECT_TRUE(Thumbnail(0).isNull());
    EXPECT_EQ(view.Model()->index(0, 0).data(ThumbnailModel::PendingSizeRole).toSize(),
              QSize(118, 78));
    EXPECT_EQ(view.Model()->index(0, 0).data(Qt::DisplayRole).toString(), "red.jpg");

    ASSERT_TRUE(ThumbnailsArrive());
    EXPECT_EQ(ready.count(), 1);
    EXPECT_EQ(Thumbnail(0).size(), QSize(118, 78));
    EXPECT_TRUE(Near(ThumbnailColour(0), Qt::red));
    EXPECT_FALSE(view.Model()->index(0, 0).data(ThumbnailModel::PendingSizeRole).isValid());
}

// Results find their entries through moves, sorts, removals and a second
// load of the same entry, whichever order the workers finish in.
TEST_F(ThumbnailViewTest, PendingThumbnailsFollowTheirEntries) {
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta, Qt::cyan};
    QHash<QString, QColor> colourOf;
    for (int i = 0; i < 6; ++i) {
        const QString name = QString("p%1.jpg").arg(i);
        colourOf.insert(name, colours[i]);
        AppendAndLoad(Picture(name, {1600, 1200}, "JPG", colours[i]));
    }
    ASSERT_FALSE(view.LoadFailed());
    ASSERT_EQ(view.PendingThumbnails(), 6); // nothing is delivered before the loop runs

    view.MoveImage(0, 4);
    view.DeleteImage(1);
    view.Sort(
        [this](int a, int b) { return -view.ImageFileName(a).compare(view.ImageFileName(b)); });
    // p0, whose job started first, is given another file before its picture came.
    ASSERT_EQ(view.ImageFileName(4), tmp.filePath("p0.jpg"));
    const QString replacement = Picture("late.jpg", {1600, 1200}, "JPG", Qt::darkGray);
    colourOf.insert("late.jpg", Qt::darkGray);
    view.SetImageFileName(4, replacement);
    view.LoadThumbnail(4);

    ASSERT_TRUE(ThumbnailsArrive());
    EXPECT_EQ(Names(), (QStringList{"p5.jpg", "p4.jpg", "p3.jpg", "p1.jpg", "late.jpg"}));
    for (int row = 0; row < view.ImageCount(); ++row) {
        SCOPED_TRACE(Names()[row].toStdString());
        EXPECT_TRUE(Near(ThumbnailColour(row), colourOf.value(Names()[row])));
    }

    // Results can come in any order: one for an older request, or for an
    // entry no longer listed, is refused.
    ThumbnailModel& model = *view.Model();
    QImage white(10, 10, QImage::Format_RGB32);
    white.fill(Qt::white);
    const ThumbnailModel::Ticket older = model.AwaitThumbnail(1, white.size());
    const ThumbnailModel::Ticket newer = model.AwaitThumbnail(1, white.size());
    const ThumbnailModel::Ticket gone = model.AwaitThumbnail(2, white.size());
    view.DeleteImage(2);
    EXPECT_FALSE(model.Deliver(older, white));
    EXPECT_FALSE(model.Deliver(gone, white));
    EXPECT_TRUE(model.Deliver(newer, white));

    // Removing everything while jobs run leaves nothing behind.
    for (int i = 0; i < 4; ++i)
        AppendAndLoad(Picture(QString("q%1.jpg").arg(i), {1600, 1200}));
    view.Clear();
    EXPECT_EQ(view.PendingThumbnails(), std::min(4, 2 * QThread::idealThreadCount()));
    ASSERT_TRUE(ThumbnailsArrive());
    EXPECT_EQ(view.ImageCount(), 0);
}

QByteArray Jpeg(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPG"));
    return bytes;
}

// A camera's Exif block (big-endian TIFF, an empty IFD0 and an IFD1 naming
// the thumbnail) put in front of the JPEG's other segments.
QByteArray WithExifThumbnail(const QByteArray& jpeg, const QByteArray& thumb, quint32 offset = 56) {
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    const auto u16 = [&tiff](quint32 v) { tiff.append(char(v >> 8)).append(char(v)); };
    const auto u32 = [&](quint32 v) { u16(v >> 16), u16(v & 0xFFFF); };
    u16(0), u32(14);                             // IFD0: no entries, IFD1 follows
    u16(3);                                      // IFD1: three entries
    u16(0x0103), u16(3), u32(1), u16(6), u16(0); // JPEG compressed
    u16(0x0201), u16(4), u32(1), u32(offset);
    u16(0x0202), u16(4), u32(1), u32(quint32(thumb.size()));
    u32(0);
    tiff.append(thumb);
    QByteArray app1("\xFF\xE1", 2);
    const int length = 2 + 6 + int(tiff.size());
    app1.append(char(length >> 8)).append(char(length)).append("Exif\0\0", 6).append(tiff);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// A fitting Exif thumbnail stands in for the scaled decode; one of another
// shape, too small or not where it claims to be, does not.
TEST_F(ThumbnailViewTest, UsesTheCameraThumbnailWhenItFits) {
    const QByteArray photo = Jpeg({1500, 1000}, Qt::red);
    const struct {
        const char* name;
        QByteArray bytes;
        QColor shown;
    } cases[] = {
        {"exif.jpg", WithExifThumbnail(photo, Jpeg({160, 107}, Qt::green)), Qt::green},
        {"bars.jpg", WithExifThumbnail(photo, Jpeg({160, 120}, Qt::green)), Qt::red},
        {"tiny.jpg", WithExifThumbnail(photo, Jpeg({60, 40}, Qt::green)), Qt::red},
        {"astray.jpg", WithExifThumbnail(photo, Jpeg({160, 107}, Qt::green), 1u << 30), Qt::red},
    };
    QStringList files;
    for (const auto& c : cases) {
        QFile f(tmp.filePath(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        files.append(f.fileName());
    }
    Add(files);
    ASSERT_EQ(view.ImageCount(), 4);
    ASSERT_TRUE(ThumbnailsArrive());
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(cases[row].name);
        EXPECT_TRUE(Near(ThumbnailColour(row), cases[row].shown));
        EXPECT_EQ(Thumbnail(row).width(), 118);
        EXPECT_NEAR(Thumbnail(row).height(), 78, 1); // 160 x 107 gives 118 x 79
    }
}

TEST_F(ThumbnailViewTest, CellsOnScreenGetTheirThumbnailsFirst) {
    // Twice as many jobs as workers run at once; with very many workers all
    // of these would start together and there would be no order to see.
    if (2 * QThread::idealThreadCount() > 16)
        GTEST_SKIP() << "too many workers for 80 pictures to show an order";
    QStringList files;
    for (int i = 0; i < 80; ++i)
        files.append(Picture(QString("s%1.jpg").arg(i, 2, 10, QLatin1Char('0')), {1600, 1200}));
    for (const QString& path : files)
        AppendAndLoad(path);
    view.scrollToBottom();
    const int last = view.ImageCount() - 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Thumbnail(last).isNull(); }, 10000));
    // Taken in the order of adding, the last entry would have come last.
    EXPECT_GT(view.PendingThumbnails(), 20);
    EXPECT_TRUE(ThumbnailsArrive());
}

TEST_F(ThumbnailViewTest, ClosingWithJobsPendingIsClean) {
    QStringList files;
    for (int i = 0; i < 12; ++i)
        files.append(Picture(QString("c%1.jpg").arg(i), {2000, 1500}));
    auto doomed = std::make_unique<ThumbnailView>();
    QPointer<ThumbnailModel> model = doomed->Model();
    for (const QString& path : files) {
        const int row = doomed->AppendImage();
        doomed->SetImageFileName(row, path);
        doomed->LoadThumbnail(row);
    }
    EXPECT_EQ(doomed->PendingThumbnails(), 12);
    doomed.reset();
    EXPECT_TRUE(model.isNull());
    // Results posted by jobs that were running go nowhere.
    QApplication::processEvents();
    QApplication::processEvents();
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

// A photo stored sideways with orientation 6 shows upright in the list, as
// ImageMagick's auto-orient shows it; with pictures shown as stored, the
// list's thumbnails are made again standing.
TEST_F(ThumbnailViewTest, TurnedPhotoShowsUpright) {
    const QString photo =
        QStringLiteral(LUMORA_TEST_DATA_DIR "/corpus/exif-orientation/Landscape_6.jpg");
    const auto reference = [this, &photo](bool upright, QSize size) {
        const QString out = tmp.filePath("reference.png");
        QStringList args{photo};
        if (upright)
            args << "-auto-orient";
        args << "-resize" << QString("%1x%2!").arg(size.width()).arg(size.height()) << out;
        QProcess::execute("convert-im6.q16", args);
        return QImage(out).convertToFormat(QImage::Format_RGB32);
    };
    const auto meanDifference = [](const QImage& a, const QImage& b) {
        double sum = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                       std::abs(qBlue(p) - qBlue(q));
            }
        return sum / (3.0 * a.width() * a.height());
    };
    Add({photo});
    ASSERT_EQ(view.ImageCount(), 1);
    ASSERT_TRUE(ThumbnailsArrive());
    QImage shown = Thumbnail(0).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(118, 78));
    EXPECT_LT(meanDifference(shown, reference(true, shown.size())), 10.0);

    imaging::SetAutoOrient(false);
    view.RemakeThumbnails();
    const bool arrived = ThumbnailsArrive();
    shown = Thumbnail(0).toImage().convertToFormat(QImage::Format_RGB32);
    imaging::SetAutoOrient(true);
    ASSERT_TRUE(arrived);
    ASSERT_GT(shown.height(), shown.width()); // 1200 x 1800 as stored
    EXPECT_LT(meanDifference(shown, reference(false, shown.size())), 10.0);
}

// HEIC, AVIF and JPEG XL files made by their encoders join the list with
// their thumbnails; a cut one is refused and named.
TEST_F(ThumbnailViewTest, HeicAvifAndJpegXlJoinTheList) {
    const QString png = Picture("source.png", {300, 200}, "PNG", Qt::darkMagenta);
    const QString heic = tmp.filePath("photo.heic"), avif = tmp.filePath("photo.avif"),
                  jxl = tmp.filePath("photo.jxl");
    QProcess::execute("heif-enc", {png, "-o", heic});
    QProcess::execute("avifenc", {png, avif});
    QProcess::execute("cjxl", {png, jxl});
    QFile whole(heic);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile cut(tmp.filePath("cut.heic"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(whole.readAll().left(200));
    cut.close();
    Add({heic, avif, jxl, cut.fileName()});
    EXPECT_EQ(Names(), (QStringList{"photo.heic", "photo.avif", "photo.jxl"}));
    for (int row = 0; row < view.ImageCount(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Thumbnail(row).size(), QSize(118, 78));
        EXPECT_TRUE(Near(ThumbnailColour(row), Qt::darkMagenta));
    }
    ASSERT_EQ(ui.imageExistLists.size(), 1u);
    EXPECT_EQ(ui.imageExistLists[0].second, QStringList{cut.fileName()});
}
