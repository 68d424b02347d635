#pragma once

// The main window: its controls, its life from start-up to shutdown, the
// product data, filter and settings files, and the service commands.

#include "app/ThumbnailView.h"
#include "app/UnitEngineUi.h"
#include "dialogs/UnitSkinData.h"
#include "model/PageLayout.h"
#include "model/UnitDataRecord.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QToolButton;
class IniFile;
class TLog;
class TQVImageManager;
class ConvertTestAccess;

class TmainForm : public QMainWindow {
    Q_OBJECT
    friend class ConvertTestAccess; // lets tests take the engine away
public:
    // `appFolder` is where data/ and skin/ are found, with a trailing
    // separator; tests give a folder of their own.
    explicit TmainForm(const QString& appFolder = QString(), QWidget* parent = nullptr);
    ~TmainForm() override;

    void SetWindowEnabled(bool flag);
    void UpdateImageCount();
    void ShowTip(bool flag);
    QString GetRelativeSkinName() const;

    // Read-only views for the commands and their tests.
    const TProgramInfo* ProgramInfo() const { return FProgramInfo.get(); }
    TQVImageManager* Engine() const { return ImageManager.get(); }
    QString SkinName() const { return FSkinName; }
    QString ImageFilter() const { return OpenImageFilter; }
    QString AppFolder() const { return FAppFolder; }
    bool AlwaysShow() const { return bAlwaysShow; }
    bool Recursive() const { return bRecursive; }
    TSortMode SortMode() const { return iem_sm; }
    TSortType SortType() const { return iem_st; }
    QString SelFolder() const { return SelFolderDir; }
    QString OpenImageFolder() const { return OpenImageDir; }
    QString DesFolder() const { return DesFolderDir; }
    const TSkinData& Skin() const { return skinData; }
    int ConvertPicture() const { return FConvertPicture; }

public slots:
    void ProgramAboutClick();
    void OpenURLClick(QObject* sender);
    void programExitClick();
    void mni_AlwaysshowdialogwhenconvertioniscompletedClick();
    void mni_AutoOrientClick();

    void cb_pdfInOneClick();
    void cb_pdfInSperateDocClick();
    // The Page Layout dialog and the summary under the page size
    // (UnitMainFormPageLayout.cpp).
    void PageLayoutClick();
    void UpdateLayoutSummary();
    void cbb_preNameChange();
    void UpdateOutputName();
    void cb_originalFolderClick();
    void Edit_DirChange(const QString& text);

    // The convert command and the destination commands
    // (UnitMainFormConvert.cpp).
    void ConvertClick();
    void BrowseDesFolderClick();
    void OpenDesFolderClick();

private:
    // Start-up and shutdown, in the order the window runs them.
    void FormCreate();
    void InitDefaults();
    void LoadImageFilter();
    void LoadProgramData();
    void InitOptionLists();
    void LoadSettings();
    void SaveSettings();
    void FormDestroy();

    // Building the controls.
    void CreateMenus();
    void CreatePopupMenus();
    QGroupBox* CreateSettingsPanel();
    QGroupBox* CreateImageListPanel();
    QGroupBox* CreateConvertPanel();
    void SetUpKeyboard();

    // Settings helpers.
    QString SettingsFolder();
    void LoadFolderHistory(IniFile& ini);
    void LoadSkinSetting(IniFile& ini);
    void LoadSortSetting(IniFile& ini);
    void LoadFolderSettings(IniFile& ini);
    void LoadConvertSettings(IniFile& ini);
    void LoadPageLayout(IniFile& ini);
    void SavePageLayout(IniFile& ini) const;
    void CheckSortMenus();
    QString AppPath(const QString& relative) const;
    int ShowError(const QString& text, const QString& caption = QString());

    // Rows of the naming grid in the "Settings" panel.
    static constexpr int kRowLists = 0;
    static constexpr int kRowSecond = 1;
    static constexpr int kRowThird = 2;
    // Tops of the upper dividing line with three and with two naming rows,
    // the step between them, and the band ShiftSettings accepts.
    static constexpr int kSettingsTopTall = 146;
    static constexpr int kSettingsTopShort = 118;
    static constexpr int kSettingsShift = kSettingsTopTall - kSettingsTopShort;
    static constexpr int kSettingsTopMin = 110;
    static constexpr int kSettingsTopMax = 150;

    void SetNamingMode(bool inOneDoc);
    void ShiftSettings(int delta);
    void PlaceLowerSettings();
    // The OCR choice: the installed languages, or disabled with a tip when
    // there are none; `saved` is chosen when it is installed.
    void FillOcrLanguages(const QString& saved);
    void SetOriginalFolderEnabled(bool flag);
    void FillSuffixList(const QStringList& items);
    void PlaceNameField(int row);
    void PlaceOutputRow(int row);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The least size as designed; a smaller screen lowers it.
    static constexpr QSize kMinimumSize{800, 625};
    bool FScreenWatched = false;

    // Steps of the convert command.
    bool DestinationReady(const QString& des);
    void FillRequest(TConvertInfo& info, const QString& des) const;
    QStringList PlanDestinations(TConvertInfo& info);
    void FillFormatInfo(TPdfFormatInfo& format) const;
    QString RunConversion(TConvertInfo& info, TConvertReturnInfo& result);
    void ShowCompleted(const TConvertReturnInfo& result);
    void ShowFailedPictures(const QStringList& failures);
    void RememberDestination(const QString& des);

