// The main window from start-up to shutdown, on the offscreen platform, with
// a program folder and a home of its own.

#include "MainFormFixture.h"
#include "WidgetTestSupport.h"

#include "app/UnitMainForm.h"
#include "dialogs/SkinCodec.h"
#include "dialogs/UnitProcessDlg.h"
#include "engine/UnitTImageManager.h"
#include "imaging/Orientation.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace mainform;
using testsupport::MessageRecorder;
using testsupport::ReadFile;
using testsupport::UrlCatcher;
using testsupport::WriteFile;

namespace {

// Section names and keys of an INI text, in file order.
QStringList Layout(const QByteArray& ini) {
    QStringList out;
    for (const QString& line : QString::fromUtf8(ini).split('\n', Qt::SkipEmptyParts)) {
        const QString t = line.trimmed();
        // A section header is kept whole and a key line is cut at its first "=", so
        // "SkinName=skin/Dorozuv.skn" gives "SkinName". Text without "=" comes back unchanged.
        // Empty parts are skipped before the trim, so a line holding just a carriage return would
        // still add an empty string.
        out << (t.startsWith('[') ? t : t.section('=', 0, 0));
    }
    return out;
}

// Google Test builds a new fixture for each test, so the program folder and the message list are
// never shared. The members exist before SetUp runs, and a window held in a local variable of the
// test body is destroyed before them, so what it reports while closing still reaches the recorder.
class MainForm : public ::testing::Test {
protected:
    // Gives the test an empty home before it builds a window, so no settings from an earlier test
    // are read. Tests that need a second clean start call UseFreshHome again themselves.
    void SetUp() override { testsupport::UseFreshHome(); }
    // Constructing the window is the whole start-up and destroying it is the exit that saves the
    // settings. Tests therefore end the scope or reset the pointer before they read the settings
    // file. The window is not shown here; a test that needs real visibility calls show() itself.
    std::unique_ptr<TmainForm> Start() { return std::make_unique<TmainForm>(folder.Path()); }
    ProgramFolder folder;
    // The list keeps growing for the life of the test. A test that checks a later phase clears it
    // first, or its counts would include the start-up messages.
    MessageRecorder messages;
};

} // namespace

// Pins down the state of a window that finds no settings file, then the exact file it leaves
// behind. Other tests pick values that differ from these defaults, so a changed default may need
// changes there too.
TEST_F(MainForm, FirstRunShowsTheDefaultsAndWritesANewSettingsFile) {
    auto form = Start();
    EXPECT_TRUE(messages.shown.empty()) << messages.Texts().join('|').toStdString();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Lumora JPG to PDF Converter"));
    EXPECT_EQ(form->size(), QSize(839, 628));
    EXPECT_EQ(form->minimumSize(), QSize(800, 625));
    ASSERT_NE(form->Engine(), nullptr);
    EXPECT_EQ(form->Engine()->SkinName(), folder.SkinFile());

    // Multipage output: the settings defaults override the lists' own.
    EXPECT_TRUE(Checked(*form, "cb_pdfInOne"));
    EXPECT_FALSE(Checked(*form, "cb_pdfInSperateDoc"));
    // The window has not been shown, so isVisible() would be false for every control.
    // isVisibleTo(form) tells whether the control would appear once the window does.
    EXPECT_FALSE(Find<QComboBox>(*form, "cbb_preName")->isVisibleTo(form.get()));
    EXPECT_TRUE(Find<QLineEdit>(*form, "edt_name")->isVisibleTo(form.get()));
    EXPECT_EQ(Text(*form, "lbl_name"), QStringLiteral("Untitled.pdf"));
    EXPECT_FALSE(Find<QCheckBox>(*form, "cb_originalFolder")->isEnabled());
    EXPECT_EQ(Index(*form, "cbb_compression"), 1);
    EXPECT_EQ(Index(*form, "cbb_pdfPageSize"), 4);
    EXPECT_EQ(Find<QComboBox>(*form, "cbb_pdfPageSize")->currentText(),
              QStringLiteral("A4 210 x 297 mm"));
    // The text fields fall back to "Untitled". The creator field is the exception: it takes the
    // program name from the program data, and shows "Untitled" too when that data cannot be
    // loaded.
    for (const char* name :
         {"edt_title", "edt_subject", "edt_author", "edt_producer", "edt_keyWords", "edt_name"})
        EXPECT_EQ(Text(*form, name), QStringLiteral("Untitled")) << name;
    EXPECT_EQ(Text(*form, "edt_creator"), kAppName);

    EXPECT_EQ(form->SortMode(), smByName);
    EXPECT_EQ(form->SortType(), stAscend);
    // Two actions stand for each sort choice, one pair for the mode and one for the direction.
    // Both members of a pair must be checked, or the menus would disagree about the same setting.
    for (const char* name : {"pmi_Sortbyname", "mni_Name", "mni_sortbyAscending", "mni_Ascending"})
        EXPECT_TRUE(Checked(*form, name)) << name;
    EXPECT_TRUE(form->AlwaysShow());
    EXPECT_TRUE(Checked(*form, "mni_Alwaysshowdialogwhenconvertioniscompleted"));
    EXPECT_FALSE(form->Recursive());
    EXPECT_EQ(form->DesFolder(), Pictures());
    EXPECT_EQ(form->SelFolder(), Pictures());
    EXPECT_TRUE(QFileInfo(Pictures()).isDir());
    EXPECT_EQ(Find<QComboBox>(*form, "Edit_Dir")->currentText(), Pictures());

    EXPECT_EQ(Text(*form, "lbl_imagecount"), QStringLiteral("No images"));
    EXPECT_TRUE(Find<QFrame>(*form, "panel_tip")->isVisibleTo(form.get()));
    for (const char* name : {"btn_ImageFront", "btn_ImageBack", "btn_sort", "btnButton_Remove"})
        EXPECT_FALSE(Find<QWidget>(*form, name)->isEnabled()) << name;
    EXPECT_FALSE(Find<QAction>(*form, "RemoveAll")->isEnabled());
    EXPECT_FALSE(Find<QAction>(*form, "mni_ChooseSkin")->isVisible());
    EXPECT_EQ(form->SkinName(), folder.SkinFile());
    EXPECT_FALSE(form->styleSheet().isEmpty());
    // The window holds the full path of the skin, while this form, relative to the program folder
    // and with forward slashes, is the one expected in the settings file below.
    EXPECT_EQ(form->GetRelativeSkinName(), QStringLiteral("skin/Dorozuv.skn"));

    // The settings are written while the window is destroyed, so the file can be read only after
    // this.
    form.reset();
    const QByteArray ini = ReadFile(ConfigFile());
    // Compares names and order exactly: a key that is added, renamed or moved fails here. InitDir
    // and value appear more than once because they belong to different sections. No [Folder]
    // section is expected, as the history of destination folders is still empty.
    EXPECT_EQ(Layout(ini), (QStringList{"[Skin]",
                                        "SkinName",
                                        "[Sort]",
                                        "SortMode",
                                        "SortType",
                                        "[OpenImageDir]",
                                        "InitDir",
                                        "[SelFolderDir]",
                                        "InitDir",
                                        "[Recursive]",
                                        "value",
                                        "[DesFolderDir]",
                                        "InitDir",
                                        "[Always show when conversion completed]",
                                        "value",
                                        "[Settings]",
                                        "InOneDoc",
                                        "InSperate",
                                        "PreNameIdx",
                                        "SufNameIdx",
                                        "Compression",
                                        "PageSizeIdx",
                                        "PdfA",
                                        "Ocr",
                                        "OcrLanguages",
                                        "Author",
                                        "Creator",
                                        "Keywords",
                                        "Producer",
                                        "Subject",
                                        "Title",
                                        "AutoOrient",
                                        "LayoutOrientation",
                                        "LayoutMargins",
                                        "LayoutAlign",
                                        "LayoutFit",
                                        "LayoutPerPage",
                                        "LayoutGrid",
                                        "LayoutGap",
                                        "SizeIdx",
                                        "CustomMaxDpi",
                                        "CustomQuality",
                                        "ColourIdx"}));
    // These are plain substring checks with no regard to sections. The "value=1" entry is the
    // always-show option, since Recursive is off in this run.
    for (const char* line :
         {"SkinName=skin/Dorozuv.skn", "InOneDoc=1", "InSperate=0", "value=1",
          "Creator=Test Converter", "PageSizeIdx=4", "PdfA=0", "SizeIdx=0", "ColourIdx=0"})
        EXPECT_TRUE(ini.contains(line)) << line;
    EXPECT_TRUE(ini.contains(("InitDir=" + Pictures()).toUtf8()));
    EXPECT_TRUE(messages.shown.empty());
}

