// The convert command of the main window, end to end on the offscreen
// platform: pictures made here, added through the engine, converted by the
// window, and the PDFs read back with qpdf and poppler.

#include "MainFormFixture.h"
#include "ModalScript.h"

#include "app/UnitMainForm.h"
#include "dialogs/UnitSelectFolderDlg.h"
#include "engine/UnitTImageManager.h"
#include "engine/WrittenSize.h"
#include "support/Fixtures.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <stdexcept>

using namespace mainform;
using testsupport::MessageRecorder;

// Takes the engine away, as a start-up that failed to make one would leave it.
class ConvertTestAccess {
public:
    // Leaves the form's engine pointer empty for the rest of that form's life, so a test calls
    // this after the last conversion it needs.
    static void DropEngine(TmainForm& form) { form.ImageManager.reset(); }
};

namespace {

// The summary without the size written appended to it (checked on its own
// where the files written are known).
QString Counted(const QString& summary) {
    // Matches at the end of the text alone: "3/3 image(s) are converted. 12.3 KB written" loses "
    // 12.3 KB written". At most one decimal digit is accepted, so a size in another format stays
    // and makes the comparison fail. A summary without a size comes back unchanged, so a test that
    // cares whether a size is there compares the raw text instead.
    static const QRegularExpression size(
        QStringLiteral(" \\d+(\\.\\d)? (bytes|KB|MB|GB|TB) written$"));
    return QString(summary).remove(size);
}

// Stands in for the desktop's file manager: while one lives, QDesktopServices hands "file" URLs to
// Open, which notes the local path. The handler is registered for the whole process, so it is
// taken away again in the destructor, before the object it points to is gone. Being a QObject
// declared in a .cpp file, the class needs the test_convert.moc include further down.
class FolderCatcher : public QObject {
    Q_OBJECT
public:
    // The slot is named by a string and looked up at run time, so the compiler does not notice if
    // Open is renamed or takes something other than a QUrl.
    FolderCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~FolderCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList opened;
public slots:
    void Open(const QUrl& url) { opened << url.toLocalFile(); }
};

// Gives each test a window of its own with a fresh home, a recorder for message boxes and two
// temporary folders: src for the pictures and out for the PDFs. The helpers set the controls as a
// user would, and Run starts the command. Tests then read the labels, the recorded messages and
// the files on disk.
class Convert : public ::testing::Test {
protected:
    void SetUp() override {
        // The home folder is replaced before the window is built, so whatever the window looks up
        // there while starting is already the fresh one.
        testsupport::UseFreshHome();
        form = std::make_unique<TmainForm>(folder.Path());
        // Messages recorded while the window was being built are dropped, so a test counts those
        // of its own actions.
        messages.shown.clear();
    }

    QString Src(const QString& name) const { return src.path() + QLatin1Char('/') + name; }
    // Without a name the result ends in a slash, so comparisons with the destination folder itself
    // use out.path() instead.
    QString Out(const QString& name = QString()) const {
        return out.path() + QLatin1Char('/') + name;
    }

    // Pictures written here and added through the engine, in this order.
    void AddPictures(const QStringList& names) {
        // The extension picks the picture: .jpg is 60 x 40 (landscape), .png is 30 x 50 (portrait)
        // and anything else a TIFF of two pages. A bare ".png" is a valid name here too.
        QStringList paths;
        for (const QString& name : names) {
            const QString path = Src(name);
            if (name.endsWith(QLatin1String(".jpg")))
                EXPECT_TRUE(fixtures::MakeJpeg(path, 60, 40));
            else if (name.endsWith(QLatin1String(".png")))
                EXPECT_TRUE(fixtures::MakePng(path, 30, 50));
            else
                EXPECT_TRUE(fixtures::MakeTiff(path, 2));
            paths << path;
        }
        // The label checked next shows that the window took each file, and that a two-page TIFF
        // counts as one image. A failed ASSERT there ends this helper, not the test that called
        // it.
        form->DropFilesHandler(paths);
        ASSERT_EQ(Text(*form, "lbl_imagecount"),
                  names.size() == 1 ? QStringLiteral("1 image")
                                    : QString::number(names.size()) + QStringLiteral(" images"));
    }

    // The order matters: switching to separate files rebuilds the suffix list and resets the name
    // to "Untitled", and the prefix decides which suffixes are offered. So the mode comes first,
    // then prefix, suffix and name. A null name leaves the box as it is, while an empty but
    // non-null one clears it.
    void SeparateFiles(int prefix, int suffix, const QString& name = QString()) {
        Find<QRadioButton>(*form, "cb_pdfInSperateDoc")->click();
        Find<QComboBox>(*form, "cbb_preName")->setCurrentIndex(prefix);
        Find<QComboBox>(*form, "cbb_sufName")->setCurrentIndex(suffix);
        if (!name.isNull())
            Find<QLineEdit>(*form, "edt_name")->setText(name);
    }
    void OneDocument(const QString& name) {
        Find<QRadioButton>(*form, "cb_pdfInOne")->click();
        Find<QLineEdit>(*form, "edt_name")->setText(name);
    }
    // Changes the text of the box as typing does and adds no entry to its list, which is why
    // History can be compared before and after a run.
    void Destination(const QString& text) { Find<QComboBox>(*form, "Edit_Dir")->setEditText(text); }
    // Reads the drop-down entries from top to bottom, newest first. The text being edited is not
    // part of the result unless it is also an entry.
    QStringList History() const {
        QStringList items;
        auto* box = Find<QComboBox>(*form, "Edit_Dir");
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }
    // Dialogs opened by the command run their own event loop inside this call, and the timer of a
    // ModalScript ticks there. The script and its steps must therefore be in place before Run, and
    // the results can be read as soon as it returns.
    void Run() { form->ConvertClick(); }

    // Members are destroyed in reverse order, so the window goes before the recorder and the
    // program folder that it was built with. Keep form declared after those two.
    ProgramFolder folder;
    MessageRecorder messages;
    std::unique_ptr<TmainForm> form;
    QTemporaryDir src;
    QTemporaryDir out;
};

} // namespace

// Follows three pictures into one document and checks page count, page size, stream filters and
// info fields. The pages add up as 1 for the JPEG, 2 for the TIFF and 1 for the PNG.
TEST_F(Convert, OneMultipageDocumentWithEveryPdfSetting) {
    AddPictures({"a.jpg", "b.tif", "c.png"});
    OneDocument(QStringLiteral("album"));
    Destination(out.path());
    Find<QComboBox>(*form, "cbb_pdfPageSize")->setCurrentIndex(5); // A5
    Find<QComboBox>(*form, "cbb_compression")->setCurrentIndex(2); // LZW
    // Each row ties an edit box to the PDF info key its text must end up under. The table is
    // walked twice: once to fill the boxes, once to read the file back.
    const struct {
        const char* edit;
        const char* field;
        const char* value;
    } props[] = {{"edt_title", "Title", "Summer"},       {"edt_subject", "Subject", "Trip"},
                 {"edt_author", "Author", "Ann"},        {"edt_creator", "Creator", "Scanner"},
                 {"edt_producer", "Producer", "Lumora"}, {"edt_keyWords", "Keywords", "sea; sun"}};
    for (const auto& p : props)
        Find<QLineEdit>(*form, p.edit)->setText(QLatin1String(p.value));

    FolderCatcher catcher;
    ModalScript script;
    QString info;
    // The label is read inside the step, because the dialog is reachable through dlg just while it
    // is being answered. info is captured by reference and is compared after Run.
    script.Then([&](QWidget* dlg) {
        info = Text(*dlg, "lbl_info");
        ModalScript::ClickIn(dlg, "btn_yes");
    });
    Run();
    // Zero pending steps proves that the dialog did open. Without this check, a missing dialog
    // would show up merely as an empty info text.
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_TRUE(messages.shown.empty()) << messages.Texts().join('|').toStdString();
    const QString pdf = Out(QStringLiteral("album.pdf"));
    // Pictures, not documents: the two-page TIFF is one picture.
    EXPECT_EQ(info, QStringLiteral("3/3 image(s) are converted.") +
                        engine::WrittenSizeText(QFileInfo(pdf).size()));
    EXPECT_EQ(catcher.opened, QStringList{out.path()});

    EXPECT_EQ(fixtures::FilesIn(out.path()), QStringList{QStringLiteral("album.pdf")});
    EXPECT_EQ(fixtures::PdfPageCount(pdf), 4); // the TIFF gives two pages
    EXPECT_EQ(fixtures::PdfPageSize(pdf), QStringLiteral("421 x 595"));
    // With LZW chosen, the JPEG source must be unpacked and packed again, so no stream may still
    // carry JPEG data.
    for (const QString& filter : fixtures::PdfStreamFilters(pdf))
        EXPECT_NE(filter, QStringLiteral("/DCTDecode"));
    EXPECT_TRUE(fixtures::PdfStreamFilters(pdf).contains(QStringLiteral("/LZWDecode")));
    for (const auto& p : props)
        EXPECT_EQ(fixtures::PdfInfoField(pdf, QLatin1String(p.field)), QLatin1String(p.value))
            << p.field;
    EXPECT_EQ(form->DesFolder(), out.path());
    EXPECT_EQ(History(), QStringList{out.path()});
    EXPECT_TRUE(form->centralWidget()->isEnabled());
}