    // The convert picture: 0 normal, 1 hover, 2 pressed.
    void ConnectConvertCommand();
    void SetConvertPicture(int index);
    void img_convertMouseEnter();
    void img_convertMouseLeave();
    void img_convertMouseDown();
    void img_convertMouseUp(const QPoint& pos);

    // Outlives the engine, which holds a reference to it.
    std::unique_ptr<TMainEngineUi> FEngineUi;

    // Window state.
    bool bRecursive = false;
    bool bAlwaysShow = true;
    TSortMode iem_sm = smByName;
    TSortType iem_st = stAscend;
    QString SelFolderDir;
    QString OpenImageDir;
    QString DesFolderDir;
    QString FSkinName;
    QString OpenImageFilter;
    std::unique_ptr<TQVImageManager> ImageManager;
    std::unique_ptr<TProgramInfo> FProgramInfo;

    QString FAppFolder;
    TSkinData skinData;
    std::unique_ptr<TLog> FLog;
    bool FDestroyed = false;
    int FConvertPicture = 0;
    // Top of the upper dividing line as designed (three naming rows); the
    // rule of ShiftSettings works on it, the grid rows follow it.
    int FSettingsTop = kSettingsTopTall;
    struct LowerItem {
        QWidget* widget;
        int row; // from the first row of the lower block
        int column;
        int columnSpan;
    };
    QList<LowerItem> FLowerSettings;
    TPageLayout FPageLayout; // set in the Page Layout dialog; the page size's entry says
                             // whether pages take the picture's size

    // Menus.
    QAction* mni_Add;
    QAction* mni_AddFolder;
    QAction* RemoveSelected;
    QAction* RemoveAll;
    QAction* mni_Convert;
    QAction* mni_ChooseSkin;
    QAction* mni_Alwaysshowdialogwhenconvertioniscompleted;
    QAction* mni_AutoOrient;
    QAction* mni_Exit;
    QAction* mi_help;
    QAction* mi_homePage;
    QAction* mi_about;
    QMenu* skpm_add;
    QMenu* skpm_remove;
    QAction* skpm_removeSelected;
    QAction* skpm_removeAll;
    QMenu* skpm_iem;
    QAction* pm_Add;
    QAction* pm_AddFolder;
    QAction* pm_Remove;
    QAction* pm_RemoveAll;
    QMenu* mni_Sort;
    QList<QAction*> FSortKeysIem; // Name, Date modified, Type, Size
    QAction* mni_Ascending;
    QAction* mni_Descending;
    QMenu* skpm_sort;
    QList<QAction*> FSortKeysPopup;
    QAction* mni_sortbyAscending;
    QAction* mni_sortbyDescending;

    // Panels.
    QGroupBox* panel_settings;
    QGroupBox* panel_imageList;
    QGroupBox* panel_convert;

    // "Settings".
    QScrollArea* sa_settings;
    QRadioButton* cb_pdfInOne;
    QRadioButton* cb_pdfInSperateDoc;
    QGridLayout* FNamingGrid;
    QLabel* lbl_fileName;
    QComboBox* cbb_preName;
    QLabel* lbl_plus;
    QComboBox* cbb_sufName;
    QLineEdit* edt_name;
    QLabel* lbl_output;
    QLabel* lbl_name;
    QComboBox* cbb_compression;
    QComboBox* cbb_pdfPageSize;
    QPushButton* btn_pageLayout;
    QLabel* lbl_layoutSummary;
    QCheckBox* cb_pdfA;
    QCheckBox* cb_ocr;
    QComboBox* cbb_ocrLanguage;
    QLineEdit* edt_title;
    QLineEdit* edt_subject;
    QLineEdit* edt_author;
    QLineEdit* edt_creator;
    QLineEdit* edt_producer;
    QLineEdit* edt_keyWords;

    // "Image List".
    QToolButton* btnButton_Add;
    QToolButton* btnButton_Remove;
    QToolButton* btn_sort;
    QToolButton* btn_ImageFront;
    QToolButton* btn_ImageBack;
    QLabel* lbl_imagecount;
    ThumbnailView* iem;
    QFrame* panel_tip;

    // "Convert".
    QLabel* lbl_desFolder;
    QComboBox* Edit_Dir;
    QPushButton* btn_browse;
    QPushButton* btn_openDir;
    QCheckBox* cb_originalFolder;
    QToolButton* img_convert;

    QFileDialog* OpenImageEnDialog1;

    // ---- Image list commands (UnitMainFormList.cpp) ----
public slots:
    void AddImageSelectedClick();
    void AddImageFolderClick();
    void DropFilesHandler(const QStringList& paths);
    void AddCommandLinePictures(const QStringList& paths);
    void RemoveImageSelectedClick();
    void RemoveImageAllClick();
    void MoveImageClick(QObject* sender);
    void SortImagesClick(QObject* sender);
    void SelectImageChange(int idx);
    void iemClick();
    void iemKeyDown(int key);
    void iemExit();

private:
    void ConnectImageList();
    void RunAddImages(const TAddImageInfo& info);
    void SelectAfterRemoval(const QList<int>& removed);
    // ---- end of image list commands ----
};