// The OCR choice offers the languages installed for Tesseract, is kept in the
// settings file, and is disabled with a tip saying what to install when
// there is none.
TEST_F(MainForm, OcrChoiceOffersInstalledLanguagesAndIsKept) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // Kept so that the variable can be put back at the end; the environment belongs to the whole
    // process and would otherwise leak into later tests.
    const QByteArray before = qgetenv("TESSDATA_PREFIX");
    // Must be set before the window is built, because the OCR controls already have their state
    // when Start returns. The folder is still empty at this point, which stands for a machine with
    // no language installed.
    qputenv("TESSDATA_PREFIX", QFile::encodeName(data.path()));
    {
        auto form = Start();
        auto* ocr = Find<QCheckBox>(*form, "cb_ocr");
        EXPECT_FALSE(ocr->isEnabled());
        EXPECT_FALSE(Find<QComboBox>(*form, "cbb_ocrLanguage")->isEnabled());
        EXPECT_TRUE(ocr->toolTip().contains(QStringLiteral("tesseract-ocr-eng")));
    }
    // The names are what counts here, as the contents are just the word "data". The osd file holds
    // orientation and script detection rather than a language, so it must not appear in the list.
    for (const char* name : {"eng.traineddata", "deu.traineddata", "osd.traineddata"})
        WriteFile(data.path() + QStringLiteral("/") + QLatin1String(name), "data");
    {
        auto form = Start();
        auto* ocr = Find<QCheckBox>(*form, "cb_ocr");
        auto* languages = Find<QComboBox>(*form, "cbb_ocrLanguage");
        EXPECT_TRUE(ocr->isEnabled());
        EXPECT_FALSE(ocr->isChecked());
        EXPECT_FALSE(languages->isEnabled());
        QStringList offered;
        for (int i = 0; i < languages->count(); ++i)
            offered << languages->itemText(i);
        // The list is in alphabetical order, yet "eng" is preselected although "deu" comes first.
        // The default is therefore chosen by name and not by position.
        EXPECT_EQ(offered, (QStringList{"deu", "eng"}));
        EXPECT_EQ(languages->currentText(), QStringLiteral("eng"));
        // The ampersand marks the x as the keyboard shortcut of the check box and is part of the
        // text that text() returns.
        EXPECT_EQ(ocr->text(), QStringLiteral("Make te&xt searchable (OCR)"));
        EXPECT_EQ(languages->accessibleName(), QStringLiteral("OCR Language"));
        ocr->setChecked(true);
        EXPECT_TRUE(languages->isEnabled());
        // Index 0 is "deu". Choosing the language that is not the default lets the next start
        // prove that the value was read, since "eng" would show up even if nothing had been saved.
        languages->setCurrentIndex(0);
    }
    const QByteArray ini = ReadFile(ConfigFile());
    EXPECT_TRUE(ini.contains("Ocr=1"));
    EXPECT_TRUE(ini.contains("OcrLanguages=deu"));
    {
        auto form = Start();
        EXPECT_TRUE(Checked(*form, "cb_ocr"));
        EXPECT_EQ(Find<QComboBox>(*form, "cbb_ocrLanguage")->currentText(), QStringLiteral("deu"));
    }
    // A null value means the variable did not exist before, which differs from one that was set
    // but empty; so it is removed rather than set to an empty string.
    if (before.isNull())
        qunsetenv("TESSDATA_PREFIX");
    else
        qputenv("TESSDATA_PREFIX", before);
}

