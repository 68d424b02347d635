// The name-conflict dialog: its two-line file-name layout, its answers by
// button and key, what Initialize sets, and the engine's multipage clash
// reaching it through the main window.

#include "WidgetTestSupport.h"

#include "app/UnitMainForm.h"
#include "dialogs/UnitSameNameMessage.h"
#include "engine/UnitTImageManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using testsupport::ClickInNextModal;
using testsupport::MessageRecorder;
using testsupport::OnNextModal;

namespace {

// Every character 10 wide except 'W', which is 20: a line of width 100
// holds ten narrow characters.
int FakeWidth(const QString& s) {
    // Adds up fixed widths so that the expected breaks do not depend on a font: "/WWW/W" is 10 +
    // 60 + 10 + 20 = 100 and just fills a line.
    int width = 0;
    for (QChar c : s)
        width += c == QLatin1Char('W') ? 20 : 10;
    return width;
}

// One path and the text it must become; a "\n" in expected marks the break between the two lines.
struct LayoutCase {
    const char* name;
    QString text;
    QString expected;
};

class TwoLineRule : public ::testing::TestWithParam<LayoutCase> {};

// TwoLineFileName takes the measuring function as an argument, which lets the rule be tested here
// without a label or a font.
TEST_P(TwoLineRule, BreaksAndCutsByMeasuredWidth) {
    const LayoutCase& c = GetParam();
    EXPECT_EQ(TwoLineFileName(c.text, 100, FakeWidth), c.expected);
}

// A line may be exactly 100 wide: ten narrow characters fit and an eleventh starts the second
// line. When the rest is too wide, the second line keeps the characters before the overflowing one
// less four, then "...". In WideCharacters the rest is "WW/WWWW.pdf", whose widths add up to 20,
// 40, 50, 70, 90, 110. The sixth character overflows, so 6 - 5 = 1 is kept and the line reads
// "W...".
INSTANTIATE_TEST_SUITE_P(
    Widths, TwoLineRule,
    ::testing::Values(
        LayoutCase{"Short", "/a/b.pdf", "/a/b.pdf"},
        LayoutCase{"ExactlyOneLine", "/abc/d.pdf", "/abc/d.pdf"},
        LayoutCase{"OneCharacterOver", "/abc/de.pdf", "/abc/de.pd\nf"},
        LayoutCase{"ExactlyTwoLines", "/dir/a/b/c/d/e/f.pdf", "/dir/a/b/c\n/d/e/f.pdf"},
        // The rest "/d/e/f/g.pdf" overflows at its 11th character: the second
        // line keeps its first 6 and ends in "...".
        LayoutCase{"WiderThanTwoLines", "/dir/a/b/c/d/e/f/g.pdf", "/dir/a/b/c\n/d/e/f..."},
        LayoutCase{"LongPathWithoutSpaces", "/folder/subfolder/another/deeper/picture.pdf",
                   "/folder/su\nbfolde..."},
        LayoutCase{"SpacesCountLikeAnyCharacter", "/my pictures/holiday 2024.pdf",
                   "/my pictur\nes/hol..."},
        // Wide characters take the room of two: fewer fit on each line.
        LayoutCase{"WideCharacters", "/WWW/WWW/WWWW.pdf", "/WWW/W\nW..."}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

QLabel* FileNameLabel(const QWidget& dlg) {
    return dlg.findChild<QLabel*>(QStringLiteral("lbl_fileName"));
}

// Whether the label's own text layout shows `s` on one line of 422 pixels.
bool FitsOneLine(const QLabel& label, const QString& s) {
    // Two signs of overflow are needed. Text with spaces wraps and grows taller, while text
    // without them cannot wrap at a word and grows wider than 422. The 1000 is just height enough
    // not to limit the result.
    const QFontMetrics metrics(label.font());
    const QRect r = metrics.boundingRect(QRect(0, 0, 422, 1000), Qt::TextWordWrap, s);
    return r.width() <= 422 && r.height() < 2 * metrics.lineSpacing();
}

// Builds "/folder0/folder1/.../folder29/picture.pdf", far more than two lines can hold.
// separatorText is added to each folder name, so " x" gives a path with places where a label could
// wrap at words.
QString LongPath(const QString& separatorText) {
    QStringList parts;
    for (int i = 0; i < 30; ++i)
        parts << QStringLiteral("folder%1%2").arg(i).arg(separatorText);
    return QLatin1Char('/') + parts.join(QLatin1Char('/')) + QStringLiteral("/picture.pdf");
}

// Under a real display, LUMORA_SCREENSHOT_DIR collects pictures of the
// dialog.
void SaveScreenshot(QWidget& dlg, const QString& name) {
    // Read on each call; when it is unset or empty the dialog is not drawn to a picture.
    const QByteArray dir = qgetenv("LUMORA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        dlg.grab().save(QFile::decodeName(dir) + QLatin1Char('/') + name);
}

TEST(SameNameMsgDlg, FileNameLaidOutInTheLabelsOwnFont) {
    TSameNameMsgDlg dlg(nullptr);
    QLabel* label = FileNameLabel(dlg);
    ASSERT_NE(label, nullptr);
    // The same width FitsOneLine measures with; if the label changes, both numbers must change
    // together.
    EXPECT_EQ(label->width(), 422);
    EXPECT_TRUE(label->wordWrap());

    dlg.SetFileName(QStringLiteral("/tmp/a.pdf"));
    EXPECT_EQ(label->text(), "/tmp/a.pdf");

    // One path without spaces and one with them. The second shows that the break comes from
    // measured width and not from word wrapping.
    for (const QString& path : {LongPath(QString()), LongPath(QStringLiteral(" x"))}) {
        SCOPED_TRACE(path.toStdString());
        dlg.SetFileName(path);
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        // An ASSERT, because lines[1] is read below.
        ASSERT_EQ(lines.size(), 2);
        // The first line is the longest beginning that fits.
        EXPECT_TRUE(path.startsWith(lines[0]));
        EXPECT_TRUE(FitsOneLine(*label, lines[0]));
        // One more character no longer fits, so the break is not earlier than it needs to be.
        EXPECT_FALSE(FitsOneLine(*label, path.left(lines[0].size() + 1)));
        // The second line is cut five characters before the rest overflows.
        const QString rest = path.mid(lines[0].size());
        ASSERT_TRUE(lines[1].endsWith(QStringLiteral("...")));
        // Removes the three dots, leaving the part that must be a true beginning of the rest.
        const QString kept = lines[1].chopped(3);
        EXPECT_TRUE(rest.startsWith(kept));
        // Overflow comes at kept + 5 characters, so kept + 4 must still fit. With 6 kept, as in
        // the narrow cases above, 10 characters fit and 11 do not.
        EXPECT_TRUE(FitsOneLine(*label, rest.left(kept.size() + 4)));
        EXPECT_FALSE(FitsOneLine(*label, rest.left(kept.size() + 5)));
        // The label shows those two lines and wraps neither again.
        EXPECT_LE(label->heightForWidth(422), label->height());
    }
}

TEST(SameNameMsgDlg, WindowAndControls) {
    QWidget owner;
    owner.setGeometry(100, 100, 800, 600);
    owner.show();
    TSameNameMsgDlg dlg(&owner);
    // The program's own skin, applied before showing as the callers do.
    dlg.Initialize(QStringLiteral(LUMORA_BIN_DIR "/skin/Dorozuv.skn"),
                   QStringLiteral("The file already exists"), true);
    EXPECT_FALSE(dlg.styleSheet().isEmpty());
    // Set after the skin, because the break depends on the label's font and a skin may change that
    // font.
    dlg.SetFileName(LongPath(QString()));
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Such A File Already Exists");
    EXPECT_FALSE(dlg.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::CustomizeWindowHint));
    // Equal limits mean that the user cannot resize the dialog, so its layout for two lines stays
    // valid.
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
    EXPECT_EQ(dlg.parentWidget(), &owner);
    EXPECT_LE((dlg.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);

    QLabel* label = FileNameLabel(dlg);
    // Room for two lines of the label's font, the most TwoLineFileName produces.
    EXPECT_EQ(label->height(), 2 * QFontMetrics(label->font()).lineSpacing());
    auto* applyToAll = dlg.findChild<QCheckBox*>(QStringLiteral("cb_applytoall"));
    EXPECT_EQ(applyToAll->text(), "Apply to all");
    // The check box, then the buttons left to right, all inside the window.
    int right = applyToAll->geometry().right();
    // right carries the edge of the control before, starting with the check box. Each button must
    // begin beyond it, which proves both the order and that nothing overlaps.
    for (const char* name : {"btn_Rename", "btn_Overwrite", "btn_Skip", "btn_Cancel"}) {
        auto* button = dlg.findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_GT(button->geometry().left(), right) << name;
        EXPECT_TRUE(dlg.rect().contains(button->geometry())) << name;
        // A button narrower than this hint would cut off its own text.
        EXPECT_GE(button->width(), button->minimumSizeHint().width()) << name;
        right = button->geometry().right();
    }
    EXPECT_EQ(dlg.findChild<QPushButton*>(QStringLiteral("btn_Rename"))->text(), "Rename");
    // The default button is the one Enter presses, which the key test below relies on.
    EXPECT_TRUE(dlg.findChild<QPushButton*>(QStringLiteral("btn_Rename"))->isDefault());

    SaveScreenshot(dlg, QStringLiteral("samename-long.png"));
}

TEST(SameNameMsgDlg, InitializeSetsTipSkinAndApplyToAll) {
    QTemporaryDir tmp;
    const QString skinFile = tmp.filePath(QStringLiteral("look.INI"));
    testsupport::WriteFile(skinFile, "QDialog { background: #203040; }");

    TSameNameMsgDlg dlg(nullptr);
    auto* applyToAll = dlg.findChild<QCheckBox*>(QStringLiteral("cb_applytoall"));
    // The order true, false, true shows that a hidden check box comes back. Ticking it before each
    // Initialize makes the clearing visible; otherwise it would be unchecked anyway.
    for (const bool shown : {true, false, true}) {
        applyToAll->setChecked(true);
        dlg.Initialize(QString(), QStringLiteral("File already exists in conversion list"), shown);
        // The dialog is not shown here, so isVisible() would be false in all rounds.
        // isVisibleTo(&dlg) tells whether the box would appear along with the dialog.
        EXPECT_EQ(applyToAll->isVisibleTo(&dlg), shown);
        EXPECT_FALSE(applyToAll->isChecked());
        EXPECT_FALSE(dlg.GetApplyToALL());
    }
    EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("lbl_tip"))->text(),
              "File already exists in conversion list");
    EXPECT_TRUE(dlg.styleSheet().isEmpty());
    // Tried before the real skin, while the sheet is still empty, so a missing file is seen to add
    // nothing.
    dlg.Initialize(tmp.filePath(QStringLiteral("missing.ini")), QString(), false);
    EXPECT_TRUE(dlg.styleSheet().isEmpty());
    dlg.Initialize(skinFile, QString(), false);
    EXPECT_EQ(dlg.styleSheet(), "QDialog { background: #203040; }");
}

TEST(SameNameMsgDlg, EachButtonAnswersWithItsCode) {
    // Overwrite answers mrOk, not a code of its own, so a caller must read mrOk as consent to
    // replace the file.
    const std::pair<const char*, int> buttons[] = {{"btn_Rename", ports::mrRename},
                                                   {"btn_Overwrite", ports::mrOk},
                                                   {"btn_Skip", ports::mrSkip},
                                                   {"btn_Cancel", ports::mrCancel}};
    for (const auto& [name, code] : buttons) {
        // A new dialog for each button, so no answer or tick is left from the round before.
        TSameNameMsgDlg dlg(nullptr);
        dlg.Initialize(QString(), QStringLiteral("The file already exists"), true);
        // Arranged before ShowModal(), which returns only after the click.
        ClickInNextModal(QLatin1String(name));
        EXPECT_EQ(dlg.ShowModal(), code) << name;
        EXPECT_FALSE(dlg.GetApplyToALL()) << name;
    }
}

TEST(SameNameMsgDlg, ApplyToAllCheckedByTheUserIsReported) {
    TSameNameMsgDlg dlg(nullptr);
    dlg.Initialize(QString(), QStringLiteral("The file already exists"), true);
    // The box is ticked before Skip is pressed, because pressing Skip ends the dialog.
    OnNextModal([](QWidget* modal) {
        modal->findChild<QCheckBox*>(QStringLiteral("cb_applytoall"))->click();
        modal->findChild<QPushButton*>(QStringLiteral("btn_Skip"))->click();
    });
    EXPECT_EQ(dlg.ShowModal(), ports::mrSkip);
    // The tick can still be read after the dialog has closed, which is when a caller needs it.
    EXPECT_TRUE(dlg.GetApplyToALL());
}

TEST(SameNameMsgDlg, KeysAndOtherWaysOut) {
    struct Case {
        const char* name;
        // What is done to the open dialog. It gets the dialog as a plain QWidget, so keys go to
        // the window itself and not to a button.
        std::function<void(QWidget*)> act;
        int expected;
    };
    // Both Enter keys press the default button, Rename. Escape, closing and hiding choose no
    // button and must all come back as mrCancel, so a dialog that vanishes never counts as leave
    // to overwrite.
    const Case cases[] = {
        {"Enter", [](QWidget* m) { QTest::keyClick(m, Qt::Key_Return); }, ports::mrRename},
        {"KeypadEnter", [](QWidget* m) { QTest::keyClick(m, Qt::Key_Enter); }, ports::mrRename},
        {"Escape", [](QWidget* m) { QTest::keyClick(m, Qt::Key_Escape); }, ports::mrCancel},
        {"Close", [](QWidget* m) { m->close(); }, ports::mrCancel},
        {"Hide", [](QWidget* m) { m->hide(); }, ports::mrCancel},
    };
    for (const Case& c : cases) {
        TSameNameMsgDlg dlg(nullptr);
        dlg.Initialize(QString(), QStringLiteral("The file already exists"), false);
        OnNextModal(c.act);
        EXPECT_EQ(dlg.ShowModal(), c.expected) << c.name;
    }
}

// The main window's engine asks this dialog when the multipage document it
// is about to write exists; Rename writes beside the old one.
TEST(SameNameMsgDlg, MultipageClashInTheMainWindowAsksThisDialog) {
    testsupport::UseFreshHome();
    MessageRecorder messages; // start-up reports of the bare program folder
    // An empty folder serves as the program's own folder, apart from work, which holds the picture
    // and the documents.
    QTemporaryDir programFolder;
    QTemporaryDir work;
    const QString picture = work.filePath(QStringLiteral("p.png"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture));
    const QString old = work.filePath(QStringLiteral("album.pdf"));
    // Recognisable content that is no PDF, so the check at the end can tell whether the old file
    // was touched.
    testsupport::WriteFile(old, "old document");

    TmainForm form(programFolder.path() + QLatin1Char('/'));
    // info keeps only a pointer to this, so it has to live until ConvertImages has returned.
    TPdfFormatInfo pdf;
    pdf.PageW = 612;
    pdf.pageH = 792;
    TConvertInfo info;
    // One document for all pictures, named from DesFolder and EdtName. With "album" that is
    // album.pdf, the file written above, and so the clash arises.
    info.InOneDoc = true;
    info.DesFolder = work.path();
    info.EdtName = QStringLiteral("album");
    info.SrcFiles = {picture};
    info.ImageCount = 1;
    info.PFormatInfo = &pdf;

    bool asked = false;
    // Set before ConvertImages, which asks during its run and waits for the answer.
    OnNextModal([&](QWidget* modal) {
        auto* dlg = qobject_cast<TSameNameMsgDlg*>(modal);
        EXPECT_NE(dlg, nullptr);
        // An if in place of an ASSERT, which would leave the lambda before the click below and
        // keep the dialog waiting for an answer.
        if (dlg) {
            asked = true;
            EXPECT_EQ(dlg->parentWidget(), &form);
            EXPECT_EQ(dlg->findChild<QLabel*>(QStringLiteral("lbl_tip"))->text(),
                      "The file already exists");
            // A long temporary path is broken over two lines, so the break is taken out before
            // comparing. This holds as long as the path fits in two lines and is not cut with
            // "...".
            EXPECT_EQ(FileNameLabel(*dlg)->text().remove(QLatin1Char('\n')), old);
            // With a single document there are no further clashes to apply an answer to, so the
            // box is hidden.
            EXPECT_FALSE(
                dlg->findChild<QCheckBox*>(QStringLiteral("cb_applytoall"))->isVisibleTo(dlg));
        }
        modal->findChild<QPushButton*>(QStringLiteral("btn_Rename"))->click();
    });
    const TConvertReturnInfo result = form.Engine()->ConvertImages(info);
    EXPECT_TRUE(asked);
    EXPECT_EQ(result.Converted, 1);
    EXPECT_EQ(result.Total, 1);
    // Rename must leave the old document as it was, while the new one goes to album_001.pdf and
    // begins with the PDF signature.
    EXPECT_EQ(testsupport::ReadFile(old), "old document");
    EXPECT_TRUE(
        testsupport::ReadFile(work.filePath(QStringLiteral("album_001.pdf"))).startsWith("%PDF-"));
}

} // namespace
