// The main window's life: start-up in a fixed order, the first state of the
// controls, and shutdown.

#include "app/UnitMainForm.h"

#include "app/UnitImageFilter.h"
#include "app/UnitProgramData.h"
#include "dialogs/UnitMessageBox.h"
#include "dialogs/UnitScreenFit.h"
#include "engine/UnitTImageManager.h"
#include "imaging/Orientation.h"
#include "imaging/decoders/ImageIO.h"
#include "model/PageSizes.h"
#include "model/SizeChoices.h"
#include "util/UnitLog.h"
#include "util/UnitUtility.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QWindow>

namespace {

// The camera-RAW plug-in library, installed from the program folder.
const QString kRawPluginFile = QStringLiteral("libdcrawlib.so");

const QString kUntitled = QStringLiteral("Untitled");

// The thumbnail highlight colour.
const QColor kThumbHighlight(193, 220, 252);

void FillList(QComboBox* list, const QStringList& items, int selected) {
    list->clear();
    list->addItems(items);
    list->setCurrentIndex(selected);
}

} // namespace

// The folder gets its trailing separator here because AppPath and the plug-in path append names to
// it directly. The control pointers have no initial value, so nothing may read one before its
// Create call has run. FormCreate comes last, as it fills the controls, the menus' check marks and
// the dialog.
TmainForm::TmainForm(const QString& appFolder, QWidget* parent)
    : QMainWindow(parent),
      FAppFolder(AddPathSeparator(appFolder.isEmpty() ? GetAppFolder() : appFolder)),
      skinData(this) {
    setObjectName(QStringLiteral("mainForm"));
    setWindowTitle(kAppTitle);
    setWindowIcon(QIcon(QStringLiteral(":/icons/lumora-jpg2pdf.svg")));
    CreateMenus();
    CreatePopupMenus();
    panel_settings = CreateSettingsPanel();
    panel_imageList = CreateImageListPanel();
    panel_convert = CreateConvertPanel();
    auto* central = new QWidget;
    central->setObjectName(QStringLiteral("panel_window"));
    auto* layout = new QGridLayout(central);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(6);
    layout->addWidget(panel_settings, 0, 0);
    layout->addWidget(panel_imageList, 0, 1);
    layout->addWidget(panel_convert, 1, 0, 1, 2);
    // Spare width goes to the image list and spare height to the upper row.
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(0, 1);
    // Only a screen too small for even the panels' least size scrolls the
    // window's content; otherwise the content fills the window as laid out.
    auto* window = new QScrollArea(this);
    window->setObjectName(QStringLiteral("sa_window"));
    window->setFrameShape(QFrame::NoFrame);
    window->setFocusPolicy(Qt::NoFocus);
    window->setWidgetResizable(true);
    window->setWidget(central);
    // setWidget switches on the content's own background fill, so both fills are turned off only
    // after it.
    window->viewport()->setAutoFillBackground(false);
    central->setAutoFillBackground(false);
    setCentralWidget(window);

    OpenImageEnDialog1 = new QFileDialog(this);
    OpenImageEnDialog1->setObjectName(QStringLiteral("OpenImageEnDialog1"));
    OpenImageEnDialog1->setFileMode(QFileDialog::ExistingFiles);
    // An entry's pattern list can run to sixty patterns; shown in full it
    // would make the dialog wider than the screen. The patterns still filter.
    OpenImageEnDialog1->setOption(QFileDialog::HideNameFilterDetails);
    // These types stay in place if LoadImageFilter later fails.
    OpenImageEnDialog1->setNameFilters(ToQtNameFilters(BuiltInImageFilter()));
    ConnectImageList();
    ConnectConvertCommand();
    SetUpKeyboard();

    setMinimumSize(kMinimumSize);
    resize(839, 628);
    // Centred, and never larger than the screen: a small screen (or a large
    // scale) shrinks the window and its least size to the room there is.
    FitOnScreen(*this, nullptr);
    FormCreate();
}

// FormDestroy runs while the controls still exist; QWidget's destructor deletes them only after
// this body and the members are done.
TmainForm::~TmainForm() {
    FormDestroy();
    // QWidget's destructor still moves the focus among the children, and the
    // list reports leaving it; no slot of this half-destroyed form may run then.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
}

// The order matters. InitDefaults creates the FProgramInfo that LoadProgramData fills, and
// InitOptionLists reads the product name from it. LoadSettings follows the defaults and the lists,
// which would otherwise overwrite what it sets, and the folder box is filled after it.
void TmainForm::FormCreate() {
    imaging::OfferRawPlugin(FAppFolder + kRawPluginFile);
    InitDefaults();
    LoadImageFilter();
    LoadProgramData();
    InitOptionLists();
    LoadSettings();
    Edit_Dir->setEditText(DesFolderDir);
    btn_ImageFront->setEnabled(false);
    btn_ImageBack->setEnabled(false);
    QPalette palette = iem->palette();
    palette.setColor(QPalette::Highlight, kThumbHighlight);
    // The highlight is pale, so a light highlighted-text colour would be hard to read on it;
    // selected names keep the normal text colour.
    palette.setColor(QPalette::HighlightedText, palette.color(QPalette::Text));
    iem->setPalette(palette);
    UpdateImageCount();
    UpdateOutputName();
    setWindowTitle(kAppTitle);
    edt_creator->setEnabled(true);
}