// Without const.dat the window still opens, but each feature that depends on the program data has
// to answer with a message: start-up, the about box, the links and the exit.
TEST_F(MainForm, MissingProgramDataIsReportedAtStartAndAgainAtExit) {
    // Has to happen before Start, since the program data is loaded while the window is built.
    folder.Remove(folder.Data(QStringLiteral("const.dat")));
    auto form = Start();
    // Two messages in a fixed order: first the file that could not be loaded, then the general
    // one. The "\n\r" pair is part of the text handed to the message hook.
    EXPECT_EQ(
        messages.Texts(),
        (QStringList{QStringLiteral("Can't load program data.\n\rCheck file \"") +
                         folder.Data(QStringLiteral("const.dat")) + QStringLiteral("\" exists."),
                     QStringLiteral("Invalid program data")}));
    for (const TMessageRecord& r : messages.shown) {
        EXPECT_EQ(r.kind, ports::MsgKind::Error);
        EXPECT_EQ(r.buttons, unsigned(ports::mbOK));
        EXPECT_EQ(r.owner, form.get());
    }
    EXPECT_EQ(form->ProgramInfo(), nullptr);
    EXPECT_EQ(Text(*form, "edt_creator"), QStringLiteral("Untitled"));
    EXPECT_TRUE(Find<QLineEdit>(*form, "edt_creator")->isEnabled());

    // Drops the two start-up messages so that the indexes below refer to the two clicks alone.
    messages.shown.clear();
    form->ProgramAboutClick();
    form->OpenURLClick(Find<QAction>(*form, "mi_help"));
    ASSERT_EQ(messages.shown.size(), 2u);
    // The about box and the link use nearly the same words, but the first ends in a full stop and
    // the second does not; the comparison is exact.
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Invalid program data."));
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Lumora JPG to PDF Converter"));
    EXPECT_EQ(messages.shown[1].text, QStringLiteral("Invalid program data"));

    messages.shown.clear();
    form.reset();
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Invalid program data")});
    // The exit must not leave a settings folder bearing the program's name under .config when
    // there was no program data to work with.
    EXPECT_FALSE(QDir(testsupport::HomeDir() + QStringLiteral("/.config")).exists(kAppName));
}

// The whole skin folder is removed, so there is no default skin to fall back on. The window keeps
// the path it tried as its skin name, has no style sheet, and the engine's skin name stays empty.
TEST_F(MainForm, MissingSkinFolderOpensUnskinnedWithOneMessage) {
    QDir(QFileInfo(folder.SkinFile()).absolutePath()).removeRecursively();
    auto form = Start();
    const QString tried = folder.Path() + QStringLiteral("skin/Dorozuv.skn");
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Can't Load skin.\n\rCheck file \"") +
                                            tried + QStringLiteral("\" exists.")});
    EXPECT_TRUE(form->styleSheet().isEmpty());
    EXPECT_EQ(form->SkinName(), tried);
    EXPECT_EQ(form->Engine()->SkinName(), QString());
}

// Runs without the recorder to check what the other tests bypass: a real QMessageBox with the
// window as its parent.
TEST_F(MainForm, StartUpMessagesAreRealBoxesOwnedByTheWindow) {
    SetMessageHook(nullptr);
    folder.Remove(folder.SkinFile());
    QStringList texts;
    QList<QWidget*> parents;
    // The handler has to be in place before Start. The box is modal and opens during construction,
    // so Start would not return until something pressed OK.
    testsupport::OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        texts << box->text();
        parents << box->parentWidget();
        box->button(QMessageBox::Ok)->click();
    });
    auto form = Start();
    ASSERT_EQ(texts.size(), 1);
    // The real box shows a single line feed where the recorder sees "\n\r".
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Can't Load skin.\nCheck file \"")));
    // The parent can be compared only now. While the handler ran, the constructor had not returned
    // and the variable form held nothing yet, so the pointer was stored in a list.
    EXPECT_EQ(parents[0], form.get());
}

TEST_F(MainForm, FilterFileBecomesTheOpenDialogsFileTypes) {
    auto form = Start();
    // Names and patterns alternate, each followed by a bar, and patterns are separated by
    // semicolons. For the Qt dialog they become one string per type with spaces between patterns:
    // "PNG|*.png|" turns into "PNG (*.png)".
    EXPECT_EQ(form->ImageFilter(), QStringLiteral("JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|PNG|*.png|"));
    EXPECT_EQ(Find<QFileDialog>(*form, "OpenImageEnDialog1")->nameFilters(),
              (QStringList{QStringLiteral("JPEG (*.jpg *.jpeg)"), QStringLiteral("PNG (*.png)")}));
    EXPECT_EQ(Find<QFileDialog>(*form, "OpenImageEnDialog1")->fileMode(),
              QFileDialog::ExistingFiles);
}