// Runs twice on the same window and script: first with a typed name and counter into one folder,
// then with the pictures' own names plus the year, each next to its source.
TEST_F(Convert, SeparateFilesNamedByTheRule) {
    AddPictures({"a.jpg", "b.png", "c.tif"});
    SeparateFiles(1, 0, QStringLiteral("Trip"));
    Destination(out.path());
    Find<QComboBox>(*form, "cbb_pdfPageSize")->setCurrentIndex(8); // letter
    Find<QComboBox>(*form, "cbb_compression")->setCurrentIndex(1); // DCT
    Find<QLineEdit>(*form, "edt_title")->setText(QStringLiteral("Trip pages"));
    ModalScript script;
    QString info;
    script.Then([&](QWidget* dlg) {
        info = Text(*dlg, "lbl_info");
        ModalScript::ClickIn(dlg, "btn_no");
    });
    Run();
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_TRUE(messages.shown.empty()) << messages.Texts().join('|').toStdString();
    EXPECT_EQ(Counted(info), QStringLiteral("3/3 image(s) are converted."));
    // A two-page TIFF gives its second page a numbered file of its own.
    EXPECT_EQ(fixtures::FilesIn(out.path()),
              (QStringList{"Trip_001.pdf", "Trip_002.pdf", "Trip_003(1).pdf", "Trip_003.pdf"}));
    // One page per file shows that the TIFF was split: its first page is in Trip_003.pdf and its
    // second in Trip_003(1).pdf. In the list above, "(" sorts before ".", which puts the extra
    // file first.
    for (const char* name : {"Trip_001.pdf", "Trip_002.pdf", "Trip_003.pdf"}) {
        const QString pdf = Out(QLatin1String(name));
        EXPECT_EQ(fixtures::PdfPageCount(pdf), 1) << name;
        EXPECT_EQ(fixtures::PdfPageSize(pdf), QStringLiteral("612 x 792")) << name;
        EXPECT_TRUE(fixtures::PdfStreamFilters(pdf).contains(QStringLiteral("/DCTDecode"))) << name;
        EXPECT_EQ(fixtures::PdfInfoField(pdf, QStringLiteral("Title")),
                  QStringLiteral("Trip pages"));
    }

    // Each picture's own name, into its own folder.
    SeparateFiles(0, 3);
    // The destination box still holds out.path() but is disabled, as the files now go to the
    // folders of the pictures.
    Find<QCheckBox>(*form, "cb_originalFolder")->click();
    EXPECT_FALSE(Find<QComboBox>(*form, "Edit_Dir")->isEnabled());
    script.Then([&](QWidget* dlg) {
        // The output did not go to the one destination folder, so the dialog offers no Yes button
        // to open it.
        EXPECT_FALSE(Find<QPushButton>(*dlg, "btn_yes")->isVisible());
        ModalScript::ClickIn(dlg, "btn_no");
    });
    FolderCatcher catcher;
    Run();
    EXPECT_EQ(script.Pending(), 0u);
    // Suffix entry 3 is the four-digit year, so a.jpg becomes a_YYYY.pdf with today's year, in src
    // rather than in out.
    const QString year = QDate::currentDate().toString(QStringLiteral("yyyy"));
    for (const char* base : {"a", "b", "c"})
        EXPECT_EQ(fixtures::PdfPageCount(Src(QLatin1String(base) + '_' + year + ".pdf")), 1)
            << base;
    EXPECT_TRUE(catcher.opened.isEmpty());
}

// Walks through the ways the command can stop before converting, then the Open button, then a
// window without an engine. The steps build on each other: the destination and mode left by one
// part are the starting point of the next.
TEST_F(Convert, MessagesOfTheCommand) {
    AddPictures({"a.jpg"});
    OneDocument(QStringLiteral("doc"));
    const QString file = Out(QStringLiteral("plain-file"));
    testsupport::WriteFile(file, "x");
    const QString locked = Out(QStringLiteral("locked"));
    QDir().mkpath(locked);
    // The folder has to exist before it is locked. The guard is a local, so it is destroyed before
    // the fixture removes the out folder that contains the locked one.
    fixtures::ImmutableGuard guard(locked);
    ASSERT_TRUE(guard.ok());

    const int yes = ports::mrYes, no = ports::mrNo, ok = ports::mrOk;
    const unsigned yesOnly = ports::mbYes, yesNo = ports::mbYes | ports::mbNo, okOnly = ports::mbOK;
    const QString deep = Out(QStringLiteral("one/two/three"));
    // answers, texts and buttons are in the order the boxes appear, and buttons[i] belongs to
    // texts[i]. For "cannot be made" the parent is a plain file, so answering Yes leads to a
    // second box, which offers OK alone.
    const struct {
        const char* name;
        QString destination;
        std::vector<int> answers;
        QStringList texts;
        std::vector<unsigned> buttons;
        bool converts;
    } cases[] = {
        {"blanks only",
         QStringLiteral("   "),
         {yes},
         {QStringLiteral("The specified destination folder can't be empty.")},
         {yesOnly},
         false},
        {"not writable",
         locked,
         {ok},
         {QStringLiteral("Access is denied.\r\nWe recommend you change a directory to save "
                         "image(s).")},
         {okOnly},
         false},
        {"missing, No",
         Out(QStringLiteral("new")),
         {no},
         {QStringLiteral("The specified destination folder does not exist.\r\nDo you want to "
                         "create it? ")},
         {yesNo},
         false},
        {"cannot be made",
         file + QStringLiteral("/sub"),
         {yes, ok},
         {QStringLiteral("The specified destination folder does not exist.\r\nDo you want to "
                         "create it? "),
          QStringLiteral("Failed to create specified folder.\r\nWe recommend you change a "
                         "directory to save image(s).")},
         {yesNo, okOnly},
         false},
        {"three levels missing, Yes",
         deep,
         {yes},
         {QStringLiteral("The specified destination folder does not exist.\r\nDo you want to "
                         "create it? ")},
         {yesNo},
         true},
    };
    // The completion dialog is on by default, so one trigger turns it off. There is no ModalScript
    // here to answer it, and a modal dialog left open would keep Run from returning.
    form->findChild<QAction*>(QStringLiteral("mni_Alwaysshowdialogwhenconvertioniscompleted"))
        ->trigger();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        size_t next = 0;
        // Hands out the row's answers one by one. A box beyond those expected gets Cancel instead
        // of a read past the end, and the comparison of the texts below then reports it.
        messages.answer = [&](const TMessageRecord&) {
            return next < c.answers.size() ? c.answers[next++] : int(ports::mrCancel);
        };
        const QStringList historyBefore = History();
        Destination(c.destination);
        Run();
        // Has to be an ASSERT: once the texts match, the number of boxes equals that of the row,
        // which keeps c.buttons[i] in range in the loop below.
        ASSERT_EQ(messages.Texts(), c.texts);
        for (size_t i = 0; i < messages.shown.size(); ++i) {
            EXPECT_EQ(messages.shown[i].kind, ports::MsgKind::Error);
            EXPECT_EQ(messages.shown[i].buttons, c.buttons[i]);
            EXPECT_EQ(messages.shown[i].owner, form.get());
            EXPECT_EQ(messages.shown[i].styleSheet, form->styleSheet());
        }
        EXPECT_EQ(QFileInfo::exists(c.destination + QStringLiteral("/doc.pdf")), c.converts);
        // A destination enters the history with the row that converts. A refused folder or one
        // that could not be created leaves the list untouched.
        EXPECT_EQ(History() != historyBefore, c.converts);
        EXPECT_TRUE(form->centralWidget()->isEnabled());
    }
    // The function refers to next and c, which ended with the loop, so it is removed before
    // another message can call it.
    messages.answer = nullptr;
    EXPECT_FALSE(QFileInfo::exists(Out(QStringLiteral("new"))));

    // "Open" on a folder that is not there.
    messages.shown.clear();
    Destination(Out(QStringLiteral("gone")));
    FolderCatcher catcher;
    Find<QPushButton>(*form, "btn_openDir")->click();
    EXPECT_EQ(messages.Texts(),
              QStringList{QStringLiteral("The destination folder does not exist.")});
    EXPECT_EQ(messages.shown[0].buttons, okOnly);
    EXPECT_TRUE(catcher.opened.isEmpty());
    Destination(out.path());
    Find<QPushButton>(*form, "btn_openDir")->click();
    // A list of exactly one path also confirms that the first click, on the missing folder, opened
    // nothing.
    EXPECT_EQ(catcher.opened, QStringList{out.path()});

    // "Same folder as source" does not excuse an empty destination.
    SeparateFiles(0, 0);
    // Ticked after the switch to separate files, because the box is disabled while one multipage
    // document is chosen.
    Find<QCheckBox>(*form, "cb_originalFolder")->click();
    messages.shown.clear();
    Destination(QString());
    Run();
    EXPECT_EQ(messages.Texts(),
              QStringList{QStringLiteral("The specified destination folder can't be empty.")});

    // Without an engine nothing else is looked at.
    ConvertTestAccess::DropEngine(*form);
    // The destination is still empty from the step before, yet the message that follows is about
    // the engine. That shows the engine is checked ahead of the folder.
    messages.shown.clear();
    Run();
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("ImageManager.dll is invalid.")});
    EXPECT_EQ(messages.shown[0].buttons, okOnly);
}

