/*
 * Checks the About box from the outside: each test fills a TProgramInfo, passes it to Initialize,
 * then reads child widgets found by object name. Layout checks need the window shown and exposed
 * first. The link tests put a UrlCatcher or MessageRecorder in place before clicking, so neither a
 * browser nor a waiting message box gets in the way.
 */
#include "WidgetTestSupport.h"

#include "dialogs/UnitAboutDlg.h"
#include "dialogs/UnitLinkLabel.h"

#include <QDesktopServices>
#include <QLabel>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using testsupport::UrlCatcher;

namespace {

// The three addresses differ, so a link wired to the wrong field shows up in the comparison.
TProgramInfo SampleInfo() {
    TProgramInfo info;
    info.AppName = QStringLiteral("Sample App");
    info.VersionInfo = QStringLiteral("1.0.1");
    info.VersionBuild = QStringLiteral("1024");
    info.AppCopyright = QStringLiteral("(C) Sample <b>Makers</b>");
    info.AppPublisherURL = QStringLiteral("https://home.example.com/");
    info.AppSupportURL = QStringLiteral("https://support.example.com/");
    info.AppHelpURL = QStringLiteral("https://help.example.com/");
    return info;
}

// The result of findChild is used unchecked, so the name must belong to a QLabel in the dialog.
QString Text(const QDialog& dlg, const char* name) {
    return dlg.findChild<QLabel*>(QLatin1String(name))->text();
}

} // namespace

TEST(AboutDlg, ShowsTheProductData) {
    TFormAboutDlg dlg(nullptr);
    const TProgramInfo info = SampleInfo();
    ASSERT_TRUE(dlg.Initialize(&info, QString()));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("About Sample App"));
    EXPECT_EQ(Text(dlg, "lbl_programName"), QStringLiteral("Sample App"));
    EXPECT_EQ(Text(dlg, "lbl_version"), QStringLiteral("Version 1.0.1(Build 1024)"));
    EXPECT_EQ(Text(dlg, "lbl_copyright"), QStringLiteral("(C) Sample <b>Makers</b>"));
    EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("lbl_copyright"))->textFormat(), Qt::PlainText);
    EXPECT_EQ(Text(dlg, "lbl_homepageURL"), info.AppPublisherURL);
    EXPECT_EQ(Text(dlg, "lbl_supprotURL"), info.AppSupportURL);
    // The exact size holds for short texts with no skin; the next test treats the same numbers as
    // a minimum.
    EXPECT_EQ(dlg.size(), QSize(404, 207));
}

// Long texts, a skin and a larger font widen the box instead of cutting a line.
TEST(AboutDlg, EveryTextShowsWhole) {
    TProgramInfo info = SampleInfo();
    info.AppCopyright = QStringLiteral("Copyright (C) 2019-2024 Sample Makers of Fine "
                                       "Converters Limited. All rights reserved.");
    info.AppPublisherURL = QStringLiteral("https://www.a-rather-long-home-page.example.com/");
    info.AppSupportURL = QStringLiteral("https://support.a-rather-long-home-page.example.com/");
    for (const double points : {9.0, 14.0}) {
        SCOPED_TRACE(points);
        TFormAboutDlg dlg(nullptr);
        QFont font = dlg.font();
        font.setPointSizeF(points);
        // The font is set before Initialize and show, so the box never has to adapt to a later
        // change.
        dlg.setFont(font);
        ASSERT_TRUE(dlg.Initialize(&info, QStringLiteral(LUMORA_BIN_DIR "/skin/Dorozuv.skn")));
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        EXPECT_GE(dlg.width(), 404);
        EXPECT_GE(dlg.height(), 207);
        for (QLabel* label : dlg.findChildren<QLabel*>()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            EXPECT_GE(label->height(), label->sizeHint().height()) << label->text().toStdString();
            // geometry() is in the parent's coordinates, so this comparison suits labels that are
            // direct children of the dialog.
            EXPECT_TRUE(dlg.rect().contains(label->geometry())) << label->text().toStdString();
        }
    }
}

TEST(AboutDlg, WithoutProductDataChangesNothing) {
    TFormAboutDlg dlg(nullptr);
    dlg.setWindowTitle(QStringLiteral("before"));
    EXPECT_FALSE(dlg.Initialize(nullptr, QString()));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("before"));
    // An empty record is not a null one: Initialize succeeds and the fixed wording stays around
    // the blanks, hence the trailing space in the title.
    TProgramInfo empty;
    EXPECT_TRUE(dlg.Initialize(&empty, QString()));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("About "));
    EXPECT_EQ(Text(dlg, "lbl_version"), QStringLiteral("Version (Build )"));
}

TEST(AboutDlg, LinksOpenTheirAddresses) {
    UrlCatcher catcher;
    TFormAboutDlg dlg(nullptr);
    const TProgramInfo info = SampleInfo();
    ASSERT_TRUE(dlg.Initialize(&info, QString()));
    dlg.show();
    // The expected addresses below follow this click order; the picture opens the publisher's
    // page, like the first link, and the help address is not opened.
    for (const char* name : {"lbl_homepageURL", "lbl_supprotURL", "img_program"}) {
        auto* link = dlg.findChild<TLinkLabel*>(QLatin1String(name));
        ASSERT_NE(link, nullptr) << name;
        QTest::mouseClick(link, Qt::LeftButton);
    }
    // Fatal on a wrong count, since the indexing below needs three entries.
    ASSERT_EQ(catcher.opened.size(), 3);
    EXPECT_EQ(catcher.opened[0], QUrl(info.AppPublisherURL));
    EXPECT_EQ(catcher.opened[1], QUrl(info.AppSupportURL));
    EXPECT_EQ(catcher.opened[2], QUrl(info.AppPublisherURL));
}

TEST(AboutDlg, AnAddressTheDesktopRefusesIsReported) {
    testsupport::MessageRecorder recorder;
    TFormAboutDlg dlg(nullptr);
    TProgramInfo info = SampleInfo();
    // With the support address cleared, the click should produce exactly one box, whose text ends
    // at the colon.
    info.AppSupportURL.clear();
    ASSERT_TRUE(dlg.Initialize(&info, QString()));
    dlg.show();
    QTest::mouseClick(dlg.findChild<TLinkLabel*>(QStringLiteral("lbl_supprotURL")), Qt::LeftButton);
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("Can't open URL:")});
}