// Gives every later start-up step a valid state to work on. The sort mode and direction are set
// before CheckSortMenus reads them, and the skin name before the window, the engine's front end
// and the engine use it.
void TmainForm::InitDefaults() {
    bRecursive = false;
    bAlwaysShow = true;
    imaging::SetAutoOrient(true);
    const QString pictures = GetSpecialFolder(kFolderUserPictures);
    SelFolderDir = pictures;
    OpenImageDir = pictures;
    DesFolderDir = pictures;
    FSkinName = AppPath(QStringLiteral("skin\\Dorozuv.skn"));
    ApplySkinFile(skinData, FSkinName);
    iem_sm = smByName;
    iem_st = stAscend;
    CheckSortMenus();
    OpenImageFilter.clear();
    // The engine is built on a reference to this object, so it must exist first. It has a skin of
    // its own, which is why the same file is applied a second time.
    FEngineUi = std::make_unique<TMainEngineUi>(this);
    ApplySkinFile(FEngineUi->Skin(), FSkinName);
    ImageManager = std::make_unique<TQVImageManager>(*FEngineUi, kAppTitle);
    ImageManager->Initialize(FSkinName);
    FLog = std::make_unique<TLog>();
    FLog->SetOpen(false);
    FProgramInfo = std::make_unique<TProgramInfo>();
}

// On either failure OpenImageFilter stays empty and the dialog keeps the types it already has. A
// file that can't be opened is reported like one with malformed XML.
void TmainForm::LoadImageFilter() {
    OpenImageFilter.clear();
    const QString path = AppPath(QStringLiteral("data\\filter.xml"));
    if (!QFileInfo(path).isFile()) {
        ShowError(QStringLiteral("Can't load image filter.\n\rCheck file \"") + path +
                  QStringLiteral("\" exists."));
        return;
    }
    QFile file(path);
    const auto filter =
        file.open(QIODevice::ReadOnly) ? BuildImageFilter(file.readAll()) : std::nullopt;
    if (!filter) {
        // The dialog keeps its own file types rather than offering none.
        ShowError(QStringLiteral("Can't load image filter.\n\rThe file \"") + path +
                  QStringLiteral("\" is not a valid filter file."));
        return;
    }
    OpenImageFilter = *filter;
    OpenImageEnDialog1->setNameFilters(ToQtNameFilters(OpenImageFilter));
}

// A failed load leaves FProgramInfo null, so whoever reads it, also through ProgramInfo(), must
// test the pointer first.
void TmainForm::LoadProgramData() {
    const QString path = AppPath(QStringLiteral("data\\const.dat"));
    QStringList lines;
    if (!QFileInfo(path).isFile() || !ReadTextLines(path, lines)) {
        ShowError(QStringLiteral("Can't load program data.\n\rCheck file \"") + path +
                  QStringLiteral("\" exists."));
        FProgramInfo.reset();
        return;
    }
    ParseProgramData(lines, *FProgramInfo);
}

void TmainForm::InitOptionLists() {
    // setChecked does not emit clicked, so the click handler is called by hand to bring the naming
    // controls in line.
    cb_pdfInSperateDoc->setChecked(true);
    cb_pdfInSperateDocClick();
    edt_name->setText(kUntitled);
    FillList(cbb_preName, {QStringLiteral("OriginalName"), QStringLiteral("Text")}, 0);
    FillSuffixList({QStringLiteral("None"), QStringLiteral("Counter"), QStringLiteral("Date"),
                    QStringLiteral("Year"), QStringLiteral("Month"), QStringLiteral("Day"),
                    QStringLiteral("Time"), QStringLiteral("Hour"), QStringLiteral("Minute"),
                    QStringLiteral("Second")});
    FillList(cbb_compression,
             {QStringLiteral("No Compression"), QStringLiteral("DCT-JPEG Compression"),
              QStringLiteral("LZW Compression"), QStringLiteral("Flate Compression (lossless)")},
             1);
    QStringList sizes;
    for (const TSizeChoice& size : kSizeChoices)
        sizes << QLatin1String(size.label);
    FillList(cbb_size, sizes, 0);
    QStringList colours;
    for (const char* colour : kColourChoices)
        colours << QLatin1String(colour);
    FillList(cbb_colour, colours, 0);
    QStringList pageSizes;
    for (const TPageSize& size : kPageSizes)
        pageSizes << QLatin1String(size.label);
    // This row follows the table's rows, so its index equals the number of entries in kPageSizes
    // and moves when a size is added.
    pageSizes << QStringLiteral("Picture size");
    FillList(cbb_pdfPageSize, pageSizes, kDefaultPageSizeIndex);
    for (QLineEdit* edit : {edt_author, edt_keyWords, edt_producer, edt_subject, edt_title})
        edit->setText(kUntitled);
    edt_creator->setText(FProgramInfo ? FProgramInfo->AppName : kUntitled);
}

