/*
 * Checks ShowMessage by two routes. While a MessageRecorder exists the call opens no box: its
 * arguments are stored in recorder.shown and the recorder's answer becomes the result. Without one
 * a real QMessageBox opens, and a callback given to OnNextModal reads it and clicks a button. That
 * callback must be set before ShowMessage, which returns only when the box has been answered.
 * Skins reach the box as a TSkinData filled by ApplySkinFile, from plain text in an .ini file or
 * encoded text in an .skn file.
 */
#include "WidgetTestSupport.h"

#include "dialogs/SkinCodec.h"
#include "dialogs/UnitMessageBox.h"
#include "dialogs/UnitSkinData.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::MessageRecorder;
using testsupport::OnNextModal;

TEST(MessageBoxHook, RecordsWhatWouldBeShownAndReturnsTheAnswer) {
    MessageRecorder recorder;
    // The answer stands in for the user's click, so the mrNo expected below comes from here.
    recorder.answer = [](const TMessageRecord&) { return int(ports::mrNo); };
    QWidget owner;
    QTemporaryDir dir;
    const QString skinPath = dir.filePath(QStringLiteral("s.ini"));
    // An .ini skin is plain style sheet text and is written as it is; an .skn skin goes through
    // EncodeSkin first.
    testsupport::WriteFile(skinPath, "QMessageBox { background: red; }");
    TSkinData skin;
    ASSERT_TRUE(ApplySkinFile(skin, skinPath));

    EXPECT_EQ(ShowMessage(&owner, &skin, ports::MsgKind::Confirmation, QStringLiteral("Sure?"),
                          ports::mbYes | ports::mbNo, QStringLiteral("Caption")),
              ports::mrNo);
    // An ASSERT, since the reference below needs a first record to exist.
    ASSERT_EQ(recorder.shown.size(), 1u);
    const TMessageRecord& r = recorder.shown[0];
    EXPECT_EQ(r.kind, ports::MsgKind::Confirmation);
    EXPECT_EQ(r.text, QStringLiteral("Sure?"));
    EXPECT_EQ(r.buttons, unsigned(ports::mbYes | ports::mbNo));
    EXPECT_EQ(r.caption, QStringLiteral("Caption"));
    // The record carries the style text itself, so this also shows that the skin file was read and
    // passed on.
    EXPECT_EQ(r.styleSheet, QStringLiteral("QMessageBox { background: red; }"));
    EXPECT_EQ(r.owner, &owner);
}

TEST(MessageBoxHook, EmptyCaptionTakesTheKindsTitleAndNoButtonsMeansOk) {
    MessageRecorder recorder;
    // The order matters: records are added in the order of the calls, so cases[i] is compared with
    // recorder.shown[i].
    const std::pair<ports::MsgKind, const char*> cases[] = {
        {ports::MsgKind::Error, "Error"},
        {ports::MsgKind::Warning, "Warning"},
        {ports::MsgKind::Information, "Information"},
        {ports::MsgKind::Confirmation, "Confirm"},
    };
    // The caption is left out and the button mask is 0, which makes ShowMessage fill in both by
    // its own defaults.
    for (const auto& [kind, title] : cases)
        ShowMessage(nullptr, nullptr, kind, QStringLiteral("x"), 0);
    ASSERT_EQ(recorder.shown.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(recorder.shown[i].caption, QLatin1String(cases[i].second));
        EXPECT_EQ(recorder.shown[i].buttons, unsigned(ports::mbOK));
    }
}

// The real box: the buttons offered, the text shown and the code each
// button returns.
TEST(MessageBoxReal, EachButtonAnswersWithItsModalResult) {
    // Each row gives the mask passed in, the button to click and the code to get back. The last
    // row, mbYes alone, shows that neither OK nor No is added to a mask that lacks them.
    const struct {
        unsigned buttons;
        QMessageBox::StandardButton click;
        int expected;
    } cases[] = {
        {ports::mbOK, QMessageBox::Ok, ports::mrOk},
        {ports::mbYes | ports::mbNo, QMessageBox::Yes, ports::mrYes},
        {ports::mbYes | ports::mbNo, QMessageBox::No, ports::mrNo},
        {ports::mbOK | ports::mbCancel, QMessageBox::Cancel, ports::mrCancel},
        {ports::mbYes, QMessageBox::Yes, ports::mrYes},
    };
    for (const auto& c : cases) {
        // Declared outside the callback, because the box can be read only while it is up and the
        // checks run after ShowMessage has returned.
        QString shownText;
        QMessageBox::StandardButtons shownButtons;
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // An ASSERT inside the lambda leaves only the lambda, not the test.
            ASSERT_NE(box, nullptr);
            shownText = box->text();
            shownButtons = box->standardButtons();
            box->button(c.click)->click();
        });
        // The text mixes two kinds of line end, "\n\r" and "\r\n". Each pair must become a single
        // "\n", so the three lines stay three, with no blank line between them.
        const int result = ShowMessage(nullptr, nullptr, ports::MsgKind::Error,
                                       QStringLiteral("Line one\n\rLine two\r\nthree"), c.buttons);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(shownText, QStringLiteral("Line one\nLine two\nthree"));
        EXPECT_EQ(shownButtons.testFlag(c.click), true);
        // The flag must match the mask both ways: mbOK | mbCancel has to offer OK, and mbYes |
        // mbNo must not.
        EXPECT_EQ(shownButtons.testFlag(QMessageBox::Ok), bool(c.buttons & ports::mbOK));
        EXPECT_EQ(shownButtons.testFlag(QMessageBox::No), bool(c.buttons & ports::mbNo));
    }
}