// Starts with no pictures and goes through the menu entry and the tool button instead of calling
// Run, so both ways into the command are covered.
TEST_F(Convert, EmptyListOffersTheOpenDialogFirst) {
    Destination(out.path());
    OneDocument(QStringLiteral("doc"));
    ModalScript script;
    // Rejecting the dialog ends the command: no message, no file and no history entry.
    script.Then([](QWidget* dlg) { static_cast<QDialog*>(dlg)->reject(); });
    Find<QAction>(*form, "mni_Convert")->trigger();
    EXPECT_EQ(script.shown, QStringList{QStringLiteral("OpenImageEnDialog1")});
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(fixtures::FilesIn(out.path()).isEmpty());
    EXPECT_TRUE(History().isEmpty());

    // Pictures chosen there are converted at once.
    ASSERT_TRUE(fixtures::MakeJpeg(Src(QStringLiteral("a.jpg")), 20, 20));
    script.Then([&](QWidget* dlg) {
        // The cast and the child name below rely on Qt's own file dialog, which is built from
        // widgets and calls its name box "fileNameEdit". A native dialog would have no such child.
        auto* open = static_cast<QFileDialog*>(dlg);
        open->setDirectory(src.path());
        // Typed, as a user would; selectFile leaves a focused name box alone.
        auto* name = open->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("a.jpg"));
        // accept is protected in QFileDialog, so it is called by name through the meta-object. It
        // reads the typed name and closes the dialog as the Open button would.
        QMetaObject::invokeMethod(open, "accept");
    });
    // Queued in advance because the open dialog and the completion dialog both appear within the
    // single click below.
    script.Then([](QWidget* dlg) { ModalScript::ClickIn(dlg, "btn_no"); });
    Find<QToolButton>(*form, "img_convert")->click();
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_EQ(fixtures::FilesIn(out.path()), QStringList{QStringLiteral("doc.pdf")});
}

// The file system's limits hold: a long name is written whole, one past 255
// bytes is refused with a message that says so.
TEST_F(Convert, NameLimitAndUnselectedPageSize) {
    AddPictures({"a.jpg"});
    const QString des = Out(QStringLiteral("dest"));
    QDir().mkpath(des);
    Destination(des);
    // Clears the selection, so the run has no page size to go by. The page must then come out at
    // 842 x 1190 points.
    Find<QComboBox>(*form, "cbb_pdfPageSize")->setCurrentIndex(-1);
    form->findChild<QAction*>(QStringLiteral("mni_Alwaysshowdialogwhenconvertioniscompleted"))
        ->trigger();
    OneDocument(QString(238, QLatin1Char('n')));
    Run();
    EXPECT_TRUE(messages.shown.empty()) << messages.Texts().join('|').toStdString();
    const QStringList files = fixtures::FilesIn(des);
    ASSERT_EQ(files.size(), 1);
    // 238 letters plus ".pdf" make 242 bytes, inside the limit of 255, so the name must arrive
    // uncut.
    EXPECT_EQ(files[0], QString(238, QLatin1Char('n')) + QStringLiteral(".pdf"));
    EXPECT_EQ(fixtures::PdfPageSize(des + QLatin1Char('/') + files[0]),
              QStringLiteral("842 x 1190"));

    // Two-byte letters count twice.
    OneDocument(QString(126, QChar(0x00e9)));
    // The letter takes two bytes in UTF-8, so the name has 126 * 2 + 4 = 256 bytes, one too many,
    // although it is just 130 characters long.
    Run();
    EXPECT_EQ(messages.Texts(),
              QStringList{QStringLiteral("The file name \"") + QString(126, QChar(0x00e9)) +
                          QStringLiteral(".pdf\" is too long: a file name may have at most 255 "
                                         "bytes, this one has 256.")});
    // Still the file of the first run: the refused name left nothing behind, not even a shortened
    // one.
    EXPECT_EQ(fixtures::FilesIn(des).size(), 1);
}

