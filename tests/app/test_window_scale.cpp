// The window at the screen's scale: the open dialog fits the screen with its
// buttons in view, and thumbnails are made at the screen's pixel density.
// The test command runs these at scale 1 on a 1280 x 1024 screen, and at
// scale 2 on screens of 1280 x 1024 and 1920 x 1080.

#include "../util/QtPrinters.h"
#include "MainFormFixture.h"
#include "WidgetTestSupport.h"

#include "app/ThumbnailView.h"
#include "app/UnitElidedLabel.h"
#include "app/UnitMainForm.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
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

// The window opens whole on its screen, however small the screen is in
// layout units: its least size is never more than the screen's room, the menu
// bar and the convert picture are on the screen, only the settings scroll
// (never the window as a whole, given the height of a 960 x 540 desktop),
// and a setting reached from the keyboard is scrolled into view.
TEST_F(WindowScaleTest, TheWindowFitsItsScreen) {
    const QRect area = form->screen()->availableGeometry();
    SCOPED_TRACE(QStringLiteral("screen %1x%2, window %3x%4 at %5,%6, least %7x%8")
                     .arg(area.width())
                     .arg(area.height())
                     .arg(form->frameGeometry().width())
                     .arg(form->frameGeometry().height())
                     .arg(form->frameGeometry().x())
                     .arg(form->frameGeometry().y())
                     .arg(form->minimumWidth())
                     .arg(form->minimumHeight())
                     .toStdString());
    EXPECT_TRUE(area.contains(form->frameGeometry()));
    EXPECT_LE(form->minimumWidth(), area.width());
    EXPECT_LE(form->minimumHeight(), area.height());
    if (area.width() >= 839 + 16 && area.height() >= 628 + 40) {
        EXPECT_EQ(form->size(), QSize(839, 628)) << "the designed size where it fits";
    }
    const auto onScreen = [&](QWidget* w) {
        return area.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
    };
    EXPECT_TRUE(onScreen(form->menuBar()));
    auto* window = form->findChild<QScrollArea*>(QStringLiteral("sa_window"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->verticalScrollBar()->maximum(), 0) << "the window's content fits its height";
    if (window->horizontalScrollBar()->maximum() == 0) {
        EXPECT_TRUE(onScreen(form->findChild<QWidget*>(QStringLiteral("img_convert"))));
    }

    auto* settings = form->findChild<QScrollArea*>(QStringLiteral("sa_settings"));
    ASSERT_NE(settings, nullptr);
    const int content = settings->widget()->sizeHint().height();
    const int room = settings->viewport()->height();
    // The panel scrolls exactly when its settings are taller than it.
    EXPECT_EQ(settings->verticalScrollBar()->maximum() > 0, content > room)
        << content << " " << room;
    for (const char* name : {"edt_keyWords", "cb_pdfInOne", "cbb_pdfPageSize", "edt_producer"}) {
        SCOPED_TRACE(name);
        auto* field = form->findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(field, nullptr);
        field->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QRect shown(field->mapTo(settings->viewport(), QPoint(0, 0)), field->size());
        EXPECT_TRUE(settings->viewport()->rect().contains(shown));
    }
}

// An output name too long for the panel keeps its ".pdf" and loses its
// middle, with one ellipsis; screen readers get the whole name.
TEST_F(WindowScaleTest, ALongOutputNameKeepsItsExtension) {
    form->findChild<QRadioButton*>(QStringLiteral("cb_pdfInOne"))->click();
    const QString name =
        QStringLiteral("Holiday photos from the long summer trip along the coast, 2026, part 1");
    form->findChild<QLineEdit*>(QStringLiteral("edt_name"))->setText(name);
    QApplication::processEvents();
    auto* label = form->findChild<TElidedLabel*>(QStringLiteral("lbl_name"));
    ASSERT_NE(label, nullptr);
    const QString whole = name + QStringLiteral(".pdf");
    EXPECT_EQ(label->text(), whole);
    const QString shown = label->ShownText();
    EXPECT_NE(shown, whole);
    EXPECT_EQ(shown.count(QChar(0x2026)), 1) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("...")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".pdf"))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Holiday")));
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), whole);
    // A name that fits is shown whole.
    form->findChild<QLineEdit*>(QStringLiteral("edt_name"))->setText(QStringLiteral("Trip"));
    EXPECT_EQ(label->ShownText(), QStringLiteral("Trip.pdf"));
}

} // namespace
