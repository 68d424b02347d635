// The per-user settings file: read once at start-up, written once at exit.

#include "app/UnitMainForm.h"

#include "imaging/Orientation.h"
#include "util/IniFile.h"
#include "util/UnitUtility.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// These names are the section and key names in the settings file. Loading and saving share them,
// so a changed string would make values saved earlier read as missing, and their defaults would
// apply.
const QString kFolderSection = QStringLiteral("Folder");
const QString kSettings = QStringLiteral("Settings");
const QString kAlwaysShowSection = QStringLiteral("Always show when conversion completed");
const QString kInitDir = QStringLiteral("InitDir");
const QString kValue = QStringLiteral("value");
const QString kUntitled = QStringLiteral("Untitled");
// Loading looks at this many history entries, Folder0 to Folder8.
constexpr int kFolderKeys = 9;

// Index 0 gives "Folder0". Both LoadFolderHistory and SaveSettings build the key here, so an entry
// is read back under the name it was written with.
QString FolderKey(int index) {
    return QStringLiteral("Folder") + QString::number(index);
}

// Radio buttons of one group normally refuse to be switched off; a stored
// file may ask for neither to be on.
void SetRadioChecked(QRadioButton* button, bool on) {
    if (on) {
        button->setChecked(true);
        return;
    }
    // Exclusivity is lifted just around the uncheck and restored afterwards, so later clicks in
    // the group again switch the other button off.
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

// An index outside the list leaves nothing selected.
void SelectIndex(QComboBox* list, int index) {
    // A stored 7 for a list of five entries selects nothing. currentIndex() is then -1, and
    // SaveSettings writes that -1, which comes back through here as no selection.
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

} // namespace

// Gives the folder that holds config.ini. LoadSettings and SaveSettings both give up quietly on an
// empty result. Missing program data brings a message from here, because the product name is part
// of the path; the other failures return empty without one.
QString TmainForm::SettingsFolder() {
    if (!FProgramInfo) {
        ShowError(QStringLiteral("Invalid program data"));
        return {};
    }
    const QString base = GetSpecialFolder(kFolderUserConfig);
    if (base.isEmpty())
        return {};
    const QString folder =
        AddPathSeparator(base) + FProgramInfo->AppName + PathSeparator() + QStringLiteral("config");
    // The second test rejects a path that exists but is not a directory, such as a plain file
    // named "config".
    if (!ForceFolder(folder) || !QFileInfo(folder).isDir())
        return {};
    return folder;
}

// Runs the groups one after another over a single IniFile. Without a settings folder it returns
// early, and the controls and fields keep the values they already had. It is meant for one call
// per window: LoadFolderHistory appends to the list, so a second call would show the history
// twice.
void TmainForm::LoadSettings() {
    const QString folder = SettingsFolder();
    if (folder.isEmpty())
        return;
    IniFile ini(folder + PathSeparator() + QStringLiteral("config.ini"));
    LoadFolderHistory(ini);
    LoadSkinSetting(ini);
    LoadSortSetting(ini);
    LoadFolderSettings(ini);
    bAlwaysShow = ini.ReadBool(kAlwaysShowSection, kValue, true);
    mni_Alwaysshowdialogwhenconvertioniscompleted->setChecked(bAlwaysShow);
    LoadConvertSettings(ini);
}

// An empty entry is skipped and does not end the loop, so with Folder3 blank, Folder4 is still
// added. The list then closes the gap, and the next save numbers the entries by their place in it.
void TmainForm::LoadFolderHistory(IniFile& ini) {
    for (int i = 0; i < kFolderKeys; ++i) {
        const QString folder = ini.ReadString(kFolderSection, FolderKey(i), QString());
        if (!folder.isEmpty())
            Edit_Dir->addItem(folder);
    }
    if (Edit_Dir->count() > 0)
        Edit_Dir->setCurrentIndex(0);
}

// Tries the stored name under the program folder first, then as a full path. FSkinName changes
// only once a skin file has been found, so after a failure the former name stays and is what
// SaveSettings writes.
void TmainForm::LoadSkinSetting(IniFile& ini) {
    const QString value = ini.ReadString(QStringLiteral("Skin"), QStringLiteral("SkinName"),
                                         QStringLiteral("\\skin\\Dorozuv.skn"));
    QString path = ToPlatformSeparators(QDir::cleanPath(AppPath(value)));
    // A skin outside the program folder is stored with its full path.
    const QString full = ToPlatformSeparators(value);
    // The full path is taken only when the first candidate is no file, the stored value is
    // absolute and that file exists. Otherwise path keeps the first candidate, which is the one
    // the message below names.
    if (!QFileInfo(path).isFile() && !QDir::isRelativePath(full) && QFileInfo(full).isFile())
        path = QDir::cleanPath(full);
    if (!QFileInfo(path).isFile()) {
        ShowError(QStringLiteral("Can't Load skin.\n\rCheck file \"") + path +
                  QStringLiteral("\" exists."));
        return;
    }
    FSkinName = path;
    ApplySkinFile(skinData, path);
}

// The current order is passed as the default for both keys, so a missing key gives the present
// value back.
void TmainForm::LoadSortSetting(IniFile& ini) {
    const QString section = QStringLiteral("Sort");
    // A key outside the four sort keys keeps the current one.
    const int mode = ini.ReadInteger(section, QStringLiteral("SortMode"), iem_sm);
    // The range test comes before the cast, so a number from a damaged or edited file never
    // becomes a TSortMode outside the known keys.
    if (mode >= smByName && mode <= smBySize)
        iem_sm = static_cast<TSortMode>(mode);
    // Any number other than 0 means descending.
    const int type = ini.ReadInteger(section, QStringLiteral("SortType"), iem_st);
    iem_st = type != 0 ? stDescend : stAscend;
    // Called last, when both the key and the direction are settled.
    CheckSortMenus();
}

void TmainForm::LoadFolderSettings(IniFile& ini) {
    // The current folder serves twice: as the default for a missing key and as the answer when the
    // stored folder no longer exists. A folder deleted since the last run therefore falls back to
    // the current one, and the next save writes that unless another is chosen first.
    const auto existingFolder = [&ini](const QString& section, const QString& current) {
        const QString value = ToPlatformSeparators(ini.ReadString(section, kInitDir, current));
        return !value.isEmpty() && QFileInfo(value).isDir() ? value : current;
    };
    OpenImageDir = existingFolder(QStringLiteral("OpenImageDir"), OpenImageDir);
    SelFolderDir = existingFolder(QStringLiteral("SelFolderDir"), SelFolderDir);
    bRecursive = ini.ReadBool(QStringLiteral("Recursive"), kValue, false);
    DesFolderDir = existingFolder(QStringLiteral("DesFolderDir"), DesFolderDir);
}

// Puts the conversion controls into their stored state. The defaults given here are what a first
// run without a settings file shows.
void TmainForm::LoadConvertSettings(IniFile& ini) {
    SetRadioChecked(cb_pdfInOne, ini.ReadBool(kSettings, QStringLiteral("InOneDoc"), true));
    // setChecked() does not emit clicked(), so the click handler is called by hand to bring
    // whatever depends on the choice into line. The same holds for the second button below.
    if (cb_pdfInOne->isChecked())
        cb_pdfInOneClick();
    SetRadioChecked(cb_pdfInSperateDoc,
                    ini.ReadBool(kSettings, QStringLiteral("InSperate"), false));
    if (cb_pdfInSperateDoc->isChecked())
        cb_pdfInSperateDocClick();
    SelectIndex(cbb_preName, ini.ReadInteger(kSettings, QStringLiteral("PreNameIdx"), 0));
    SelectIndex(cbb_sufName, ini.ReadInteger(kSettings, QStringLiteral("SufNameIdx"), 0));
    SelectIndex(cbb_compression, ini.ReadInteger(kSettings, QStringLiteral("Compression"), 1));
    SelectIndex(cbb_pdfPageSize, ini.ReadInteger(kSettings, QStringLiteral("PageSizeIdx"), 4));
    cb_pdfA->setChecked(ini.ReadBool(kSettings, QStringLiteral("PdfA"), false));
    cb_ocr->setChecked(ini.ReadBool(kSettings, QStringLiteral("Ocr"), false));
    // The stored text is what SaveSettings took from the language list's current text.
    FillOcrLanguages(ini.ReadString(kSettings, QStringLiteral("OcrLanguages"), QString()));
    LoadPageLayout(ini);
    edt_author->setText(ini.ReadString(kSettings, QStringLiteral("Author"), kUntitled));
    // Unlike the other properties, which default to "Untitled", a missing Creator keeps the text
    // already in the field.
    edt_creator->setText(ini.ReadString(kSettings, QStringLiteral("Creator"), edt_creator->text()));
    edt_keyWords->setText(ini.ReadString(kSettings, QStringLiteral("Keywords"), kUntitled));
    edt_producer->setText(ini.ReadString(kSettings, QStringLiteral("Producer"), kUntitled));
    edt_subject->setText(ini.ReadString(kSettings, QStringLiteral("Subject"), kUntitled));
    edt_title->setText(ini.ReadString(kSettings, QStringLiteral("Title"), kUntitled));
    // The menu tick and the imaging setting have to agree, so both are set from the one value.
    // Thumbnails are not remade here, as they are in mni_AutoOrientClick.
    const bool autoOrient = ini.ReadBool(kSettings, QStringLiteral("AutoOrient"), true);
    mni_AutoOrient->setChecked(autoOrient);
    imaging::SetAutoOrient(autoOrient);
}

// The counterpart of LoadSettings: a value added here needs its reader there, with the same
// section, key and type. Nothing is reported while values are being written; only a false result
// from UpdateFile at the end brings a message.
void TmainForm::SaveSettings() {
    const QString folder = SettingsFolder();
    if (folder.isEmpty())
        return;
    IniFile ini(folder + PathSeparator() + QStringLiteral("config.ini"));
    // The place in the list becomes the key number, so the first entry is stored as Folder0 and is
    // the one selected at the next start.
    for (int i = 0; i < Edit_Dir->count(); ++i)
        ini.WriteString(kFolderSection, FolderKey(i), Edit_Dir->itemText(i));
    ini.WriteString(QStringLiteral("Skin"), QStringLiteral("SkinName"), GetRelativeSkinName());
    // The sort key and direction are stored as their enum numbers. Reordering those enums would
    // change the meaning of files already saved.
    ini.WriteInteger(QStringLiteral("Sort"), QStringLiteral("SortMode"), iem_sm);
    ini.WriteInteger(QStringLiteral("Sort"), QStringLiteral("SortType"), iem_st);
    ini.WriteString(QStringLiteral("OpenImageDir"), kInitDir, OpenImageDir);
    ini.WriteString(QStringLiteral("SelFolderDir"), kInitDir, SelFolderDir);
    ini.WriteBool(QStringLiteral("Recursive"), kValue, bRecursive);
    ini.WriteString(QStringLiteral("DesFolderDir"), kInitDir, DesFolderDir);
    ini.WriteBool(kAlwaysShowSection, kValue, bAlwaysShow);
    ini.WriteBool(kSettings, QStringLiteral("InOneDoc"), cb_pdfInOne->isChecked());
    ini.WriteBool(kSettings, QStringLiteral("InSperate"), cb_pdfInSperateDoc->isChecked());
    ini.WriteInteger(kSettings, QStringLiteral("PreNameIdx"), cbb_preName->currentIndex());
    ini.WriteInteger(kSettings, QStringLiteral("SufNameIdx"), cbb_sufName->currentIndex());
    ini.WriteInteger(kSettings, QStringLiteral("Compression"), cbb_compression->currentIndex());
    ini.WriteInteger(kSettings, QStringLiteral("PageSizeIdx"), cbb_pdfPageSize->currentIndex());
    ini.WriteBool(kSettings, QStringLiteral("PdfA"), cb_pdfA->isChecked());
    ini.WriteBool(kSettings, QStringLiteral("Ocr"), cb_ocr->isChecked());
    ini.WriteString(kSettings, QStringLiteral("OcrLanguages"), cbb_ocrLanguage->currentText());
    ini.WriteString(kSettings, QStringLiteral("Author"), edt_author->text());
    ini.WriteString(kSettings, QStringLiteral("Creator"), edt_creator->text());
    ini.WriteString(kSettings, QStringLiteral("Keywords"), edt_keyWords->text());
    ini.WriteString(kSettings, QStringLiteral("Producer"), edt_producer->text());
    ini.WriteString(kSettings, QStringLiteral("Subject"), edt_subject->text());
    ini.WriteString(kSettings, QStringLiteral("Title"), edt_title->text());
    ini.WriteBool(kSettings, QStringLiteral("AutoOrient"), mni_AutoOrient->isChecked());
    SavePageLayout(ini);
    if (!ini.UpdateFile())
        ShowError(QStringLiteral("Can't save settings.\n\rCheck file \"") + ini.FileName() +
                  QStringLiteral("\" can be written."));
}

// A skin inside the program folder is kept relative to it; any other keeps
// its full path.
QString TmainForm::GetRelativeSkinName() const {
    // The result is what LoadSkinSetting first looks up under the program folder. An empty program
    // folder would match every name, so it is ruled out before the prefix test.
    const QString& base = FAppFolder;
    if (base.isEmpty() || !FSkinName.startsWith(base))
        return FSkinName;
    QString rest = FSkinName.mid(base.size());
    // The program folder may come without a closing separator, which would leave one in front of
    // the rest. With "/opt/app" and "/opt/app/skin/a.skn" the rest is "/skin/a.skn", stored as
    // "skin/a.skn".
    while (rest.startsWith(QLatin1Char('\\')) || rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    return rest;
}
