// The convert command: checks, the request built from the window's settings,
// the engine run with the window disabled, the completion dialog and the
// destination history; and the destination commands of the "Convert" panel.

#include "app/UnitMainForm.h"

#include "dialogs/UnitConvertCompletedDlg.h"
#include "dialogs/UnitMessageBox.h"
#include "dialogs/UnitOpenUrl.h"
#include "dialogs/UnitSelectFolderDlg.h"
#include "engine/ConvertSummary.h"
#include "engine/MessageText.h"
#include "engine/OutputNaming.h"
#include "engine/UnitTImageManager.h"
#include "model/PageSizes.h"
#include "util/UnitUtility.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <exception>

namespace {

const QString kNoEngine = QStringLiteral("ImageManager.dll is invalid.");
const QString kEmptyDestination =
    QStringLiteral("The specified destination folder can't be empty.");
const QString kAccessDenied =
    QStringLiteral("Access is denied.\r\nWe recommend you change a directory to save image(s).");
const QString kCreateDestination = QStringLiteral(
    "The specified destination folder does not exist.\r\nDo you want to create it? ");
const QString kCreateFailed = QStringLiteral(
    "Failed to create specified folder.\r\nWe recommend you change a directory to save image(s).");
const QString kNoSuchDestination = QStringLiteral("The destination folder does not exist.");
const QString kRelativeDestination =
    QStringLiteral("The destination folder must be a full path, such as /home/me/PDF or ~/PDF.");
const QString kNotConvertedText = QStringLiteral("These pictures could not be converted:\r\n");

constexpr int kHistorySize = 8;

// The compression list's rows follow the type's order; no row chosen is none.
PdfCompression CompressionAt(int row) {
    return row >= 0 && row <= static_cast<int>(PdfCompression::Flate)
               ? static_cast<PdfCompression>(row)
               : PdfCompression::None;
}

// Naming asks through the engine's dialogs, but the boxes it shows are the
// window's own: owned by it, in its skin, under the kind's usual title.
class TWindowNamingUi : public ports::IEngineUi {
public:
    TWindowNamingUi(QWidget* window, const TSkinData& skin, ports::IEngineUi& engineUi)
        : FWindow(window), FSkin(skin), FEngineUi(engineUi) {}

    int MessageBox(const ports::Message& msg, const QString& caption) override {
        return ShowMessage(FWindow, &FSkin, msg.kind, engine::WindowText(msg), msg.buttons,
                           caption);
    }
    std::unique_ptr<ports::IProgressDialog> CreateProgressDialog() override {
        return FEngineUi.CreateProgressDialog();
    }
    std::unique_ptr<ports::ISameNameDialog> CreateSameNameDialog() override {
        return FEngineUi.CreateSameNameDialog();
    }
    std::unique_ptr<ports::IImageExistDialog> CreateImageExistDialog() override {
        return FEngineUi.CreateImageExistDialog();
    }
    void ProcessMessages() override { FEngineUi.ProcessMessages(); }

private:
    QWidget* FWindow;
    const TSkinData& FSkin;
    ports::IEngineUi& FEngineUi;
};

const QIcon& ConvertPictureIcon(int index) {
    static const QIcon pictures[] = {
        QIcon(QStringLiteral(":/convert80/convert-normal.svg")),
        QIcon(QStringLiteral(":/convert80/convert-hover.svg")),
        QIcon(QStringLiteral(":/convert80/convert-pressed.svg")),
    };
    return pictures[index];
}

} // namespace