// FDestroyed makes a second call harmless: the settings are saved once. The engine is shut down
// and released here, before the FEngineUi it refers to, and Engine() returns null from then on.
void TmainForm::FormDestroy() {
    if (FDestroyed)
        return;
    FDestroyed = true;
    if (ImageManager) {
        ImageManager->Shutdown();
        ImageManager.reset();
    }
    FLog.reset();
    SaveSettings();
}

// Disabling a widget disables the controls inside it, so these four cover the window's commands
// while the window itself stays enabled.
void TmainForm::SetWindowEnabled(bool flag) {
    menuBar()->setEnabled(flag);
    for (QWidget* panel :
         {static_cast<QWidget*>(panel_settings), static_cast<QWidget*>(panel_imageList),
          static_cast<QWidget*>(panel_convert)})
        panel->setEnabled(flag);
}

// Must run after each change to the list, since the commands, the tip and the count all follow
// from the row count. A missing model counts as 0. The Sort submenu is switched through its
// menuAction, the entry shown in the parent menu.
void TmainForm::UpdateImageCount() {
    const int n = iem->model() ? iem->model()->rowCount() : 0;
    for (QAction* item : {mni_Sort->menuAction(), skpm_removeAll, RemoveAll, pm_RemoveAll})
        item->setEnabled(n > 0);
    btn_sort->setEnabled(n > 0);
    btnButton_Remove->setEnabled(n > 0);
    ShowTip(n == 0);
    lbl_imagecount->setText(n == 0   ? QStringLiteral("No images")
                            : n == 1 ? QStringLiteral("1 image")
                                     : QString::number(n) + QStringLiteral(" images"));
    // Screen readers announce the count with the list.
    iem->setAccessibleDescription(lbl_imagecount->text());
}

// The tip takes its final size before it is centred, or the old size would put it off centre. A
// 200 x 100 tip in a 400 x 300 viewport lands at (100, 100).
void TmainForm::ShowTip(bool flag) {
    panel_tip->setVisible(flag);
    if (flag) {
        panel_tip->adjustSize();
        QRect r = panel_tip->rect();
        r.moveCenter(iem->viewport()->rect().center());
        panel_tip->move(r.topLeft());
    }
}

// On a screen of another size the least size follows that screen.
void TmainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The native window, and with it windowHandle(), may not exist before the first show, so the
    // connection is made here. The flag keeps later shows from connecting again.
    if (FScreenWatched || !windowHandle())
        return;
    FScreenWatched = true;
    connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen* screen) {
        if (!screen)
            return;
        // Starting from the designed size lets the limit grow back: a 1280 x 600 area gives 800 x
        // 600, and a large screen gives 800 x 625 again.
        const QSize room = screen->availableGeometry().size();
        setMinimumSize(kMinimumSize.boundedTo(room));
    });
}

// Events are only observed and then passed to the base class, so the convert button still handles
// its own clicks.
bool TmainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == img_convert) {
        switch (event->type()) {
        case QEvent::Enter:
            img_convertMouseEnter();
            break;
        case QEvent::Leave:
            img_convertMouseLeave();
            break;
        // Qt reports the second press of a quick pair as a double click; without that case the
        // picture would not show it as pressed.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            img_convertMouseDown();
            break;
        case QEvent::MouseButtonRelease:
            img_convertMouseUp(static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        default:
            break;
        }
    }
    // isHidden is false for a tip that was not hidden itself, even while the window is not on
    // screen, so the tip is centred again then too.
    if (watched == iem->viewport() && event->type() == QEvent::Resize && !panel_tip->isHidden())
        ShowTip(true);
    return QMainWindow::eventFilter(watched, event);
}

// The sort mode serves as an index into both key lists, so their actions must stand in the order
// of TSortMode. A mode outside a list leaves its check marks alone, and any direction other than
// stAscend counts as descending.
void TmainForm::CheckSortMenus() {
    for (const QList<QAction*>* keys : {&FSortKeysPopup, &FSortKeysIem}) {
        if (iem_sm >= 0 && iem_sm < keys->size())
            keys->at(iem_sm)->setChecked(true);
    }
    const bool descending = iem_st != stAscend;
    mni_sortbyDescending->setChecked(descending);
    mni_Descending->setChecked(descending);
    mni_sortbyAscending->setChecked(!descending);
    mni_Ascending->setChecked(!descending);
}

// Callers write relative names with backslashes, as in "data\filter.xml", so the joined path goes
// through ToPlatformSeparators before use.
QString TmainForm::AppPath(const QString& relative) const {
    return ToPlatformSeparators(FAppFolder + relative);
}

int TmainForm::ShowError(const QString& text, const QString& caption) {
    return ShowMessage(this, &skinData, ports::MsgKind::Error, text, ports::mbOK, caption);
}