// What was typed is trimmed, "~" is the home folder, and that one text is
// checked, created, written to and remembered; a relative folder is refused.
TEST_F(Convert, DestinationIsTrimmedHomeExpandedAndNeverRelative) {
    AddPictures({"a.jpg"});
    OneDocument(QStringLiteral("doc"));
    form->findChild<QAction*>(QStringLiteral("mni_Alwaysshowdialogwhenconvertioniscompleted"))
        ->trigger();
    const QString home = testsupport::HomeDir();
    // Blanks and the tab are cut off, "~" becomes the home folder and the backslash a slash, which
    // gives home/pdf/out. Two levels are missing, so the question about creating the folder
    // appears once.
    Destination(QStringLiteral("  ~/pdf\\out \t"));
    Run();
    EXPECT_EQ(messages.Texts(),
              QStringList{QStringLiteral("The specified destination folder does not exist.\r\nDo "
                                         "you want to create it? ")});
    EXPECT_EQ(fixtures::FilesIn(home + QStringLiteral("/pdf/out")), QStringList{"doc.pdf"});
    EXPECT_EQ(History(), QStringList{home + QStringLiteral("/pdf/out")});
    EXPECT_EQ(form->DesFolder(), home + QStringLiteral("/pdf/out"));

    messages.shown.clear();
    // "~" alone is the home folder itself. It exists already, so the run goes through without a
    // question.
    Destination(QStringLiteral("~"));
    Run();
    EXPECT_TRUE(messages.shown.empty()) << messages.Texts().join('|').toStdString();
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/doc.pdf")));
    EXPECT_EQ(History().value(0), home);

    const QString oldCwd = QDir::currentPath();
    // The working directory is moved into out, so that a relative folder taken by mistake would be
    // created there, where the last two checks look. It applies to the whole process and is put
    // back after the loop.
    QDir::setCurrent(out.path());
    // The first text is still relative once trimmed. In the second, "~" is followed by a name
    // instead of a slash, so it is not expanded and counts as relative too.
    for (const QString& relative : {QStringLiteral(" relative/dir "), QStringLiteral("~user/x")}) {
        messages.shown.clear();
        const QStringList before = History();
        Destination(relative);
        Run();
        EXPECT_EQ(messages.Texts(),
                  QStringList{QStringLiteral("The destination folder must be a full path, such as "
                                             "/home/me/PDF or ~/PDF.")});
        EXPECT_EQ(History(), before);
    }
    QDir::setCurrent(oldCwd);
    EXPECT_TRUE(fixtures::FilesIn(out.path()).isEmpty());
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(Convert, ANameThatIsAPathIsRefusedBeforeAnythingIsWritten) {
    AddPictures({"a.jpg"});
    Destination(out.path());
    form->findChild<QAction*>(QStringLiteral("mni_Alwaysshowdialogwhenconvertioniscompleted"))
        ->trigger();
    const struct {
        QString name;
        QString text;
    } cases[] = {{QStringLiteral("../escaped"), QStringLiteral("File name can't contain /")},
                 {QStringLiteral("sub/doc"), QStringLiteral("File name can't contain /")},
                 {QStringLiteral(".."), QStringLiteral("File name can't be ..")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Both modes must give the same message, so the typed text is refused whether it names one
        // document or serves as the prefix of several files.
        for (const bool inOne : {true, false}) {
            if (inOne)
                OneDocument(c.name);
            else
                SeparateFiles(1, 1); // the typed text with a counter
            // Set again for both modes, because SeparateFiles was called without a name and the
            // switch to separate files has just reset the box to "Untitled".
            Find<QLineEdit>(*form, "edt_name")->setText(c.name);
            messages.shown.clear();
            Run();
            EXPECT_EQ(messages.Texts(), QStringList{c.text});
            EXPECT_TRUE(fixtures::FilesIn(out.path()).isEmpty());
            // Looks in the parent of out, which is where "../escaped" would have put its file.
            EXPECT_TRUE(QDir(Out(QStringLiteral(".."))).entryList({"escaped*"}).isEmpty());
            EXPECT_TRUE(form->centralWidget()->isEnabled());
        }
    }
}

TEST_F(Convert, HistoryKeepsEightNewestFirst) {
    AddPictures({"a.jpg"});
    OneDocument(QStringLiteral("doc"));
    form->findChild<QAction*>(QStringLiteral("mni_Alwaysshowdialogwhenconvertioniscompleted"))
        ->trigger();
    QStringList used;
    // Builds used with the newest first: d9, d8, down to d1. Each folder is created beforehand, so
    // no question comes up, and each is new, so doc.pdf never clashes with an earlier one.
    for (int i = 1; i <= 9; ++i) {
        used.prepend(Out(QStringLiteral("d%1").arg(i)));
        QDir().mkpath(used.front());
        Destination(used.front());
        Run();
    }
    // Nine folders were used and eight are kept: d9 to d2 remain and d1 has dropped off the end.
    EXPECT_EQ(History(), used.mid(0, 8));
    EXPECT_EQ(form->DesFolder(), used.front());

    // Letter case tells two folders apart: the other spelling is a new entry.
    const QString again = used[4];
    // used[4] is d5, and replacing the last letter before the digit gives D5. On top of the newest
    // seven, d9 to d3, that makes eight again, so d2 drops out.
    const QString upper = again.left(again.size() - 2) + QStringLiteral("D") + again.right(1);
    QDir().mkpath(upper);
    Destination(upper);
    Run();
    QStringList expected = used.mid(0, 7);
    expected.prepend(upper);
    EXPECT_EQ(History(), expected);
    // The same path used again moves to the top.
    QFile::remove(again + QStringLiteral("/doc.pdf"));
    // The doc.pdf that d5 got in its first run was removed just before, otherwise the
    // name-conflict dialog would open with no script to answer it.
    Destination(again);
    Run();
    // Taken out and put on top, so the list keeps its length: d5, D5, d9, d8, d7, d6, d4, d3.
    expected.removeAll(again);
    expected.prepend(again);
    EXPECT_EQ(History(), expected);
    EXPECT_EQ(Find<QComboBox>(*form, "Edit_Dir")->currentText(), again);

    // The history outlives the run.
    form.reset();
    // Read after the window has been destroyed, so the file holds what the window leaves behind.
    // Entries count from 0, so the last of the eight, d3, is Folder7 and there must be no Folder8.
    const QByteArray ini = testsupport::ReadFile(ConfigFile());
    EXPECT_TRUE(ini.contains(("Folder0=" + again).toUtf8()));
    EXPECT_TRUE(ini.contains(("Folder7=" + expected[7]).toUtf8()));
    EXPECT_FALSE(ini.contains("Folder8="));
}

TEST_F(Convert, WindowIsDisabledWhileTheEngineRunsAndEnabledOnEveryWayOut) {
    AddPictures({"a.jpg", "b.jpg"});
    OneDocument(QStringLiteral("doc"));
    Destination(out.path());
    // Removed after it was added, so the list still holds two pictures and the loss is discovered
    // during the conversion itself.
    QFile::remove(Src(QStringLiteral("b.jpg")));

    // The engine's question about the missing picture comes while it runs.
    std::vector<bool> enabledDuringRun;
    // Called from inside the running conversion, which makes it the place to look at the window's
    // state. It notes true if either the menu bar or the convert panel is enabled, so the expected
    // single false means one question with both disabled.
    messages.answer = [&](const TMessageRecord&) {
        enabledDuringRun.push_back(form->menuBar()->isEnabled() ||
                                   Find<QGroupBox>(*form, "panel_convert")->isEnabled());
        return int(ports::mrOk);
    };
    ModalScript script;
    script.Click("btn_no");
    Run();
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Source file does't exist.Skip all?")});
    EXPECT_EQ(enabledDuringRun, std::vector<bool>{false});
    EXPECT_TRUE(form->menuBar()->isEnabled());
    EXPECT_TRUE(Find<QGroupBox>(*form, "panel_convert")->isEnabled());
    // The missing picture is left out and the other is still converted, giving a document of one
    // page.
    EXPECT_EQ(fixtures::PdfPageCount(Out(QStringLiteral("doc.pdf"))), 1);

    // An error out of the engine: the window comes back, the error is told,
    // and the destination is not remembered.
    const QString other = Out(QStringLiteral("other"));
    QDir().mkpath(other);
    // A second folder, already created so that no question is asked, makes it visible whether a
    // failed run is remembered.
    Destination(other);
    messages.shown.clear();
    // Throws from within the engine's question, so the exception travels out through the
    // conversion. Other texts get OK, because the box that reports the error goes through this
    // same function and must return normally.
    messages.answer = [](const TMessageRecord& r) -> int {
        if (r.text.startsWith(QLatin1String("Source file")))
            throw std::runtime_error("disk on fire");
        return ports::mrOk;
    };
    Run();
    // No step is queued for this run and the script is still alive, so a completion dialog after
    // the error would be recorded as a failure.
    EXPECT_EQ(messages.Texts(), (QStringList{QStringLiteral("Source file does't exist.Skip all?"),
                                             QStringLiteral("Conversion stopped: disk on fire")}));
    EXPECT_TRUE(form->menuBar()->isEnabled());
    EXPECT_TRUE(form->centralWidget()->isEnabled());
    for (const char* panel : {"panel_settings", "panel_imageList", "panel_convert"})
        EXPECT_TRUE(Find<QGroupBox>(*form, panel)->isEnabled()) << panel;
    // History and destination folder still name the folder of the successful run, not the one that
    // failed.
    EXPECT_EQ(History(), QStringList{out.path()});
    EXPECT_EQ(form->DesFolder(), out.path());
}

TEST_F(Convert, CompletionDialogCanBeSwitchedOffAndBackOn) {
    AddPictures({"a.jpg"});
    OneDocument(QStringLiteral("doc"));
    Destination(out.path());
    QAction* option = Find<QAction>(*form, "mni_Alwaysshowdialogwhenconvertioniscompleted");
    ModalScript script;
    FolderCatcher catcher;
    script.Then([](QWidget* dlg) {
        // The box works the other way round from the menu option: it starts unticked while the
        // dialog is wanted, and ticking it turns AlwaysShow off.
        EXPECT_FALSE(Checked(*dlg, "cb_alwysShow"));
        Find<QCheckBox>(*dlg, "cb_alwysShow")->setChecked(true);
        ModalScript::ClickIn(dlg, "btn_no");
    });
    Run();
    EXPECT_FALSE(form->AlwaysShow());
    EXPECT_FALSE(option->isChecked());
    EXPECT_TRUE(catcher.opened.isEmpty());

    // A new name for each run keeps the name-conflict dialog away, which would otherwise be
    // counted in script.shown.
    Find<QLineEdit>(*form, "edt_name")->setText(QStringLiteral("doc2"));
    Run(); // no dialog now: an unexpected one would fail the script
    EXPECT_EQ(script.shown.size(), 1);

    option->trigger();
    EXPECT_TRUE(form->AlwaysShow());
    script.Click("btn_yes");
    Find<QLineEdit>(*form, "edt_name")->setText(QStringLiteral("doc3"));
    Run();
    EXPECT_EQ(script.shown.size(), 2);
    EXPECT_TRUE(form->AlwaysShow());
    EXPECT_TRUE(option->isChecked());
    // One entry for three runs: the first was answered No, the second had no dialog and the third
    // was answered Yes.
    EXPECT_EQ(catcher.opened, QStringList{out.path()});
    EXPECT_EQ(fixtures::FilesIn(out.path()), (QStringList{"doc.pdf", "doc2.pdf", "doc3.pdf"}));
}

TEST_F(Convert, YesOpensNothingWhenNothingWasConverted) {
    // The picture is added while it is still valid and spoiled afterwards, so the failure happens
    // in the conversion and not when the list is filled.
    AddPictures({"a.jpg"});
    SeparateFiles(0, 0);
    Destination(out.path());
    // A picture that can no longer be read.
    testsupport::WriteFile(Src(QStringLiteral("a.jpg")), "not a picture");
    FolderCatcher catcher;
    ModalScript script;
    QString info;
    script.Then([&](QWidget* dlg) {
        info = Text(*dlg, "lbl_info");
        ModalScript::ClickIn(dlg, "btn_yes");
    });
    Run();
    // Compared without Counted on purpose: with nothing written, the summary must end without a
    // size.
    EXPECT_EQ(info, QStringLiteral("0/1 image(s) are converted.")); // nothing written
    EXPECT_TRUE(catcher.opened.isEmpty());
}

// Pictures that fail during the run are named in one box after it, and the
// summary counts only what is on disk: a document with no page is not
// written and not counted.
TEST_F(Convert, FailedPicturesAreNamedAndTheSummaryAgreesWithTheDisk) {
    AddPictures({"a.jpg", "b.jpg"});
    OneDocument(QStringLiteral("album"));
    Destination(out.path());
    // LZW needs the decoded pixels, so the damaged data has to be read during the run.
    Find<QComboBox>(*form, "cbb_compression")->setCurrentIndex(2); // LZW
    // Sound headers, data that fails when the page is made.
    ASSERT_TRUE(fixtures::MakeDamagedJpeg(Src("b.jpg"), 300, 200));
    const QString damaged =
        QDir::toNativeSeparators(Src("b.jpg")) + ": " + TQVImageManager::kUnreadableReason;
    // The rows are run in this order on the same folder and depend on it. In the first, b.jpg
    // fails and album.pdf gets the page of a.jpg. In the second both fail, the document is renamed
    // to album_001.pdf, gets no page and is not written, so album.pdf remains the sole file.
    const struct {
        bool alsoFirst;
        QString info;
        QStringList files;
        QStringList failures;
    } cases[] = {
        {false, "1/2 image(s) are converted.", {"album.pdf"}, {damaged}},
        {true,
         "0/2 image(s) are converted.",
         {"album.pdf"},
         {QDir::toNativeSeparators(Src("a.jpg")) + ": " + TQVImageManager::kUnreadableReason,
          damaged,
          QDir::toNativeSeparators(Out("album_001.pdf")) + ": " + TQVImageManager::kNoPageReason}},
    };
    for (const auto& c : cases) {
        if (c.alsoFirst) {
            ASSERT_TRUE(fixtures::MakeDamagedJpeg(Src("a.jpg"), 300, 200));
        }
        messages.shown.clear();
        // A new script for each row starts with no steps and an empty shown list, so the Pending
        // check speaks for this run alone.
        ModalScript script;
        QString info;
        if (c.alsoFirst)
            script.Click("btn_Rename"); // album.pdf is there from the first run
        script.Then([&](QWidget* dlg) {
            info = Text(*dlg, "lbl_info");
            ModalScript::ClickIn(dlg, "btn_no");
        });
        Run();
        EXPECT_EQ(script.Pending(), 0u);
        EXPECT_EQ(Counted(info), c.info);
        EXPECT_EQ(fixtures::FilesIn(out.path()), c.files);
        // One box for the whole run, however many pictures failed. Its lines follow the list order
        // of the pictures, with the document that got no page at the end.
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].kind, ports::MsgKind::Warning);
        EXPECT_EQ(messages.shown[0].text,
                  "These pictures could not be converted:\r\n" + c.failures.join("\r\n"));
    }
    // Still the document of the first row: the second run neither replaced it nor added to it.
    EXPECT_EQ(fixtures::PdfPageCount(Out("album.pdf")), 1);
}

