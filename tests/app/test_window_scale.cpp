// The window at the screen's scale: the open dialog fits the screen with its
// buttons in view, and thumbnails are made at the screen's pixel density.
// The test command runs these once at scale 1 and once on a 1280 x 1024
// screen at scale 2.

#include "../util/QtPrinters.h"
#include "MainFormFixture.h"
#include "WidgetTestSupport.h"

#include "app/ThumbnailView.h"
#include "app/UnitMainForm.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace mainform;

namespace {

class WindowScaleTest : public ::testing::Test {
protected:
    WindowScaleTest() {
        testsupport::UseFreshHome();
        // The filter file as installed: its first entry holds every pattern.
        testsupport::WriteFile(
            program.Data(QStringLiteral("filter.xml")),
            testsupport::ReadFile(QStringLiteral(LUMORA_BIN_DIR "/data/filter.xml")));
        form = std::make_unique<TmainForm>(program.Path());
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        iem = form->findChild<ThumbnailView*>("iem");
    }

    ProgramFolder program;
    testsupport::MessageRecorder messages;
    std::unique_ptr<TmainForm> form;
    ThumbnailView* iem = nullptr;
};

TEST_F(WindowScaleTest, AddDialogFitsTheScreenWithItsButtons) {
    QRect area;
    QRect frame;
    QList<QRect> buttons;
    QStringList entries;
    QStringList filters;
    QPointer<QWidget> seen;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg || dlg == seen)
            return;
        seen = dlg;
        area = dlg->screen()->availableGeometry();
        frame = dlg->frameGeometry();
        for (QPushButton* b : dlg->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
            buttons << QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
        auto* types = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        for (int i = 0; types && i < types->count(); ++i)
            entries << types->itemText(i);
        filters = dlg->nameFilters();
        dlg->reject();
    });
    answer.start(10);
    form->AddImageSelectedClick();
    ASSERT_TRUE(seen);
    SCOPED_TRACE(QStringLiteral("screen %1x%2, dialog %3x%4 at %5,%6")
                     .arg(area.width())
                     .arg(area.height())
                     .arg(frame.width())
                     .arg(frame.height())
                     .arg(frame.x())
                     .arg(frame.y())
                     .toStdString());
    EXPECT_TRUE(area.contains(frame));
    ASSERT_GE(buttons.size(), 2); // Open and Cancel
    for (const QRect& b : buttons)
        EXPECT_TRUE(area.contains(b));
    // The entries show their descriptions; the patterns stay the filters.
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.first(), QStringLiteral("All Supported Pictures"));
    EXPECT_EQ(entries.last(), QStringLiteral("All Files"));
    EXPECT_TRUE(filters.first().contains(QStringLiteral("*.jpg")));
    EXPECT_EQ(filters.last(), QStringLiteral("All Files (*)"));
}

TEST_F(WindowScaleTest, ThumbnailsAreMadeAtTheScreensPixelDensity) {
    QTemporaryDir pictures;
    QList<QUrl> urls;
    for (const char* name : {"wide.jpg", "wide.png"}) {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::darkMagenta);
        const QString path = pictures.path() + "/" + name;
        ASSERT_TRUE(image.save(path));
        urls << QUrl::fromLocalFile(path);
    }
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(iem->viewport(), &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(iem->viewport(), &drop);
    ASSERT_EQ(iem->ImageCount(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return iem->PendingThumbnails() == 0; }, 10000));
    const qreal ratio = iem->devicePixelRatioF();
    if (qEnvironmentVariable("QT_QPA_PLATFORM").contains(QStringLiteral("scale2"))) {
        EXPECT_EQ(ratio, 2.0);
    }
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const QPixmap thumb = iem->model()->index(row, 0).data(Qt::DecorationRole).value<QPixmap>();
        ASSERT_FALSE(thumb.isNull());
        EXPECT_EQ(thumb.devicePixelRatio(), ratio);
        // As wide as the cell in layout units, in as many pixels as the screen has.
        EXPECT_EQ(thumb.deviceIndependentSize().toSize().width(), ThumbnailView::kCellWidth);
        EXPECT_EQ(thumb.width(), qRound(ThumbnailView::kCellWidth * ratio));
    }
}

} // namespace