// Covers three ways the filter file can fail to supply types. A missing or malformed file gives a
// message and leaves the dialog with 28 types; a well-formed file without a usable entry gives no
// message and leaves it with none.
TEST_F(MainForm, MissingOrDamagedFilterFileLeavesAUsableWindow) {
    const QString path = folder.Data(QStringLiteral("filter.xml"));
    const struct {
        const char* name;
        bool present;
        QByteArray xml;
        // An empty string means that no message is expected.
        QString message;
        int dialogFilters;
    } cases[] = {
        {"missing",
         false,
         {},
         QStringLiteral("Can't load image filter.\n\rCheck file \"") + path +
             QStringLiteral("\" exists."),
         28},
        {"not well-formed", true, "<Filters><Filter Name=\"x\">",
         QStringLiteral("Can't load image filter.\n\rThe file \"") + path +
             QStringLiteral("\" is not a valid filter file."),
         28},
        {"no qualifying entry", true,
         "<Filters><Filter><Extension Value=\"*.x\"/></Filter></Filters>", QString(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The window of the previous case saved its settings when the loop body ended, so each
        // case starts from a new home.
        testsupport::UseFreshHome();
        // Removed in every case, which makes the first one truly missing and keeps the XML of one
        // case from being seen by the next.
        folder.Remove(path);
        if (c.present)
            WriteFile(path, c.xml);
        messages.shown.clear();
        auto form = Start();
        EXPECT_EQ(messages.Texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(form->ImageFilter(), QString());
        const QStringList filters = Find<QFileDialog>(*form, "OpenImageEnDialog1")->nameFilters();
        if (c.dialogFilters == 0) {
            // An empty list set on a QFileDialog may be reported back as Qt's own "All Files (*)"
            // entry, so both forms count as no filter.
            EXPECT_TRUE(filters.isEmpty() ||
                        filters == QStringList{QStringLiteral("All Files (*)")})
                << filters.join('|').toStdString();
        } else {
            EXPECT_EQ(filters.size(), c.dialogFilters);
        }
        // Start-up went on past the filter file.
        EXPECT_EQ(Text(*form, "edt_creator"), kAppName);
        EXPECT_TRUE(Checked(*form, "cb_pdfInOne"));
        EXPECT_TRUE(form->centralWidget()->isEnabled());
    }
}

// Changes values in one window, lets it close, and looks for them in a second one. The chosen
// values differ from the first-run defaults, for example compression 2 instead of 1 and page size
// 12 instead of 4, so a default cannot pass for a restored value.
TEST_F(MainForm, SettingsWrittenAtExitAreReadAtTheNextStart) {
    {
        auto form = Start();
        Find<QRadioButton>(*form, "cb_pdfInSperateDoc")->click();
        Find<QComboBox>(*form, "cbb_preName")->setCurrentIndex(1);
        Find<QComboBox>(*form, "cbb_compression")->setCurrentIndex(2);
        Find<QComboBox>(*form, "cbb_pdfPageSize")->setCurrentIndex(12);
        Find<QLineEdit>(*form, "edt_title")->setText(QStringLiteral("My title"));
        Find<QLineEdit>(*form, "edt_creator")->setText(QStringLiteral("Me"));
        // The semicolon and the equals sign both have a meaning in INI files. The text must come
        // back whole rather than being cut at either of them.
        Find<QLineEdit>(*form, "edt_keyWords")->setText(QStringLiteral("a; b = c"));
        // The option starts out on, so one trigger turns it off.
        Find<QAction>(*form, "mni_Alwaysshowdialogwhenconvertioniscompleted")->trigger();
        auto* history = Find<QComboBox>(*form, "Edit_Dir");
        history->addItem(QStringLiteral("/tmp/one"));
        history->addItem(QStringLiteral("/tmp/two"));
    }
    EXPECT_TRUE(messages.shown.empty());
    auto form = Start();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(Checked(*form, "cb_pdfInOne"));
    EXPECT_TRUE(Checked(*form, "cb_pdfInSperateDoc"));
    EXPECT_EQ(Index(*form, "cbb_preName"), 1);
    EXPECT_EQ(Find<QComboBox>(*form, "cbb_sufName")->currentText(), QStringLiteral("Counter"));
    EXPECT_TRUE(Find<QLineEdit>(*form, "edt_name")->isVisibleTo(form.get()));
    // The sample name joins the name field, an underscore, the counter and the extension:
    // "Untitled" + "_001" + ".pdf".
    EXPECT_EQ(Text(*form, "lbl_name"), QStringLiteral("Untitled_001.pdf"));
    EXPECT_EQ(Index(*form, "cbb_compression"), 2);
    EXPECT_EQ(Index(*form, "cbb_pdfPageSize"), 12);
    EXPECT_EQ(Text(*form, "edt_title"), QStringLiteral("My title"));
    EXPECT_EQ(Text(*form, "edt_creator"), QStringLiteral("Me"));
    EXPECT_EQ(Text(*form, "edt_keyWords"), QStringLiteral("a; b = c"));
    EXPECT_FALSE(form->AlwaysShow());
    EXPECT_FALSE(Checked(*form, "mni_Alwaysshowdialogwhenconvertioniscompleted"));
    auto* history = Find<QComboBox>(*form, "Edit_Dir");
    // An ASSERT rather than an EXPECT, because the item lookups that follow make sense only with
    // two entries.
    ASSERT_EQ(history->count(), 2);
    EXPECT_EQ(history->itemText(0), QStringLiteral("/tmp/one"));
    EXPECT_EQ(history->itemText(1), QStringLiteral("/tmp/two"));
    // The box shows the remembered destination, not the newest history entry.
    EXPECT_EQ(history->currentText(), Pictures());
}

// Starts from a handwritten file and checks that saving updates it in place: the comment, unknown
// sections, unknown keys and the order of sections must all remain.
TEST_F(MainForm, UnknownAndOldKeysSurviveASave) {
    const QString otherDir = testsupport::HomeDir() + QStringLiteral("/elsewhere");
    // The folder has to exist, because a remembered folder that is gone is replaced by the
    // default, as the [SelFolderDir] entry below shows.
    QDir().mkpath(otherDir);
    // The numbered history has an empty Folder1 and a gap before Folder9. Two entries are loaded,
    // /tmp/a and /tmp/b. Saving writes them as Folder0 and Folder1, so Folder1 becomes /tmp/b,
    // while the old Folder2 and Folder9 lines stay as they were.
    WriteFile(ConfigFile(), "; written by hand\n"
                            "[Folder]\n"
                            "Folder0=/tmp/a\n"
                            "Folder1=\n"
                            "Folder2=/tmp/b\n"
                            "Folder9=/tmp/nine\n"
                            "[Extra]\n"
                            "Color=blue\n"
                            "[DesFolderDir]\n"
                            "InitDir=" +
                                otherDir.toUtf8() +
                                "\n"
                                "[SelFolderDir]\n"
                                "InitDir=/no/such/folder\n"
                                "[Settings]\n"
                                "Future=42\n");
    {
        auto form = Start();
        EXPECT_EQ(form->DesFolder(), otherDir);
        EXPECT_EQ(form->SelFolder(), Pictures()); // a folder that is gone keeps the default
        auto* history = Find<QComboBox>(*form, "Edit_Dir");
        ASSERT_EQ(history->count(), 2);
        EXPECT_EQ(history->currentText(), otherDir);
    }
    const QString ini = QString::fromUtf8(ReadFile(ConfigFile()));
    for (const char* line : {"; written by hand", "Color=blue", "Future=42", "Folder0=/tmp/a",
                             "Folder1=/tmp/b", "Folder2=/tmp/b", "Folder9=/tmp/nine"})
        EXPECT_TRUE(ini.contains(QLatin1String(line))) << line;
    EXPECT_TRUE(ini.contains(QStringLiteral("InitDir=") + Pictures()));
    // Sections keep the order they had in the handwritten file.
    EXPECT_LT(ini.indexOf(QStringLiteral("[Folder]")), ini.indexOf(QStringLiteral("[Extra]")));
}

// Each case pairs the text of a settings file with a check of the window it produces. Values that
// cannot be used must be settled quietly, without a message.
TEST_F(MainForm, OddValuesInTheSettingsFileNeverBreakStartUp) {
    const struct {
        const char* ini;
        std::function<void(const TmainForm&)> check;
    } cases[] = {
        {"[Sort]\nSortMode=7\nSortType=2\n",
         [](const TmainForm& f) {
             // Mode 7 falls back to sorting by name, while type 2 is accepted as descending. The
             // two keys are judged separately, so one bad value does not reset the other.
             EXPECT_EQ(f.SortMode(), smByName);
             EXPECT_TRUE(Checked(f, "pmi_Sortbyname"));
             EXPECT_TRUE(Checked(f, "mni_sortbyDescending"));
             EXPECT_TRUE(Checked(f, "mni_Descending"));
             EXPECT_FALSE(Checked(f, "mni_Ascending"));
         }},
        {"[Sort]\nSortMode=3\nSortType=x\n",
         [](const TmainForm& f) {
             // Mode 3 is sorting by size. The type "x" is not a number and falls back to
             // ascending.
             EXPECT_EQ(f.SortMode(), smBySize);
             EXPECT_EQ(f.SortType(), stAscend);
             EXPECT_TRUE(Checked(f, "mni_sortbysize"));
             EXPECT_TRUE(Checked(f, "mni_Size"));
         }},
        {"[Settings]\nPageSizeIdx=14\nCompression=-1\nPreNameIdx=abc\n",
         [](const TmainForm& f) {
             // Indexes 14 and -1 both end as -1, which is a combo box with nothing selected. Text
             // that is not a number, such as "abc", gives index 0 instead.
             EXPECT_EQ(Index(f, "cbb_pdfPageSize"), -1);
             EXPECT_EQ(Index(f, "cbb_compression"), -1);
             EXPECT_EQ(Index(f, "cbb_preName"), 0);
         }},
        {"[Settings]\nInOneDoc=1\nInSperate=1\n",
         [](const TmainForm& f) {
             // The two choices exclude each other, so when both are 1 the separate-files choice
             // wins.
             EXPECT_FALSE(Checked(f, "cb_pdfInOne"));
             EXPECT_TRUE(Checked(f, "cb_pdfInSperateDoc"));
         }},
        {"[Settings]\nInOneDoc=0\nInSperate=0\n",
         [](const TmainForm& f) {
             // Two zeros are taken literally and leave neither choice checked; the multipage
             // default applies when the keys are absent, not when they are 0.
             EXPECT_FALSE(Checked(f, "cb_pdfInOne"));
             EXPECT_FALSE(Checked(f, "cb_pdfInSperateDoc"));
         }},
        {"[Recursive]\nvalue=5\n[Always show when conversion completed]\nvalue=0\n",
         [](const TmainForm& f) {
             // The value 5 counts as on, just as 1 does.
             EXPECT_TRUE(f.Recursive());
             EXPECT_FALSE(f.AlwaysShow());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        // Must come before the write below, since it replaces the home that the settings file
        // lives in and removes what the previous case saved at exit.
        testsupport::UseFreshHome();
        WriteFile(ConfigFile(), c.ini);
        messages.shown.clear();
        auto form = Start();
        EXPECT_TRUE(messages.shown.empty());
        c.check(*form);
    }
}

TEST_F(MainForm, SettingsThatCannotBeKept) {
    // No settings folder can be made: the window's own defaults (separate
    // files, not the settings file's multipage default), and nothing is said.
    const QString blocker = testsupport::HomeDir() + QStringLiteral("/blocker");
    WriteFile(blocker, "a file, not a folder");
    // A folder cannot be created beneath a regular file, so every attempt to make the settings
    // folder fails. This has to follow UseFreshHome and precede Start.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker));
    {
        auto form = Start();
        EXPECT_TRUE(Checked(*form, "cb_pdfInSperateDoc"));
        EXPECT_EQ(Text(*form, "edt_creator"), kAppName);
    }
    EXPECT_TRUE(messages.shown.empty()) << messages.Texts().join('|').toStdString();

    // The folder exists but the file cannot be written: the user is told at
    // exit rather than losing the settings silently.
    testsupport::UseFreshHome();
    // Creates a folder at the very path of the settings file. Opening it for writing then fails
    // whatever rights the user running the test has.
    QDir().mkpath(ConfigFile());
    { auto form = Start(); }
    // The list was still empty after the first half, so this one message comes from the second
    // window.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Can't save settings.\n\rCheck file \"") +
                                          ConfigFile() + QStringLiteral("\" can be written."));
}

// Covers a named skin that exists and one that does not. The first is used and saved again; the
// second is reported once and replaced by the default skin.
TEST_F(MainForm, SkinNamedInTheSettingsFile) {
    WriteFile(folder.Path() + QStringLiteral("skin/Plain.INI"), "QMainWindow { color: #111; }");
    // The leading backslash and the Windows separators must resolve to skin/Plain.INI inside the
    // program folder. The letter case is kept, and the file is saved again with forward slashes
    // and no leading one.
    WriteFile(ConfigFile(), "[Skin]\nSkinName=\\skin\\Plain.INI\n");
    {
        auto form = Start();
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_EQ(form->SkinName(), folder.Path() + QStringLiteral("skin/Plain.INI"));
        // The text of this skin file is used as the style sheet unchanged.
        EXPECT_EQ(form->styleSheet(), QStringLiteral("QMainWindow { color: #111; }"));
        // The engine keeps the start-up skin.
        EXPECT_EQ(form->Engine()->SkinName(), folder.SkinFile());
    }
    EXPECT_TRUE(ReadFile(ConfigFile()).contains("SkinName=skin/Plain.INI"));

    testsupport::UseFreshHome();
    WriteFile(ConfigFile(), "[Skin]\nSkinName=skin\\Gone.skn\n");
    auto form = Start();
    EXPECT_EQ(messages.Texts(),
              QStringList{QStringLiteral("Can't Load skin.\n\rCheck file \"") + folder.Path() +
                          QStringLiteral("skin/Gone.skn\" exists.")});
    // Unlike the case where the whole skin folder is missing, the default skin is there to fall
    // back on, so the window ends up styled and bears the default's name.
    EXPECT_EQ(form->SkinName(), folder.SkinFile());
    EXPECT_FALSE(form->styleSheet().isEmpty());
}

// A skin named relative to the program folder but lying outside it is saved
// with its full path and found again at the next start.
TEST_F(MainForm, SkinOutsideTheProgramFolderKeepsItsPath) {
    QTemporaryDir outside;
    const QString skin = outside.path() + QStringLiteral("/Blue.ini");
    WriteFile(skin, "QMainWindow { color: #123; }");
    const QString relative = QDir(folder.Path()).relativeFilePath(skin);
    // The test means something only if the relative path really climbs out of the program folder,
    // so it stops here otherwise.
    ASSERT_TRUE(relative.startsWith(QStringLiteral("../")));
    WriteFile(ConfigFile(), "[Skin]\nSkinName=" + relative.toUtf8() + "\n");
    // The first run reads the relative path and saves the full one; the second run, in the same
    // home, reads that full path. Both must arrive at the same skin without a message.
    for (int run = 0; run < 2; ++run) {
        auto form = Start();
        EXPECT_TRUE(messages.shown.empty()) << run << messages.Texts().join('|').toStdString();
        EXPECT_EQ(form->SkinName(), skin) << run;
        EXPECT_EQ(form->styleSheet(), QStringLiteral("QMainWindow { color: #123; }")) << run;
    }
    EXPECT_TRUE(ReadFile(ConfigFile()).contains(("SkinName=" + skin).toUtf8()));
}

// Three triggers take the option from on to off, on and off again. It ends on the value that
// differs from the default, so the saved 0 must come from the toggling.
TEST_F(MainForm, AlwaysShowOptionTogglesAndIsSaved) {
    {
        auto form = Start();
        QAction* option = Find<QAction>(*form, "mni_Alwaysshowdialogwhenconvertioniscompleted");
        option->trigger();
        EXPECT_FALSE(form->AlwaysShow());
        EXPECT_FALSE(option->isChecked());
        option->trigger();
        EXPECT_TRUE(form->AlwaysShow());
        option->trigger();
    }
    // Header and key are matched together because "value" is also the key of the [Recursive]
    // section.
    EXPECT_TRUE(ReadFile(ConfigFile()).contains("[Always show when conversion completed]\nvalue=0"))
        << ReadFile(ConfigFile()).toStdString();
}

// Turning photos upright by their orientation tag is on by default, switched
// in the Options menu, kept in the settings file and read at the next start.
TEST_F(MainForm, AutoOrientOptionTogglesAndIsSaved) {
    {
        auto form = Start();
        QAction* option = Find<QAction>(*form, "mni_AutoOrient");
        EXPECT_TRUE(option->isChecked());
        // The menu entry and the setting in the imaging code are separate states, so both are
        // checked after each change.
        EXPECT_TRUE(imaging::AutoOrient());
        option->trigger();
        EXPECT_FALSE(option->isChecked());
        EXPECT_FALSE(imaging::AutoOrient());
    }
    EXPECT_TRUE(ReadFile(ConfigFile()).contains("AutoOrient=0"));
    {
        // The imaging setting is global and outlives the window, so it is still off from the block
        // above. Turning it on by hand first means that only the settings file can make it false
        // again.
        imaging::SetAutoOrient(true);
        auto form = Start();
        EXPECT_FALSE(Find<QAction>(*form, "mni_AutoOrient")->isChecked());
        EXPECT_FALSE(imaging::AutoOrient());
        // Besides checking that a 1 is saved, this leaves the global setting on for the tests that
        // run later in the same process.
        Find<QAction>(*form, "mni_AutoOrient")->trigger();
        EXPECT_TRUE(imaging::AutoOrient());
    }
    EXPECT_TRUE(ReadFile(ConfigFile()).contains("AutoOrient=1"));
}

TEST_F(MainForm, AboutBoxShowsTheProductData) {
    auto form = Start();
    QString title, version, home, support;
    // The about box is modal, so trigger() returns only once it has closed. The handler therefore
    // has to be registered first, and it copies the texts out while the dialog is open.
    testsupport::OnNextModal([&](QWidget* modal) {
        title = modal->windowTitle();
        version = modal->findChild<QLabel*>(QStringLiteral("lbl_version"))->text();
        home = modal->findChild<QLabel*>(QStringLiteral("lbl_homepageURL"))->text();
        // findChild matches object names exactly, so this spelling has to agree with the one in
        // the dialog. A name that is not found gives a null pointer, which the call to text()
        // would dereference.
        support = modal->findChild<QLabel*>(QStringLiteral("lbl_supprotURL"))->text();
        EXPECT_EQ(modal->styleSheet(), form->styleSheet());
        SaveScreenshot(*modal, QStringLiteral("about.png"));
        modal->close();
    });
    Find<QAction>(*form, "mi_about")->trigger();
    EXPECT_EQ(title, QStringLiteral("About Test Converter"));
    EXPECT_EQ(version, QStringLiteral("Version 2.1 (Build 77)"));
    EXPECT_EQ(home, QStringLiteral("https://home.example.com/"));
    EXPECT_EQ(support, QStringLiteral("https://support.example.com/"));
}

TEST_F(MainForm, HelpAndHomePageOpenTheirOwnAddresses) {
    // Has to be alive before the links are triggered, so that the addresses are recorded here.
    UrlCatcher catcher;
    auto form = Start();
    Find<QAction>(*form, "mi_help")->trigger();
    Find<QAction>(*form, "mi_homePage")->trigger();
    // An action that is not a link must neither open an address nor produce a message, so the list
    // below holds just the two real ones.
    form->OpenURLClick(Find<QAction>(*form, "mi_about")); // not a link entry
    EXPECT_EQ(catcher.opened, (QList<QUrl>{QUrl(QStringLiteral("https://help.example.com/")),
                                           QUrl(QStringLiteral("https://home.example.com/"))}));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainForm, AnAddressTheDesktopCannotOpenIsReported) {
    // The replaced program data has a name but no addresses. The help address is then empty, and
    // the message ends right after the colon.
    WriteFile(folder.Data(QStringLiteral("const.dat")), "AppName=Test Converter\n");
    auto form = Start();
    Find<QAction>(*form, "mi_help")->trigger();
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Can't open URL:")});
}

// With no browser and no file manager to hand an address to, both the help
// link and the destination folder say why nothing opened.
TEST_F(MainForm, WithoutALauncherTheLinkAndTheFolderSayWhy) {
    QTemporaryDir emptyPath;
    const QByteArray path = qgetenv("PATH");
    const QByteArray browser = qgetenv("BROWSER");
    // With PATH leading to an empty folder, no launcher program can be found by name. BROWSER is
    // removed as well because it could name one directly.
    qputenv("PATH", emptyPath.path().toLocal8Bit());
    qunsetenv("BROWSER");
    auto form = Start();
    Find<QAction>(*form, "mi_help")->trigger();
    QTemporaryDir destination;
    // Sets the destination by typing into the box, without adding an entry to the history list.
    Find<QComboBox>(*form, "Edit_Dir")->setEditText(destination.path());
    form->OpenDesFolderClick();
    // Both variables are put back before the checks. PATH is restored in any case, BROWSER only if
    // it existed, since a null value means it was not set.
    qputenv("PATH", path);
    if (!browser.isNull())
        qputenv("BROWSER", browser);
    EXPECT_EQ(messages.Texts(),
              (QStringList{QStringLiteral("Can't open URL:https://help.example.com/"),
                           QStringLiteral("Can't open URL:") +
                               QDir::toNativeSeparators(destination.path())}));
    for (const auto& shown : messages.shown)
        EXPECT_EQ(shown.kind, ports::MsgKind::Error);
}

// The Add dialog opens in the folder pictures were last added from (kept
// between runs), else in the pictures folder.
TEST_F(MainForm, AddDialogOpensWherePicturesWereLastAddedFrom) {
    QTemporaryDir earlier, other;
    const QString picture = other.path() + QStringLiteral("/a.jpg");
    // A real picture is needed, because the first dialog is accepted and the list must then count
    // one image.
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(picture));
    // Carriage returns and a trailing slash are used on purpose: both have to be coped with, and
    // the dialog's folder is compared without the slash.
    WriteFile(ConfigFile(), "[OpenImageDir]\r\nInitDir=" + earlier.path().toLocal8Bit() + "/\r\n");
    auto form = Start();
    QStringList opened;
    testsupport::OnNextModal([&](QWidget* modal) {
        auto* dlg = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dlg, nullptr);
        opened << dlg->directory().absolutePath();
        // The picture lies in a different folder from the one the dialog opened in, so accepting
        // it must move the remembered folder from earlier to other.
        dlg->selectFile(picture);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dlg, "accept");
    });
    form->AddImageSelectedClick();
    EXPECT_EQ(Text(*form, "lbl_imagecount"), QStringLiteral("1 image"));
    testsupport::OnNextModal([&](QWidget* modal) {
        opened << qobject_cast<QFileDialog*>(modal)->directory().absolutePath();
        // Cancelling must leave the remembered folder alone; the file written at exit still has to
        // name the folder of the accepted picture.
        qobject_cast<QDialog*>(modal)->reject();
    });
    form->AddImageSelectedClick();
    EXPECT_EQ(opened, (QStringList{earlier.path(), other.path()}));
    form.reset();
    EXPECT_TRUE(ReadFile(ConfigFile()).contains("InitDir=" + other.path().toLocal8Bit() + "/"));

    // The folder is gone by the next run: the pictures folder.
    other.remove();
    form = Start();
    EXPECT_EQ(form->OpenImageFolder(), Pictures());
    testsupport::OnNextModal([&](QWidget* modal) {
        // absolutePath() gives no trailing slash while Pictures() ends in one, so it is added for
        // the comparison.
        opened << qobject_cast<QFileDialog*>(modal)->directory().absolutePath() + "/";
        qobject_cast<QDialog*>(modal)->reject();
    });
    form->AddImageSelectedClick();
    EXPECT_EQ(opened.last(), Pictures());
}

// Checks that disabling reaches the menu bar, the three panels and the convert button, and that
// enabling brings them back. The window is shown at the start because otherwise the last check,
// that Exit hides it, would hold without any action.
TEST_F(MainForm, ExitClosesAndLongOperationsDisableTheWindow) {
    auto form = Start();
    form->show();
    form->SetWindowEnabled(false);
    EXPECT_FALSE(form->menuBar()->isEnabled());
    for (const char* panel : {"panel_settings", "panel_imageList", "panel_convert"})
        EXPECT_FALSE(Find<QGroupBox>(*form, panel)->isEnabled()) << panel;
    EXPECT_FALSE(Find<QWidget>(*form, "img_convert")->isEnabled());
    form->SetWindowEnabled(true);
    EXPECT_TRUE(form->menuBar()->isEnabled());
    EXPECT_TRUE(Find<QWidget>(*form, "img_convert")->isEnabled());
    // Exit closes the window but does not delete it; the object still belongs to form, so asking
    // for its visibility afterwards is valid.
    Find<QAction>(*form, "mni_Exit")->trigger();
    EXPECT_FALSE(form->isVisible());
}

// Uses the window's engine interface directly, without running a conversion, to see how engine
// messages and the progress dialog are put on screen.
TEST_F(MainForm, EngineBoxesAndProgressDialogBelongToTheWindow) {
    auto form = Start();
    TMainEngineUi ui(form.get());
    ApplySkinFile(ui.Skin(), folder.SkinFile());
    // The engine passes a message id and an argument instead of finished text. OpenFailed with "w"
    // becomes "Can not open file:w", and the answer to a box with just an OK button is mrOk.
    EXPECT_EQ(ui.MessageBox({ports::MsgId::OpenFailed, ports::MsgKind::Warning, ports::mbOK,
                             QStringLiteral("w")},
                            QString()),
              ports::mrOk);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Can not open file:w")});
    EXPECT_EQ(messages.shown[0].owner, form.get());
    EXPECT_EQ(messages.shown[0].styleSheet, form->styleSheet());
    auto progress = ui.CreateProgressDialog();
    ASSERT_NE(progress, nullptr);
    progress->InitDialog(2, QStringLiteral("Converting..."), folder.SkinFile());
    progress->Show();
    // The engine sees the dialog through an interface. The cast reaches the actual widget so that
    // its visibility and parent can be checked.
    auto* dlg = dynamic_cast<TprocessDlg*>(progress.get());
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    // The dialog is a top-level window without a Qt parent, so no parent will delete it; its
    // lifetime is that of the progress pointer.
    EXPECT_EQ(dlg->parentWidget(), nullptr);
    progress->ProgressBarStep(1);
    SaveScreenshot(*dlg, QStringLiteral("progress.png"));
}

namespace {

// Visible controls of each panel lie inside it, do not overlap, and show
// their whole text.
void ExpectTidyLayout(const TmainForm& form) {
    // The window must be shown and its layout settled before this is called: hidden controls are
    // skipped, so on a hidden window the checks on the controls would pass without looking at one.
    for (const char* name : {"panel_settings", "panel_imageList", "panel_convert"}) {
        auto* panel = Find<QGroupBox>(form, name);
        EXPECT_TRUE(form.centralWidget()->rect().contains(panel->geometry())) << name;
        QList<QWidget*> children;
        // Only direct children are taken, because geometry() is relative to the parent. Their
        // rectangles can then be compared with each other and with the panel's own rect().
        for (QWidget* w : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->isVisible())
                children << w;
        }
        for (int i = 0; i < children.size(); ++i) {
            const QWidget* a = children[i];
            const std::string an = a->objectName().toStdString();
            EXPECT_TRUE(panel->rect().contains(a->geometry())) << an;
            // Labels that show a picture are left out, as the check is about text being cut off. A
            // text label needs at least the width of its size hint.
            if (auto* label = qobject_cast<const QLabel*>(a); label && label->pixmap().isNull()) {
                EXPECT_GE(label->width(), label->sizeHint().width()) << an;
            }
            if (auto* button = qobject_cast<const QAbstractButton*>(a)) {
                EXPECT_GE(button->width(), button->minimumSizeHint().width()) << an;
            }
            // Starting at i + 1 compares each pair once and never a control with itself. Controls
            // that merely touch are allowed: one covering x from 0 to 9 does not intersect a
            // neighbour starting at 10.
            for (int j = i + 1; j < children.size(); ++j)
                EXPECT_FALSE(a->geometry().intersects(children[j]->geometry()))
                    << an << " overlaps " << children[j]->objectName().toStdString();
        }
    }
}

} // namespace