// Both modes count pictures in the summary; the one that failed is named.
TEST_F(Convert, SummaryCountsPicturesInBothModes) {
    AddPictures({"a.jpg", "b.tif", "c.jpg"});
    // Spoiled after it was added, so the list counts three pictures while two can be converted.
    testsupport::WriteFile(Src("c.jpg"), "no longer a picture");
    Destination(out.path());
    // Both modes write to the same folder without a clash: the first makes album.pdf, the second
    // a.pdf, b.pdf and b(1).pdf.
    for (const bool oneDoc : {true, false}) {
        SCOPED_TRACE(oneDoc);
        if (oneDoc)
            OneDocument(QStringLiteral("album"));
        else
            SeparateFiles(0, 0);
        messages.shown.clear();
        ModalScript script;
        QString info;
        script.Then([&](QWidget* dlg) {
            info = Text(*dlg, "lbl_info");
            ModalScript::ClickIn(dlg, "btn_no");
        });
        Run();
        EXPECT_EQ(script.Pending(), 0u);
        // The TIFF counts once although it gives two pages. Hence 2/3 in both modes, while
        // album.pdf below has 1 + 2 = 3 pages.
        EXPECT_EQ(Counted(info), QStringLiteral("2/3 image(s) are converted."));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_TRUE(messages.shown[0].text.contains(QDir::toNativeSeparators(Src("c.jpg"))));
    }
    EXPECT_EQ(fixtures::PdfPageCount(Out("album.pdf")), 3);
    EXPECT_EQ(fixtures::FilesIn(out.path()),
              (QStringList{"a.pdf", "album.pdf", "b(1).pdf", "b.pdf"}));
}

TEST_F(Convert, AnEmptyNameStopsTheNamingAtThatPicture) {
    // ".png" has nothing before its extension, so with the original name as prefix and no suffix
    // the output name comes out empty.
    AddPictures({"a.jpg", ".png", "c.jpg"});
    SeparateFiles(0, 0);
    Destination(out.path());
    ModalScript script;
    QString info;
    script.Then([&](QWidget* dlg) {
        info = Text(*dlg, "lbl_info");
        ModalScript::ClickIn(dlg, "btn_no");
    });
    Run();
    ASSERT_EQ(messages.Texts(), QStringList{QStringLiteral("File name can't be empty.")});
    EXPECT_EQ(messages.shown[0].kind, ports::MsgKind::Information);
    EXPECT_EQ(messages.shown[0].buttons, unsigned(ports::mbYes));
    EXPECT_EQ(messages.shown[0].owner, form.get());
    EXPECT_EQ(messages.shown[0].styleSheet, form->styleSheet());
    // The pictures before it are converted, the rest are not.
    EXPECT_EQ(fixtures::FilesIn(out.path()), QStringList{QStringLiteral("a.pdf")});
    // c.jpg has a usable name but stands after the nameless picture, so it is left out as well.
    // The total still counts all three.
    EXPECT_EQ(Counted(info), QStringLiteral("1/3 image(s) are converted."));
}