void TmainForm::ConvertClick() {
    if (!ImageManager) {
        ShowError(kNoEngine);
        return;
    }
    if (iem->ImageCount() == 0) {
        AddImageSelectedClick();
        if (iem->ImageCount() == 0)
            return;
    }
    // The name box names a file in the destination folder, never a path.
    const bool nameUsed = cb_pdfInOne->isChecked() || cbb_preName->currentIndex() == 1;
    if (const QString problem = engine::NameTextProblem(edt_name->text());
        nameUsed && !problem.isEmpty()) {
        ShowError(problem);
        edt_name->setFocus();
        return;
    }
    // One form of the destination for the check, the folders, the names and
    // the history alike.
    const QString des = DestinationText(Edit_Dir->currentText());
    if (!des.isEmpty() && QDir::isRelativePath(des)) {
        ShowError(kRelativeDestination);
        return;
    }
    if (!des.isEmpty() && cb_pdfInOne->isChecked()) {
        const QString tooLong =
            engine::NameLengthProblem(des, edt_name->text(), QStringLiteral(".pdf"));
        if (!tooLong.isEmpty()) {
            ShowError(tooLong);
            return;
        }
    }
    if (!DestinationReady(des))
        return;

    TConvertInfo info;
    FillRequest(info, des);
    if (!info.InOneDoc)
        info.DesFiles = PlanDestinations(info);

    TPdfFormatInfo format;
    FillFormatInfo(format);
    info.PFormatInfo = &format;

    TConvertReturnInfo result;
    FEngineUi->TakeFailures();
    const QString failure = RunConversion(info, result);
    ShowFailedPictures(FEngineUi->TakeFailures());
    ShowCompleted(result);
    if (!failure.isEmpty()) {
        ShowError(QStringLiteral("Conversion stopped: ") + failure);
        return;
    }
    RememberDestination(des);
}

void TmainForm::FillRequest(TConvertInfo& info, const QString& des) const {
    info.DesFolder = des;
    info.EdtName = edt_name->text();
    info.ImageCount = iem->ImageCount();
    info.Format = ifPdf;
    for (int i = 0; i < iem->ImageCount(); ++i)
        info.SrcFiles.append(iem->ImageFileName(i));
    info.PreNameIdx = cbb_preName->currentIndex();
    info.sufNameIdx = cbb_sufName->currentIndex();
    info.InOneDoc = cb_pdfInOne->isChecked();
    info.ConvertMode = cmNormalMode;
}

// The engine's naming rule, the same as the batch command's; may ask about
// clashes, and comes back short or empty when naming stopped. The answers
// given go into the request.
QStringList TmainForm::PlanDestinations(TConvertInfo& info) {
    engine::NamingRequest naming;
    naming.DesFolder = info.DesFolder;
    naming.EdtName = info.EdtName;
    naming.Format = info.Format;
    naming.PreNameIdx = info.PreNameIdx;
    naming.SufNameIdx = info.sufNameIdx;
    naming.OriginalFolder = cb_originalFolder->isChecked();
    naming.SkinName = FSkinName;
    TWindowNamingUi ui(this, skinData, *FEngineUi);
    engine::NamingAnswers answers;
    QStringList des = engine::BuildDesFiles(info.SrcFiles, naming, ui, &answers);
    info.OverwriteFiles = answers.overwrite;
    info.ConflictAnswerForAll = answers.answerForAll;
    return des;
}

// Each refusal leaves everything as it was.
bool TmainForm::DestinationReady(const QString& des) {
    switch (CheckDestFolder(des)) {
    case dfEmpty:
        ShowMessage(this, &skinData, ports::MsgKind::Error, kEmptyDestination, ports::mbYes);
        return false;
    case dfNotWritable:
        ShowError(kAccessDenied);
        return false;
    case dfMissing:
        if (ShowMessage(this, &skinData, ports::MsgKind::Error, kCreateDestination,
                        ports::mbYes | ports::mbNo) != ports::mrYes)
            return false;
        if (!ForceFolder(des)) {
            ShowError(kCreateFailed);
            return false;
        }
        return true;
    default:
        return true;
    }
}

void TmainForm::FillFormatInfo(TPdfFormatInfo& format) const {
    format.Compression = CompressionAt(cbb_compression->currentIndex());
    format.PdfA = cb_pdfA->isChecked();
    if (cb_ocr->isEnabled() && cb_ocr->isChecked())
        format.OcrLanguages = cbb_ocrLanguage->currentText();
    format.Layout = FPageLayout;
    format.Layout.pictureSize = cbb_pdfPageSize->currentIndex() == kPictureSizeIndex;
    const TPageSize page = PageSizeAt(cbb_pdfPageSize->currentIndex());
    format.PageW = page.PageW;
    format.pageH = page.pageH;
    format.Properties = {edt_title->text(),    edt_author->text(),  edt_subject->text(),
                         edt_keyWords->text(), edt_creator->text(), edt_producer->text()};
}