TEST(MessageBoxReal, TakesTheOwnersSkinAndTheKindsIcon) {
    TSkinData skin;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.skn"));
    // For an .skn file the style text is encoded before writing; the sheet read from the box below
    // must equal the text before encoding.
    testsupport::WriteFile(path, skin::EncodeSkin(QStringLiteral("QLabel { color: #010203; }")));
    ASSERT_TRUE(ApplySkinFile(skin, path));
    QString sheet;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        sheet = box->styleSheet();
        icon = box->icon();
        title = box->windowTitle();
        box->button(QMessageBox::Ok)->click();
    });
    // Called without buttons or caption, so the defaults apply: the callback finds an OK button,
    // and the title is that of the kind.
    ShowMessage(nullptr, &skin, ports::MsgKind::Warning, QStringLiteral("w"));
    EXPECT_EQ(sheet, QStringLiteral("QLabel { color: #010203; }"));
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(title, QStringLiteral("Warning"));
}

// Each kind shows its own icon, drawn for the screen's pixel density, and
// the buttons carry no bitmaps of the style; the text and buttons stay.
TEST(MessageBoxReal, FlatLookSharpAtTheScreensScale) {
    // One row for each kind, with the buttons it is shown with and the name of its screenshot,
    // which also labels a failure through SCOPED_TRACE.
    const struct {
        ports::MsgKind kind;
        unsigned buttons;
        const char* shot;
    } cases[] = {
        {ports::MsgKind::Error, ports::mbOK, "message-error.png"},
        {ports::MsgKind::Warning, ports::mbOK, "message-warning.png"},
        {ports::MsgKind::Information, ports::mbOK, "message-information.png"},
        {ports::MsgKind::Confirmation, ports::mbYes | ports::mbNo, "message-confirmation.png"},
    };
    TSkinData skin;
    ASSERT_TRUE(ApplySkinFile(skin, QStringLiteral(LUMORA_BIN_DIR "/skin/Dorozuv.skn")));
    // Collects one picture for each kind, for the comparison after the loop.
    QList<QImage> icons;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shot);
        QPixmap icon;
        qreal ratio = 0;
        QStringList buttons;
        int buttonIcons = 0;
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            // Read from the box itself, so the check holds on a screen of any scale.
            ratio = box->devicePixelRatioF();
            // This is the object name Qt's own QMessageBox gives to its icon label, and the box
            // offers no public access to that label. If the name is not found, the null result
            // would be dereferenced here.
            icon = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"))->pixmap();
            for (QAbstractButton* b : box->buttons()) {
                buttons << b->text();
                // Counts the buttons that carry an icon; the expected total is 0.
                buttonIcons += b->icon().isNull() ? 0 : 1;
            }
            const QByteArray dir = qgetenv("LUMORA_SCREENSHOT_DIR");
            if (!dir.isEmpty())
                box->grab().save(QFile::decodeName(dir) + QLatin1Char('/') + c.shot);
            box->buttons().first()->click();
        });
        ShowMessage(nullptr, &skin, c.kind, QStringLiteral("The text\r\nof the box."), c.buttons);
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.devicePixelRatio(), ratio);
        // The size is 40 by 40 in logical units, whatever the scale. At a ratio of 2 the pixmap
        // therefore holds 80 by 80 pixels, where a plain 40 by 40 one would look blurred.
        EXPECT_EQ(icon.deviceIndependentSize().toSize(), QSize(40, 40));
        EXPECT_EQ(buttonIcons, 0);
        EXPECT_EQ(buttons.size(), c.buttons == ports::mbOK ? 1 : 2);
        // Converted because QImage compares by content, which the loop below relies on.
        icons << icon.toImage();
    }
    // Four kinds, four pictures.
    for (int i = 0; i < icons.size(); ++i) {
        // j starts after i, so each pair is compared once and no picture with itself: six
        // comparisons for four icons.
        for (int j = i + 1; j < icons.size(); ++j)
            EXPECT_NE(icons[i], icons[j]) << i << " " << j;
    }
}