TEST_F(Convert, PreviewOfTheOutputName) {
    // The preview shows placeholders such as YYYY instead of today's date, so the expected texts
    // stay fixed. A null name leaves the box alone, which is how the first text-prefix row meets
    // the default "Untitled". It must stay ahead of the rows that type a name.
    const struct {
        bool oneDoc;
        int prefix;
        int suffix;
        const char* name;
        const char* preview;
    } cases[] = {
        {false, 0, 0, nullptr, "{Original Name}.pdf"},
        {false, 0, 1, nullptr, "{Original Name}_001.pdf"},
        {false, 0, 2, nullptr, "{Original Name}_YYYY.MM.DD.pdf"},
        {false, 0, 3, nullptr, "{Original Name}_YYYY.pdf"},
        {false, 0, 4, nullptr, "{Original Name}_MM.pdf"},
        {false, 0, 5, nullptr, "{Original Name}_DD.pdf"},
        {false, 0, 6, nullptr, "{Original Name}_HH.MM.SS.pdf"},
        {false, 0, 7, nullptr, "{Original Name}_HH.pdf"},
        {false, 0, 8, nullptr, "{Original Name}_MM.pdf"},
        {false, 0, 9, nullptr, "{Original Name}_SS.pdf"},
        {false, 1, 0, nullptr, "Untitled_001.pdf"},
        {false, 1, 0, "Trip", "Trip_001.pdf"},
        {false, 1, 0, "", "001.pdf"},
        // Whole: the label shortens it on screen when it must.
        {false, 1, 0, "A rather long name for a holiday album",
         "A rather long name for a holiday album_001.pdf"},
        {true, 0, 0, "album", "album.pdf"},
        {true, 0, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preview);
        if (c.oneDoc) {
            Find<QRadioButton>(*form, "cb_pdfInOne")->click();
        } else {
            Find<QRadioButton>(*form, "cb_pdfInSperateDoc")->click();
            Find<QComboBox>(*form, "cbb_preName")->setCurrentIndex(c.prefix);
            Find<QComboBox>(*form, "cbb_sufName")->setCurrentIndex(c.suffix);
        }
        // Null and "" differ here: null skips the box, while "" empties it. An empty prefix then
        // gives "001.pdf" without the underscore, and an empty document name gives no preview.
        if (c.name)
            Find<QLineEdit>(*form, "edt_name")->setText(QString::fromUtf8(c.name));
        EXPECT_EQ(Text(*form, "lbl_name"), QString::fromUtf8(c.preview));
    }
    // The text prefix offers the counter alone.
    Find<QRadioButton>(*form, "cb_pdfInSperateDoc")->click();
    Find<QComboBox>(*form, "cbb_preName")->setCurrentIndex(1);
    // The list is refilled when the prefix changes: with the original name it offers entries 0 to
    // 9, as the table uses them, and with the text prefix just this one.
    EXPECT_EQ(Find<QComboBox>(*form, "cbb_sufName")->count(), 1);
    EXPECT_EQ(Find<QComboBox>(*form, "cbb_sufName")->currentText(), QStringLiteral("Counter"));
}

TEST_F(Convert, NamingLayoutsMoveTheLowerSettingsOnceEachWay) {
    // isVisible is false for the children of a window that is not shown, and positions settle once
    // the layout has run, so this test needs the real window.
    form->show();
    QApplication::processEvents();
    auto* divider = Find<QWidget>(*form, "bevel_naming");
    auto* preName = Find<QComboBox>(*form, "cbb_preName");
    // Events are processed first because a layout change is applied when its posted event is
    // handled. Reading y() straight away could return the old position.
    const auto top = [&] {
        QApplication::processEvents();
        return divider->y();
    };
    const auto visible = [&](const char* name) { return Find<QWidget>(*form, name)->isVisible(); };

    Find<QRadioButton>(*form, "cb_pdfInSperateDoc")->click();
    preName->setCurrentIndex(0);
    // The two heights, short without the name box under the prefix and tall with it, are measured
    // once and serve as the reference for the rest of the test.
    const int shortTop = top();
    EXPECT_TRUE(visible("cbb_preName") && visible("cbb_sufName") && visible("lbl_name"));
    EXPECT_FALSE(visible("edt_name"));
    SaveScreenshot(*form, QStringLiteral("naming-original.png"));

    preName->setCurrentIndex(1);
    const int tallTop = top();
    EXPECT_GT(tallTop, shortTop);
    EXPECT_TRUE(visible("cbb_preName") && visible("edt_name") && visible("lbl_name"));
    EXPECT_GT(Find<QWidget>(*form, "lbl_name")->y(), Find<QWidget>(*form, "edt_name")->y());
    EXPECT_LT(Find<QWidget>(*form, "lbl_name")->geometry().bottom(), tallTop);
    SaveScreenshot(*form, QStringLiteral("naming-text.png"));

    // Goes back and forth several times: if a switch moved the divider by a step instead of to a
    // fixed place, the error would add up and show here.
    for (int i = 0; i < 3; ++i) {
        preName->setCurrentIndex(0);
        EXPECT_EQ(top(), shortTop);
        preName->setCurrentIndex(1);
        EXPECT_EQ(top(), tallTop);
    }

    // The prefix is still "Text", so this goes straight from the tall layout to the short one,
    // with the prefix and suffix boxes hidden.
    Find<QRadioButton>(*form, "cb_pdfInOne")->click();
    EXPECT_EQ(top(), shortTop);
    EXPECT_FALSE(visible("cbb_preName") || visible("cbb_sufName"));
    EXPECT_TRUE(visible("edt_name") && visible("lbl_name"));
    EXPECT_EQ(Text(*form, "edt_name"), QStringLiteral("Untitled"));
    EXPECT_FALSE(Find<QCheckBox>(*form, "cb_originalFolder")->isEnabled());
    SaveScreenshot(*form, QStringLiteral("naming-multipage.png"));

    // Back to separate files: the suffix list is rebuilt, the name reset.
    Find<QLineEdit>(*form, "edt_name")->setText(QStringLiteral("typed"));
    Find<QRadioButton>(*form, "cb_pdfInSperateDoc")->click();
    EXPECT_EQ(Text(*form, "edt_name"), QStringLiteral("Untitled"));
    EXPECT_EQ(top(), tallTop); // the prefix is still "Text"
    preName->setCurrentIndex(0);
    // This time the layout is already short when the mode changes, so the divider must not move up
    // a second time.
    Find<QRadioButton>(*form, "cb_pdfInOne")->click();
    EXPECT_EQ(top(), shortTop);
}

TEST_F(Convert, BrowseAndTheOpenButton) {
    const QString chosen = Out(QStringLiteral("chosen"));
    QDir().mkpath(chosen);
    // The folder dialog has a box for including subfolders, hidden when a destination is chosen.
    // The window's own setting is saved here to check that neither Cancel nor OK alters it.
    const bool recursiveBefore = form->Recursive();
    ModalScript script;
    script.Then([&](QWidget* dlg) {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Select a folder"));
        EXPECT_FALSE(Find<QWidget>(*dlg, "cb_traverse")->isVisible());
        EXPECT_FALSE(Find<QWidget>(*dlg, "btn_newFolder")->isVisible());
        EXPECT_TRUE(Find<QWidget>(*dlg, "btn_cancel")->isVisible());
        ModalScript::ClickIn(dlg, "btn_cancel");
    });
    Find<QPushButton>(*form, "btn_browse")->click();
    // Cancel keeps the destination the window started with, in the value and in the box alike.
    EXPECT_EQ(form->DesFolder(), Pictures());
    EXPECT_EQ(Find<QComboBox>(*form, "Edit_Dir")->currentText(), Pictures());

    script.Then([&](QWidget* dlg) {
        auto* chooser = static_cast<TselectFolderDlg*>(dlg);
        ASSERT_TRUE(chooser->SelectPath(chosen));
        ModalScript::ClickIn(dlg, "btn_ok");
    });
    Find<QPushButton>(*form, "btn_browse")->click();
    // cleanPath evens out differences such as a trailing slash. The box and DesFolder are compared
    // as they are, because they must hold the very same text.
    EXPECT_EQ(QDir::cleanPath(form->DesFolder()), chosen);
    EXPECT_EQ(Find<QComboBox>(*form, "Edit_Dir")->currentText(), form->DesFolder());
    EXPECT_EQ(form->Recursive(), recursiveBefore);
    EXPECT_TRUE(History().isEmpty()); // only a conversion adds to the history

    auto* open = Find<QPushButton>(*form, "btn_openDir");
    Destination(QString());
    EXPECT_FALSE(open->isEnabled());
    // The button looks at whether the box is empty without trimming it, so a single blank is
    // enough to enable it.
    Destination(QStringLiteral(" "));
    EXPECT_TRUE(open->isEnabled());
}

// Picture 0 is shown at rest, 1 with the mouse over the button and 2 while it is pressed.
TEST_F(Convert, ConvertPictureFollowsTheMouse) {
    form->show();
    auto* picture = Find<QToolButton>(*form, "img_convert");
    EXPECT_EQ(form->ConvertPicture(), 0);
    // The event is sent directly to the button, so the test does not depend on where a real
    // pointer is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(picture, &enter);
    EXPECT_EQ(form->ConvertPicture(), 1);
    // Probes the edge of the 80 x 80 button: 79 is the last coordinate inside and goes back to the
    // hover picture, while 80 in either direction is outside and goes back to the picture at rest.
    const struct {
        QPoint release;
        int picture;
    } releases[] = {
        {QPoint(0, 0), 1}, {QPoint(79, 79), 1}, {QPoint(80, 40), 0}, {QPoint(40, 80), 0}};
    form->findChild<QAction*>(QStringLiteral("mni_Alwaysshowdialogwhenconvertioniscompleted"))
        ->trigger();
    for (const auto& r : releases) {
        // QAbstractButton emits clicked for the left button alone, so the right one tries the
        // pictures without a click. Each round presses in the middle, and picture 2 must appear
        // whichever one the last release left.
        QTest::mousePress(picture, Qt::RightButton, {}, QPoint(40, 40));
        EXPECT_EQ(form->ConvertPicture(), 2);
        QTest::mouseRelease(picture, Qt::RightButton, {}, r.release);
        EXPECT_EQ(form->ConvertPicture(), r.picture) << r.release.x() << "," << r.release.y();
    }
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(picture, &leave);
    EXPECT_EQ(form->ConvertPicture(), 0);
}