// The error that ended the engine, "" when it returned normally; the window
// is usable again either way.
QString TmainForm::RunConversion(TConvertInfo& info, TConvertReturnInfo& result) {
    SetWindowEnabled(false);
    QString failure;
    try {
        result = ImageManager->ConvertImages(info);
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    SetWindowEnabled(true);
    return failure;
}

// Every picture the engine could not convert, with its reason, in one box.
void TmainForm::ShowFailedPictures(const QStringList& failures) {
    if (failures.isEmpty())
        return;
    constexpr int kShown = 15;
    QString text = kNotConvertedText + failures.mid(0, kShown).join(QStringLiteral("\r\n"));
    if (failures.size() > kShown)
        text += QStringLiteral("\r\n... and %1 more.").arg(failures.size() - kShown);
    ShowMessage(this, &skinData, ports::MsgKind::Warning, text, ports::mbOK);
}

void TmainForm::ShowCompleted(const TConvertReturnInfo& result) {
    if (result.Total <= 0 || !bAlwaysShow)
        return;
    TconvertCompletedDlg dialog(this);
    dialog.Initialize(FSkinName, engine::ConvertedSummary(result));
    if (cb_originalFolder->isChecked())
        dialog.SetSameFolderForm();
    // A document stopped part way is on disk with the pictures it holds.
    if (dialog.exec() == ports::mrYes && result.PicturesConverted > 0)
        OpenDesFolderClick();
    bAlwaysShow = dialog.AlwaysShow();
    mni_Alwaysshowdialogwhenconvertioniscompleted->setChecked(bAlwaysShow);
}

// Newest first; a folder already listed moves to the top. Paths are compared
// exactly: letter case tells two folders apart here.
void TmainForm::RememberDestination(const QString& des) {
    DesFolderDir = des;
    const int found = Edit_Dir->findText(des, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (found >= 0)
        Edit_Dir->removeItem(found);
    Edit_Dir->insertItem(0, des);
    while (Edit_Dir->count() > kHistorySize)
        Edit_Dir->removeItem(Edit_Dir->count() - 1);
    Edit_Dir->setCurrentIndex(0);
}

void TmainForm::BrowseDesFolderClick() {
    QString folder = DesFolderDir;
    // The sub-folder box is not shown, so the flag comes back as it went.
    if (!ChooseFolder(this, folder, bRecursive, FSkinName, fcoOk | fcoCancel,
                      QStringLiteral("Select a folder")))
        return;
    DesFolderDir = folder;
    Edit_Dir->setEditText(folder);
}

// Only an existing folder is handed to the desktop, always as a local path.
void TmainForm::OpenDesFolderClick() {
    const QString des = DestinationText(Edit_Dir->currentText());
    const QFileInfo folder(des);
    if (des.isEmpty() || QDir::isRelativePath(des) || !folder.isDir()) {
        ShowError(kNoSuchDestination);
        return;
    }
    // Without a file manager nothing would open and nothing would say why.
    const QString path = QDir::toNativeSeparators(folder.absoluteFilePath());
    if (!OpenUrl(path))
        ShowError(QStringLiteral("Can't open URL:") + path);
}

void TmainForm::ConnectConvertCommand() {
    connect(mni_Convert, &QAction::triggered, this, &TmainForm::ConvertClick);
    connect(img_convert, &QToolButton::clicked, this, &TmainForm::ConvertClick);
    connect(btn_browse, &QPushButton::clicked, this, &TmainForm::BrowseDesFolderClick);
    connect(btn_openDir, &QPushButton::clicked, this, &TmainForm::OpenDesFolderClick);
    img_convert->installEventFilter(this);
    SetConvertPicture(0);
}

void TmainForm::SetConvertPicture(int index) {
    FConvertPicture = index;
    img_convert->setIcon(ConvertPictureIcon(index));
}

void TmainForm::img_convertMouseEnter() {
    SetConvertPicture(1);
}

void TmainForm::img_convertMouseLeave() {
    SetConvertPicture(0);
}

void TmainForm::img_convertMouseDown() {
    SetConvertPicture(2);
}

void TmainForm::img_convertMouseUp(const QPoint& pos) {
    SetConvertPicture(img_convert->rect().contains(pos) ? 1 : 0);
}