// Runs the layout checks for two window sizes and three naming states, six combinations in all,
// and saves a screenshot of each.
TEST_F(MainForm, LayoutFitsAtDesignedAndMinimumSizeInEveryNamingState) {
    auto form = Start();
    form->show();
    const struct {
        QSize size;
        const char* file;
    } sizes[] = {{QSize(839, 628), "main-839x628"}, {QSize(800, 625), "main-minimum"}};
    for (const auto& s : sizes) {
        form->resize(s.size);
        // State 0 is one document for all images. States 1 and 2 are separate documents with the
        // first and second entry of the name list, which changes the controls on show.
        for (int state = 0; state < 3; ++state) {
            SCOPED_TRACE(std::string(s.file) + " state " + std::to_string(state));
            if (state == 0)
                Find<QRadioButton>(*form, "cb_pdfInOne")->click();
            else
                Find<QRadioButton>(*form, "cb_pdfInSperateDoc")->click();
            // Set in state 0 as well, since the second round of sizes would otherwise begin with
            // the index left over from state 2.
            Find<QComboBox>(*form, "cbb_preName")->setCurrentIndex(state == 2 ? 1 : 0);
            // Lets pending resize and layout events run, so that the geometry measured below
            // belongs to the new state.
            QApplication::processEvents();
            // The window must keep the size it was given. If the controls of a state needed more
            // room, a larger minimum could push the window beyond it.
            EXPECT_EQ(form->size(), s.size);
            ExpectTidyLayout(*form);
            // The size's base name and the state number form the file name, such as
            // main-minimum-2.png, so no screenshot overwrites another.
            SaveScreenshot(*form, QString::fromLatin1(s.file) + QStringLiteral("-") +
                                      QString::number(state) + QStringLiteral(".png"));
        }
    }
}