namespace {

// One answer to a name-conflict dialog: the tip it must show, the path it
// names, the button and whether "Apply to all" is checked first.
struct ConflictStep {
    const char* tip;
    const char* file; // relative to the destination
    const char* button;
    bool applyToAll;
};

// The name is taken by a file in the destination. The other tip stands for a name already given to
// an earlier picture of the same run.
const char* const kDiskTip = "The file already exists";
const char* const kBatchTip = "File already exists in conversion list";

} // namespace

TEST_F(Convert, NameConflictsAreSettledThroughTheDialog) {
    // With "skip applied to all", a.jpg is skipped by hand, b.jpg is free, and b.png (clashing
    // with b.jpg) and c.jpg (clashing on disk) follow without a dialog: 1/4. With "rename applied
    // to all", b.jpg gets b_001 because b.pdf is on disk, and b.png gets b_002. Cancel leaves even
    // the unproblematic a.jpg unwritten.
    const struct {
        const char* name;
        QStringList pictures;
        QStringList existing; // old files in the destination
        // One entry for each dialog that may appear. A row with applyToAll lists one, so a second
        // conflict dialog would take the step meant for the summary, or find none, and fail.
        std::vector<ConflictStep> steps;
        QStringList files;      // the destination afterwards
        QStringList replaced;   // old files overwritten by a PDF
        const char* completion; // nullptr: no completion dialog
    } cases[] = {
        {"rename in the batch, overwrite on disk",
         {"a.jpg", "a.png", "b.jpg"},
         {"b.pdf"},
         {{kBatchTip, "a.pdf", "btn_Rename", false}, {kDiskTip, "b.pdf", "btn_Overwrite", false}},
         {"a.pdf", "a_001.pdf", "b.pdf"},
         {"b.pdf"},
         "3/3 image(s) are converted."},
        {"skip",
         {"a.jpg", "b.jpg"},
         {"b.pdf"},
         {{kDiskTip, "b.pdf", "btn_Skip", false}},
         {"a.pdf", "b.pdf"},
         {},
         "1/2 image(s) are converted."},
        {"cancel",
         {"a.jpg", "b.jpg"},
         {"b.pdf"},
         {{kDiskTip, "b.pdf", "btn_Cancel", false}},
         {"b.pdf"},
         {},
         nullptr},
        {"skip applied to all clashes of both kinds",
         {"a.jpg", "b.jpg", "b.png", "c.jpg"},
         {"a.pdf", "c.pdf"},
         {{kDiskTip, "a.pdf", "btn_Skip", true}},
         {"a.pdf", "b.pdf", "c.pdf"},
         {},
         "1/4 image(s) are converted."},
        {"rename applied to all",
         {"a.jpg", "b.jpg", "b.png"},
         {"a.pdf", "b.pdf"},
         {{kDiskTip, "a.pdf", "btn_Rename", true}},
         {"a.pdf", "a_001.pdf", "b.pdf", "b_001.pdf", "b_002.pdf"},
         {},
         "3/3 image(s) are converted."},
        {"overwrite applied to all",
         {"a.jpg", "b.jpg"},
         {"a.pdf", "b.pdf"},
         {{kDiskTip, "a.pdf", "btn_Overwrite", true}},
         {"a.pdf", "b.pdf"},
         {"a.pdf", "b.pdf"},
         "2/2 image(s) are converted."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir pics, des;
        // The rows share one window, so the pictures of the previous row are removed first. The
        // folders are new for each row.
        form->RemoveImageAllClick();
        QStringList paths;
        for (const QString& name : c.pictures) {
            paths << pics.path() + QLatin1Char('/') + name;
            if (name.endsWith(QLatin1String(".png")))
                ASSERT_TRUE(fixtures::MakePng(paths.back(), 20, 20));
            else
                ASSERT_TRUE(fixtures::MakeJpeg(paths.back(), 20, 20));
        }
        form->DropFilesHandler(paths);
        // The content "old" is what later tells a file that was kept from one that a PDF has
        // replaced.
        for (const QString& name : c.existing)
            testsupport::WriteFile(des.path() + QLatin1Char('/') + name, "old");
        SeparateFiles(0, 0);
        Destination(des.path());

        ModalScript script;
        for (const ConflictStep& step : c.steps) {
            // The lambda runs later, inside Run, when this loop is over, so it takes its own copy
            // of the step. des is declared before the script and outlives it, so a reference is
            // enough.
            script.Then([&des, step](QWidget* dlg) {
                EXPECT_EQ(dlg->objectName(), QStringLiteral("sameNameMsgDlg"));
                EXPECT_EQ(Text(*dlg, "lbl_tip"), QLatin1String(step.tip));
                // The label breaks a long path over several lines, so the line breaks are removed
                // before comparing.
                EXPECT_EQ(Text(*dlg, "lbl_fileName").remove(QLatin1Char('\n')),
                          des.path() + QLatin1Char('/') + QLatin1String(step.file));
                Find<QCheckBox>(*dlg, "cb_applytoall")->setChecked(step.applyToAll);
                ModalScript::ClickIn(dlg, step.button);
            });
        }
        QString completion;
        if (c.completion) {
            script.Then([&](QWidget* dlg) {
                completion = Text(*dlg, "lbl_info");
                ModalScript::ClickIn(dlg, "btn_no");
            });
        }
        Run();
        EXPECT_EQ(script.Pending(), 0u);
        EXPECT_TRUE(messages.shown.empty()) << messages.Texts().join('|').toStdString();
        // After Cancel no dialog fills completion, and a null pointer makes an empty
        // QLatin1String, so the comparison also covers that row.
        EXPECT_EQ(Counted(completion), QLatin1String(c.completion));
        EXPECT_EQ(fixtures::FilesIn(des.path()), c.files);
        for (const QString& name : c.files) {
            const QString path = des.path() + QLatin1Char('/') + name;
            const bool old = testsupport::ReadFile(path) == "old";
            // A file must still be old exactly when it was there before and is not listed as
            // replaced. In "skip", b.pdf stays old while a.pdf is a new PDF.
            EXPECT_EQ(old, c.existing.contains(name) && !c.replaced.contains(name))
                << name.toStdString();
            if (!old) {
                EXPECT_EQ(fixtures::PdfPageCount(path), 1) << name.toStdString();
            }
        }
        // Remembered even when the user cancelled.
        EXPECT_EQ(History().value(0), des.path());
    }
}

TEST_F(Convert, AnExistingMultipageDocumentIsRenamedOrKept) {
    AddPictures({"a.jpg", "b.png"});
    OneDocument(QStringLiteral("album"));
    Destination(out.path());
    testsupport::WriteFile(Out(QStringLiteral("album.pdf")), "old");
    ModalScript script;
    script.Then([&](QWidget* dlg) {
        EXPECT_EQ(Text(*dlg, "lbl_tip"), QLatin1String(kDiskTip));
        // There is a single output file, so an answer for further clashes would have no use and
        // the box is hidden.
        EXPECT_FALSE(Find<QCheckBox>(*dlg, "cb_applytoall")->isVisible());
        ModalScript::ClickIn(dlg, "btn_Rename");
    });
    script.Click("btn_no");
    Run();
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_EQ(fixtures::FilesIn(out.path()), (QStringList{"album.pdf", "album_001.pdf"}));
    EXPECT_EQ(fixtures::PdfPageCount(Out(QStringLiteral("album_001.pdf"))), 2);

    // Skip writes nothing and shows no summary.
    script.Click("btn_Skip");
    Run();
    EXPECT_EQ(script.Pending(), 0u);
    // Three dialogs over both runs: the conflict and the summary of the first, then the conflict
    // of the second. A summary after Skip would be the fourth.
    EXPECT_EQ(script.shown.size(), 3);
    EXPECT_EQ(testsupport::ReadFile(Out(QStringLiteral("album.pdf"))), QByteArray("old"));
}

#include "test_convert.moc"

// The Size and Colour choices reach the engine: a 2000 x 1000 photo on A4
// is drawn 595 points wide (242 dpi), so E-mail (96 dpi) makes it at most
// 793 pixels wide and Grayscale makes it gray; Custom takes its two fields.
// The choices are kept for the next run.
TEST_F(Convert, SizeAndColourChoicesReachTheEngineAndAreKept) {
    const QString photo = Src(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(fixtures::MakeJpeg(photo, 2000, 1000, QColor(200, 40, 40)));
    form->DropFilesHandler({photo});
    OneDocument(QStringLiteral("small"));
    Destination(out.path());
    const QString pdf = Out(QStringLiteral("small.pdf"));
    // pdfimages prints two heading lines, so the first picture is in rows[2]. Split at blanks,
    // field 3 is the width, 5 the colour and 8 the encoding. If the tool fails or finds no picture
    // the list is empty, which the ASSERT on its size catches.
    const auto imageRow = [&]() {
        QProcess list;
        list.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
        list.waitForFinished(60000);
        const QStringList rows = QString::fromUtf8(list.readAllStandardOutput()).split('\n');
        return rows.size() > 2 ? rows[2].split(' ', Qt::SkipEmptyParts) : QStringList();
    };
    // The caps follow from the drawn width of 595 / 72 = 8.26 inches: at 96 dpi that is 793 pixels
    // and at 50 dpi 413. The first row sets no cap, so all 2000 pixels stay. dpi and quality are
    // entered for the Custom row alone, and the zeros elsewhere are not used.
    const struct {
        int size, dpi, quality, colour;
        int maxWidth;
        const char* color;
        const char* enc;
    } cases[] = {
        {0, 0, 0, 0, 2000, "rgb", "jpeg"},
        {3, 0, 0, 1, 793, "gray", "jpeg"},
        {4, 50, 40, 2, 413, "gray", "ccitt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // The rows write to the same name, so the previous PDF is removed to keep the conflict
        // dialog from opening.
        QFile::remove(pdf);
        Find<QComboBox>(*form, "cbb_size")->setCurrentIndex(c.size);
        // The window is not shown in this test, so isVisible would be false in any case.
        // isVisibleTo asks whether the panel would appear if the window did.
        EXPECT_EQ(Find<QWidget>(*form, "panel_customSize")->isVisibleTo(form.get()), c.size == 4);
        if (c.size == 4) {
            Find<QSpinBox>(*form, "edt_maxDpi")->setValue(c.dpi);
            Find<QSpinBox>(*form, "edt_quality")->setValue(c.quality);
        }
        Find<QComboBox>(*form, "cbb_colour")->setCurrentIndex(c.colour);
        ModalScript script;
        script.Then([](QWidget* dlg) { ModalScript::ClickIn(dlg, "btn_no"); });
        Run();
        const QStringList row = imageRow();
        ASSERT_GE(row.size(), 9) << row.join(' ').toStdString();
        EXPECT_LE(row[3].toInt(), c.maxWidth);
        EXPECT_GE(row[3].toInt(), c.maxWidth - 2); // brought down to the cap, not below
        EXPECT_EQ(row[5], QLatin1String(c.color));
        EXPECT_EQ(row[8], QLatin1String(c.enc));
        if (c.size == 0) { // Original: the photo goes in as it is
            EXPECT_TRUE(fixtures::PdfStreamFilters(pdf).contains(QStringLiteral("/DCTDecode")));
        }
    }

    // The old window is destroyed first, so its choices are stored before the new one reads them.
    // Assigning the new window directly would build it while the old one still existed.
    form.reset();
    form = std::make_unique<TmainForm>(folder.Path());
    // The values expected here are those of the last row above, so a change to that row must be
    // made here too.
    EXPECT_EQ(Find<QComboBox>(*form, "cbb_size")->currentIndex(), 4);
    EXPECT_EQ(Find<QSpinBox>(*form, "edt_maxDpi")->value(), 50);
    EXPECT_EQ(Find<QSpinBox>(*form, "edt_quality")->value(), 40);
    EXPECT_EQ(Find<QComboBox>(*form, "cbb_colour")->currentIndex(), 2);
    EXPECT_TRUE(Find<QWidget>(*form, "panel_customSize")->isVisibleTo(form.get()));
}

// The Page Layout dialog's choices reach the engine, are summed up under the
// page size, and are kept in the settings file for the next run.
TEST_F(Convert, PageLayoutChoicesReachTheEngineAndAreKept) {
    AddPictures({"a.jpg", "b.jpg", "c.jpg"});
    OneDocument(QStringLiteral("cards"));
    Destination(out.path());
    // With the layout still at its defaults, there is nothing to sum up and the label is empty.
    EXPECT_TRUE(Find<QLabel>(*form, "lbl_layoutSummary")->text().isEmpty());

    ModalScript script;
    script.Then([&](QWidget* dlg) {
        EXPECT_EQ(dlg->objectName(), QStringLiteral("pageLayoutDlg"));
        Find<QComboBox>(*dlg, "cbb_orientation")->setCurrentIndex(2); // auto
        auto* margin = Find<QLineEdit>(*dlg, "edt_margin");
        // A negative margin is refused with a message, the last good one kept.
        margin->setText(QStringLiteral("-3"));
        // setText does not emit editingFinished, so it is emitted by hand to start the check that
        // normally follows when the user leaves the box.
        emit margin->editingFinished();
        EXPECT_EQ(margin->text(), QStringLiteral("0"));
        margin->setText(QStringLiteral("10"));
        emit margin->editingFinished();
        Find<QComboBox>(*dlg, "cbb_align")->setCurrentIndex(1);   // centred
        Find<QComboBox>(*dlg, "cbb_perPage")->setCurrentIndex(1); // 2 per page
        SaveScreenshot(*dlg, QStringLiteral("page-layout-dialog.png"));
        ModalScript::ClickIn(dlg, "btn_ok");
    });
    Find<QPushButton>(*form, "btn_pageLayout")->click();
    EXPECT_EQ(script.Pending(), 0u);
    // One message in all: "-3" was refused and "10" accepted silently. It is cleared below so that
    // the check after Run sees the conversion's messages alone.
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.Texts().value(0).startsWith(QStringLiteral("Margins: -3")))
        << messages.Texts().join('|').toStdString();
    messages.shown.clear();
    const QString summary =
        QStringLiteral("A4 \u00b7 auto \u00b7 10 mm \u00b7 centred \u00b7 2 per page");
    EXPECT_EQ(Find<QLabel>(*form, "lbl_layoutSummary")->text(), summary);
    SaveScreenshot(*form, QStringLiteral("page-layout-summary.png"));

    form->findChild<QAction*>(QStringLiteral("mni_Alwaysshowdialogwhenconvertioniscompleted"))
        ->trigger();
    Run();
    EXPECT_TRUE(messages.shown.empty()) << messages.Texts().join('|').toStdString();
    const QString pdf = Out(QStringLiteral("cards.pdf"));
    // Two landscape pictures stacked on a portrait page, then the third alone.
    EXPECT_EQ(fixtures::PdfPageCount(pdf), 2);
    EXPECT_EQ(fixtures::PdfPageSize(pdf), QStringLiteral("595 x 842"));
    EXPECT_EQ(fixtures::PdfImageWidths(pdf).size(), 3u);

    // Kept for the next run.
    form.reset();
    // Read while no window exists, so the settings come from the one just destroyed and the next
    // window has not touched them yet.
    const QByteArray config = testsupport::ReadFile(ConfigFile());
    EXPECT_TRUE(config.contains("LayoutOrientation=auto")) << config.toStdString();
    EXPECT_TRUE(config.contains("LayoutPerPage=2")) << config.toStdString();
    form = std::make_unique<TmainForm>(folder.Path());
    EXPECT_EQ(Find<QLabel>(*form, "lbl_layoutSummary")->text(), summary);
    // One PDF per picture holds one picture: the summary says so.
    Find<QRadioButton>(*form, "cb_pdfInSperateDoc")->click();
    // "2 per page" is gone from the text, while the other choices still apply to separate files.
    EXPECT_EQ(Find<QLabel>(*form, "lbl_layoutSummary")->text(),
              QStringLiteral("A4 \u00b7 auto \u00b7 10 mm \u00b7 centred"));
    // The picture's own size is the entry after the fixed sizes.
    auto* sizes = Find<QComboBox>(*form, "cbb_pdfPageSize");
    // Must be an ASSERT, so that the entry at index 13, the last of the 14, is not read from a
    // shorter list.
    ASSERT_EQ(sizes->count(), 14);
    EXPECT_EQ(sizes->itemText(13), QStringLiteral("Picture size"));
}
