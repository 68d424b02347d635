// Building the main window's menus, panels and controls. Every control is
// named so that commands and tests find it by name.

#include "app/UnitMainForm.h"

#include "app/UnitElidedLabel.h"
#include "imaging/ocr/TextRecognition.h"

#include <QAbstractItemView>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace {

// The three group boxes share these margins (left, top, right, bottom), so their contents start at
// the same inset. In the settings panel, fixed at 336 wide, they leave at most 336 - 8 - 8 = 320
// for the scroll area.
const QMargins kPanelMargins(8, 6, 8, 8);

// Hands back the same pointer with its own type, so a control can be created, named and stored in
// a member in one expression. The name is read as Latin-1.
template <typename T> T* Named(T* object, const char* name) {
    object->setObjectName(QLatin1String(name));
    return object;
}

// The menu owns the action it creates, so the returned pointer must not be used after the menu is
// gone.
QAction* AddAction(QMenu* menu, const char* name, const QString& text) {
    return Named(menu->addAction(text), name);
}

QLabel* MakeLabel(const char* name, const QString& text, QWidget* parent) {
    return Named(new QLabel(text, parent), name);
}

QComboBox* MakeList(const char* name, QWidget* parent) {
    auto* list = Named(new QComboBox(parent), name);
    // The width hint follows a fixed number of characters, not the longest entry, so a long entry
    // cannot force the fixed-width settings panel wider. The grid's column stretch then widens the
    // list to the room there is.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(4);
    return list;
}

QFrame* MakeDivider(const char* name, QWidget* parent) {
    auto* line = Named(new QFrame(parent), name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QToolButton* MakeToolButton(const char* name, const QString& text, const char* icon,
                            QWidget* parent) {
    auto* button = Named(new QToolButton(parent), name);
    button->setText(text);
    button->setIcon(QIcon(QLatin1String(icon)));
    button->setIconSize(QSize(16, 16));
    // An empty text is the sign for an icon-only button, as the two move buttons use it. They
    // carry a tooltip instead of a caption.
    button->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly
                                              : Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

// The pointer leaves a button for its menu without the button seeing it go;
// once the menu closes the button looks plain again unless the pointer is
// really over it.
void PlainAfterMenu(QToolButton* button, QMenu* menu) {
    // The button is the context of both the connection and the timer, so neither lambda runs once
    // the button has been destroyed.
    QObject::connect(menu, &QMenu::aboutToHide, button, [button] {
        // aboutToHide comes while the menu is still open. A zero timer puts the check off until
        // control is back in the event loop, when the pointer's position can be judged without the
        // menu in the way.
        QTimer::singleShot(0, button, [button] {
            if (button->rect().contains(button->mapFromGlobal(QCursor::pos())))
                return;
            // The style draws the hover look from this attribute, so it is cleared before the
            // button is told that the pointer left. The event may live on the stack because
            // sendEvent delivers it before returning.
            button->setAttribute(Qt::WA_UnderMouse, false);
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(button, &leave);
            button->update();
        });
    });
}

// Rows of an editable drop-down as high as those of the fixed lists, which
// the style draws as menu items.
class MatchingRowDelegate : public QStyledItemDelegate {
public:
    // The first argument is the fixed list whose row height is copied, not the drop-down this
    // delegate serves. The delegate does not own it.
    MatchingRowDelegate(QComboBox* model, QObject* parent)
        : QStyledItemDelegate(parent), FModel(model) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The first row of the fixed list stands for all its rows, so an empty list leaves the
        // style's own height. The larger value wins: an own height of 18 against 24 gives 24, and
        // 26 against 24 stays 26, so text is not cut off.
        if (FModel && FModel->count() > 0)
            size.setHeight(std::max(size.height(), FModel->view()->sizeHintForRow(0)));
        return size;
    }

private:
    // Clears itself when the fixed list is destroyed. That list sits in another panel, so it may
    // go before this delegate does, and sizeHint tests for it.
    QPointer<QComboBox> FModel;
};

// Four key items and two direction items, each a radio group.
void AddSortItems(QMenu* menu, const std::array<const char*, 4>& keyNames,
                  const std::array<QString, 4>& keyTexts, const char* ascName, const char* descName,
                  QList<QAction*>& keys, QAction*& asc, QAction*& desc) {
    // An action group is exclusive by default, so ticking one key unticks the others. The menu
    // owns the group.
    auto* keyGroup = new QActionGroup(menu);
    for (size_t i = 0; i < keyNames.size(); ++i) {
        QAction* item = AddAction(menu, keyNames[i], keyTexts[i]);
        item->setCheckable(true);
        keyGroup->addAction(item);
        // Keys are appended in the order of the names, so a position in the list tells the key: 0
        // is name, 1 date modified, 2 type and 3 size. Both callers pass that order and must keep
        // to it.
        keys << item;
    }
    menu->addSeparator();
    // The direction has a group of its own; in one group with the keys, choosing a direction would
    // untick the chosen key.
    auto* dirGroup = new QActionGroup(menu);
    asc = AddAction(menu, ascName, QStringLiteral("A&scending"));
    desc = AddAction(menu, descName, QStringLiteral("D&escending"));
    for (QAction* item : {asc, desc}) {
        item->setCheckable(true);
        dirGroup->addAction(item);
    }
}

} // namespace

// Creates the actions that SetUpKeyboard gives shortcuts to and that ConnectConvertCommand
// connects, so it has to run before both. Only the help, exit and option items are connected here.
void TmainForm::CreateMenus() {
    QMenu* file = Named(menuBar()->addMenu(QStringLiteral("&File")), "mni_File");
    mni_Add = AddAction(file, "mni_Add", QStringLiteral("&Add..."));
    mni_AddFolder = AddAction(file, "mni_AddFolder", QStringLiteral("Add &Folder...     "));
    file->addSeparator();
    RemoveSelected = AddAction(file, "RemoveSelected", QStringLiteral("&Remove         "));
    RemoveAll = AddAction(file, "RemoveAll", QStringLiteral("Remove A&ll   "));
    file->addSeparator();
    mni_Convert = AddAction(file, "mni_Convert", QStringLiteral("&Convert"));
    mni_ChooseSkin = AddAction(file, "mni_ChooseSkin", QStringLiteral("Choose S&kin"));
    mni_ChooseSkin->setVisible(false);
    QMenu* options = Named(file->addMenu(QStringLiteral("&Options")), "mni_Options");
    mni_Alwaysshowdialogwhenconvertioniscompleted =
        AddAction(options, "mni_Alwaysshowdialogwhenconvertioniscompleted",
                  QStringLiteral("&Always show conversion completed dialog"));
    mni_Alwaysshowdialogwhenconvertioniscompleted->setCheckable(true);
    mni_Alwaysshowdialogwhenconvertioniscompleted->setChecked(true);
    mni_AutoOrient = AddAction(options, "mni_AutoOrient",
                               QStringLiteral("Turn photos &upright as the camera held them"));
    mni_AutoOrient->setCheckable(true);
    mni_AutoOrient->setChecked(true);
    file->addSeparator();
    mni_Exit = AddAction(file, "mni_Exit", QStringLiteral("E&xit"));

    QMenu* help = Named(menuBar()->addMenu(QStringLiteral("&Help")), "mni_Help");
    mi_help = AddAction(help, "mi_help", QStringLiteral("&Help"));
    help->addSeparator();
    mi_homePage = AddAction(help, "mi_homePage", QStringLiteral("Home &Page"));
    mi_about = AddAction(help, "mi_about", QStringLiteral("&About"));

    connect(mi_about, &QAction::triggered, this, &TmainForm::ProgramAboutClick);
    // The action is passed along so that one handler can tell Help from Home Page; triggered
    // itself only brings the checked state.
    connect(mi_help, &QAction::triggered, this, [this] { OpenURLClick(mi_help); });
    connect(mi_homePage, &QAction::triggered, this, [this] { OpenURLClick(mi_homePage); });
    connect(mni_Exit, &QAction::triggered, this, &TmainForm::programExitClick);
    // triggered comes from the user's choice and not from setChecked. ShowCompleted can therefore
    // bring the tick in line with the dialog's answer without running this handler.
    connect(mni_Alwaysshowdialogwhenconvertioniscompleted, &QAction::triggered, this,
            &TmainForm::mni_AlwaysshowdialogwhenconvertioniscompletedClick);
    connect(mni_AutoOrient, &QAction::triggered, this, &TmainForm::mni_AutoOrientClick);
}

// Must run before CreateImageListPanel, which attaches skpm_add, skpm_remove and skpm_sort to its
// buttons and connects to their aboutToHide signals. The window owns the menus.
void TmainForm::CreatePopupMenus() {
    skpm_add = Named(new QMenu(this), "skpm_add");
    AddAction(skpm_add, "skpm_addSelected", QStringLiteral("&Add"));
    AddAction(skpm_add, "skpm_addFolder", QStringLiteral("Add &Folder"));

    skpm_remove = Named(new QMenu(this), "skpm_remove");
    skpm_removeSelected = AddAction(skpm_remove, "skpm_removeSelected", QStringLiteral("&Remove"));
    skpm_removeAll = AddAction(skpm_remove, "skpm_removeAll", QStringLiteral("Remove &All"));

    skpm_iem = Named(new QMenu(this), "skpm_iem");
    pm_Add = AddAction(skpm_iem, "pm_Add", QStringLiteral("&Add"));
    pm_AddFolder = AddAction(skpm_iem, "pm_AddFolder", QStringLiteral("Add &folder"));
    skpm_iem->addSeparator();
    pm_Remove = AddAction(skpm_iem, "pm_Remove", QStringLiteral("&Remove"));
    pm_RemoveAll = AddAction(skpm_iem, "pm_RemoveAll", QStringLiteral("Remove a&ll"));
    skpm_iem->addSeparator();
    mni_Sort = Named(skpm_iem->addMenu(QStringLiteral("&Sort by")), "mni_Sort");
    // The list's context menu and the Sort button's menu each get their own actions and groups, so
    // a tick set in one does not show in the other by itself. The two key lists have the same
    // order, so one index means the same key in both.
    AddSortItems(mni_Sort, {"mni_Name", "mni_DateModified", "mni_Type", "mni_Size"},
                 {QStringLiteral("&Name"), QStringLiteral("&Date modified "),
                  QStringLiteral("&Type"), QStringLiteral("Si&ze")},
                 "mni_Ascending", "mni_Descending", FSortKeysIem, mni_Ascending, mni_Descending);

    skpm_sort = Named(new QMenu(this), "skpm_sort");
    AddSortItems(skpm_sort,
                 {"pmi_Sortbyname", "mni_Sortbydatemodified", "mni_sortbytype", "mni_sortbysize"},
                 {QStringLiteral("&Name"), QStringLiteral("&Date modified"),
                  QStringLiteral("&Type"), QStringLiteral("Si&ze")},
                 "mni_sortbyAscending", "mni_sortbyDescending", FSortKeysPopup, mni_sortbyAscending,
                 mni_sortbyDescending);
}

// Builds the controls first, then collects the lower rows in FLowerSettings, places them, and last
// wraps everything in a scroll area. CreateConvertPanel borrows cbb_compression, so this panel has
// to be built first.
QGroupBox* TmainForm::CreateSettingsPanel() {
    auto* panel = Named(new QGroupBox(QStringLiteral("Settings"), this), "panel_settings");
    cb_pdfInOne = Named(new QRadioButton(QStringLiteral("Save as one &multipage PDF file"), panel),
                        "cb_pdfInOne");
    cb_pdfInSperateDoc =
        Named(new QRadioButton(QStringLiteral("Save as s&eparate PDF files"), panel),
              "cb_pdfInSperateDoc");
    // clicked is sent for the user's action only, so code that sets a radio button with setChecked
    // must bring the dependent rows up to date itself.
    connect(cb_pdfInOne, &QRadioButton::clicked, this, &TmainForm::cb_pdfInOneClick);
    connect(cb_pdfInSperateDoc, &QRadioButton::clicked, this, &TmainForm::cb_pdfInSperateDocClick);

    lbl_fileName = MakeLabel("lbl_fileName", QStringLiteral("File &Name:"), panel);
    cbb_preName = MakeList("cbb_preName", panel);
    lbl_plus = MakeLabel("lbl_plus", QStringLiteral("+"), panel);
    cbb_sufName = MakeList("cbb_sufName", panel);
    edt_name = Named(new QLineEdit(panel), "edt_name");
    lbl_output = MakeLabel("lbl_output", QStringLiteral("Output Name:"), panel);
    lbl_name = Named(new TElidedLabel(panel), "lbl_name");
    // A label left to guess would take a name containing tags for rich text; as plain text the
    // file name is shown as typed.
    lbl_name->setTextFormat(Qt::PlainText);
    // This signal also fires when code changes the row, including the step from no row to the
    // first when an empty list is filled. The handlers can thus run before the user touches
    // anything, though not here, where both lists are still empty.
    connect(cbb_preName, &QComboBox::currentIndexChanged, this, &TmainForm::cbb_preNameChange);
    connect(cbb_sufName, &QComboBox::currentIndexChanged, this, &TmainForm::UpdateOutputName);
    connect(edt_name, &QLineEdit::textChanged, this, &TmainForm::UpdateOutputName);

    // One grid for every row below the radio pair, so all labels share a
    // column. The naming rows come first; a hidden row takes no room.
    FNamingGrid = new QGridLayout;
    FNamingGrid->setHorizontalSpacing(6);
    FNamingGrid->setVerticalSpacing(6);
    FNamingGrid->addWidget(lbl_fileName, kRowLists, 0);
    FNamingGrid->addWidget(cbb_preName, kRowLists, 1);
    FNamingGrid->addWidget(lbl_plus, kRowLists, 2);
    FNamingGrid->addWidget(cbb_sufName, kRowLists, 3);
    // "OriginalName" is the longest entry of the two lists.
    FNamingGrid->setColumnStretch(1, 4);
    // The grid has four columns: label, first list, plus sign, second list. Spare width is shared
    // 4 to 3 between the lists, so about 80 and 60 of 140 spare pixels. Wider fields span columns
    // 1 to 3.
    FNamingGrid->setColumnStretch(3, 3);
    PlaceNameField(kRowSecond);
    PlaceOutputRow(kRowThird);

    // The lower block (dividers, compression, page size, properties) is
    // placed by PlaceLowerSettings, below the last naming row in use.
    int row = 0;
    // Label and field go on the same row, label in column 0 and field across columns 1 to 3, and
    // the row counter moves on once. The buddy gives the label's access key its target, and
    // SetUpKeyboard takes the field's spoken name from it.
    const auto addRow = [&](QLabel* label, QWidget* field) {
        label->setBuddy(field);
        FLowerSettings.append({label, row, 0, 1});
        FLowerSettings.append({field, row, 1, 3});
        ++row;
    };
    // Rows here count from 0 inside the block; PlaceLowerSettings adds the offset. This divider
    // gets 0, compression 1, page size 2, the layout button 3, its summary 4, and the Title row
    // ends up at 11.
    FLowerSettings.append({MakeDivider("bevel_naming", panel), row++, 0, 4});
    cbb_compression = MakeList("cbb_compression", panel);
    cbb_pdfPageSize = MakeList("cbb_pdfPageSize", panel);
    addRow(MakeLabel("lbl_compression", QStringLiteral("&Compression:"), panel), cbb_compression);
    addRow(MakeLabel("lbl_pageSize", QStringLiteral("&Page Size:"), panel), cbb_pdfPageSize);
    // Under the page size: the Page Layout button, then what the layout sets
    // across the panel's width (a hidden line when nothing is set).
    auto* layoutRow = Named(new QWidget(panel), "pnl_pageLayout");
    auto* layoutBox = new QHBoxLayout(layoutRow);
    layoutBox->setContentsMargins(0, 0, 0, 0);
    btn_pageLayout =
        Named(new QPushButton(QStringLiteral("Page La&yout\u2026"), layoutRow), "btn_pageLayout");
    // The spoken name leaves out the ampersand and the ellipsis of the caption.
    btn_pageLayout->setAccessibleName(QStringLiteral("Page Layout"));
    connect(btn_pageLayout, &QPushButton::clicked, this, &TmainForm::PageLayoutClick);
    layoutBox->addWidget(btn_pageLayout);
    layoutBox->addStretch(1);
    FLowerSettings.append({layoutRow, row++, 1, 3});
    lbl_layoutSummary = Named(new TElidedLabel(panel), "lbl_layoutSummary");
    lbl_layoutSummary->setTextFormat(Qt::PlainText);
    lbl_layoutSummary->setAccessibleName(QStringLiteral("Page layout"));
    FLowerSettings.append({lbl_layoutSummary, row++, 0, 4});
    connect(cbb_pdfPageSize, &QComboBox::currentIndexChanged, this,
            &TmainForm::UpdateLayoutSummary);
    cbb_size = MakeList("cbb_size", panel);
    addRow(MakeLabel("lbl_size", QStringLiteral("Si&ze:"), panel), cbb_size);
    // Custom's two fields share one row below the choice, shown only for it.
    panel_customSize = Named(new QWidget(panel), "panel_customSize");
    edt_maxDpi = Named(new QSpinBox(panel_customSize), "edt_maxDpi");
    // The range must come before the value: a spin box starts with 0 to 99, so 150 set first would
    // be cut to 99.
    edt_maxDpi->setRange(36, 2400);
    edt_maxDpi->setValue(150);
    edt_maxDpi->setSuffix(QStringLiteral(" dpi"));
    edt_quality = Named(new QSpinBox(panel_customSize), "edt_quality");
    edt_quality->setRange(1, 100);
    edt_quality->setValue(75);
    auto* lbl_maxDpi = MakeLabel("lbl_maxDpi", QStringLiteral("Hi&ghest:"), panel_customSize);
    lbl_maxDpi->setBuddy(edt_maxDpi);
    auto* lbl_quality = MakeLabel("lbl_quality", QStringLiteral("&Quality:"), panel_customSize);
    lbl_quality->setBuddy(edt_quality);
    auto* custom = new QHBoxLayout(panel_customSize);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->addWidget(lbl_maxDpi);
    custom->addWidget(edt_maxDpi, 1);
    custom->addWidget(lbl_quality);
    custom->addWidget(edt_quality, 1);
    // Hidden explicitly, the fields stay hidden when the panel is shown. Their labels are children
    // of the same widget and go with them.
    panel_customSize->hide();
    FLowerSettings.append({panel_customSize, row++, 1, 3});
    connect(cbb_size, &QComboBox::currentIndexChanged, this, &TmainForm::cbb_sizeChange);
    cbb_colour = MakeList("cbb_colour", panel);
    addRow(MakeLabel("lbl_colour", QStringLiteral("Co&lour:"), panel), cbb_colour);
    cb_pdfA = Named(new QCheckBox(QStringLiteral("Archival PDF (PDF/A-2b)"), panel), "cb_pdfA");
    FLowerSettings.append({cb_pdfA, row++, 1, 3});
    cb_ocr = Named(new QCheckBox(QStringLiteral("Make te&xt searchable (OCR)"), panel), "cb_ocr");
    cbb_ocrLanguage = MakeList("cbb_ocrLanguage", panel);
    cbb_ocrLanguage->setAccessibleName(QStringLiteral("OCR Language"));
    // toggled also fires when code changes the box, so unticking it in FillOcrLanguages disables
    // the language list as well.
    connect(cb_ocr, &QCheckBox::toggled, cbb_ocrLanguage, &QComboBox::setEnabled);
    // The choice's text needs the labels' column too; the language takes the last.
    FLowerSettings.append({cb_ocr, row, 0, 3});
    // The line before leaves the row counter alone and this one advances it, so the check box in
    // columns 0 to 2 and the language list in column 3 share one row.
    FLowerSettings.append({cbb_ocrLanguage, row++, 3, 1});
    // With no saved choice this picks "eng" if it is installed. It needs both OCR controls to
    // exist already.
    FillOcrLanguages(QString());
    FLowerSettings.append({MakeDivider("bevel_page", panel), row++, 0, 4});
    // Each entry holds the address of a member pointer, so the loop below can store the new field
    // in its member. The order of the entries is the order of the rows on screen.
    const struct {
        const char* label;
        const char* labelName;
        const char* edit;
        QLineEdit** field;
    } rows[] = {
        {"&Title:", "lbl_title", "edt_title", &edt_title},
        {"&Subject:", "lbl_subject", "edt_subject", &edt_subject},
        {"&Author:", "lbl_author", "edt_author", &edt_author},
        {"C&reator:", "lbl_creator", "edt_creator", &edt_creator},
        {"Prod&ucer:", "lbl_producer", "edt_producer", &edt_producer},
        {"&Key Words:", "lbl_keyWords", "edt_keyWords", &edt_keyWords},
    };
    for (const auto& r : rows) {
        *r.field = Named(new QLineEdit(panel), r.edit);
        addRow(MakeLabel(r.labelName, QLatin1String(r.label), panel), *r.field);
    }
    // Has to follow the last append, since only the rows collected by now are placed.
    PlaceLowerSettings();

    // On a short screen the list gives up its height first; once the panel
    // is no taller than its settings, they scroll.
    auto* content = Named(new QWidget, "panel_settingsContent");
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(cb_pdfInOne);
    layout->addWidget(cb_pdfInSperateDoc);
    layout->addSpacing(4);
    // The grid had no parent until now, so its widgets were still children of the group box.
    // Adding it here moves them into the scrolled content; the radio buttons move there too and,
    // sharing a parent, stay exclusive.
    layout->addLayout(FNamingGrid);
    // Takes up spare height below the last row, so the rows stay together at the top of a tall
    // window.
    layout->addStretch(1);
    sa_settings = Named(new QScrollArea(panel), "sa_settings");
    sa_settings->setFrameShape(QFrame::NoFrame);
    // Keeps the scroll area itself from being a stop in the Tab order between its fields.
    sa_settings->setFocusPolicy(Qt::NoFocus);
    sa_settings->setWidgetResizable(true);
    sa_settings->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area becomes the owner of the content, which was created without a parent.
    sa_settings->setWidget(content);
    sa_settings->viewport()->setAutoFillBackground(false);
    // setWidget turns this on for the content, so it must be turned off afterwards. With neither
    // the viewport nor the content filled, the group box's background shows through.
    content->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(kPanelMargins);
    outer->addWidget(sa_settings);
    panel->setFixedWidth(336);
    // A field reached by Tab or its access key is scrolled into view.
    connect(qApp, &QApplication::focusChanged, sa_settings, [this](QWidget*, QWidget* now) {
        // The new focus widget is null when the application loses the focus, and may belong to
        // another panel or window; the settings then stay where they are.
        if (!now || !sa_settings->widget()->isAncestorOf(now))
            return;
        // The whole field, not only its text cursor (which is what
        // ensureWidgetVisible shows of a line edit).
        const QRect field(now->mapTo(sa_settings->widget(), QPoint(0, 0)), now->size());
        // The margins are half the field's size around its centre, plus 6 pixels above and below.
        // A field 24 high at y 300 has its centre at 311 and a margin of 18, so 293 to 329 is
        // brought into view.
        sa_settings->ensureVisible(field.center().x(), field.center().y(), field.width() / 2,
                                   field.height() / 2 + 6);
    });
    return panel;
}

QGroupBox* TmainForm::CreateImageListPanel() {
    auto* panel = Named(new QGroupBox(QStringLiteral("Image List"), this), "panel_imageList");
    btnButton_Add =
        MakeToolButton("btnButton_Add", QStringLiteral("Add"), ":/icons/add.svg", panel);
    // Only Add has a click of its own beside the arrow that opens its menu. Remove and Sort open
    // their menus wherever they are pressed.
    btnButton_Add->setPopupMode(QToolButton::MenuButtonPopup);
    btnButton_Add->setMenu(skpm_add);
    btnButton_Remove =
        MakeToolButton("btnButton_Remove", QStringLiteral("Remove"), ":/icons/remove.svg", panel);
    btnButton_Remove->setPopupMode(QToolButton::InstantPopup);
    btnButton_Remove->setMenu(skpm_remove);
    btn_sort = MakeToolButton("btn_sort", QStringLiteral("Sort"), ":/icons/sort.svg", panel);
    btn_sort->setPopupMode(QToolButton::InstantPopup);
    btn_sort->setMenu(skpm_sort);
    PlainAfterMenu(btnButton_Add, skpm_add);
    PlainAfterMenu(btnButton_Remove, skpm_remove);
    PlainAfterMenu(btn_sort, skpm_sort);
    btn_ImageFront = MakeToolButton("btn_ImageFront", QString(), ":/icons/up.svg", panel);
    btn_ImageFront->setToolTip(QStringLiteral("Move Forward"));
    btn_ImageBack = MakeToolButton("btn_ImageBack", QString(), ":/icons/down.svg", panel);
    btn_ImageBack->setToolTip(QStringLiteral("Move Backward"));
    lbl_imagecount = MakeLabel("lbl_imagecount", QStringLiteral("No images"), panel);
    lbl_imagecount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // The view lays out its own cells and accepts dropped files.
    iem = Named(new ThumbnailView(panel), "iem");
    iem->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scrolling view reports this position relative to its viewport, so it is mapped from there;
    // mapping from the view itself would shift the menu by the frame. popup returns at once and
    // does not wait for a choice.
    connect(iem, &QListView::customContextMenuRequested, this,
            [this](const QPoint& pos) { skpm_iem->popup(iem->viewport()->mapToGlobal(pos)); });

    // The hint lies over the empty list as a child of the viewport, where no layout manages it.
    // Its size therefore comes from adjustSize once its own layout is filled.
    panel_tip = Named(new QFrame(iem->viewport()), "panel_tip");
    auto* imageAdd = MakeLabel("imageAdd", QString(), panel_tip);
    imageAdd->setPixmap(QIcon(QStringLiteral(":/icons/add32.svg")).pixmap(32, 32));
    imageAdd->setAlignment(Qt::AlignCenter);
    auto* tip = MakeLabel("lbl_Tip", QStringLiteral("Click here  to add images"), panel_tip);
    auto* dragTip =
        MakeLabel("lbl_dragTip", QStringLiteral("or drag'n'drop your images here "), panel_tip);
    for (QLabel* label : {imageAdd, tip, dragTip}) {
        label->setAlignment(Qt::AlignCenter);
        label->setCursor(Qt::PointingHandCursor);
    }
    auto* tipLayout = new QVBoxLayout(panel_tip);
    tipLayout->setContentsMargins(24, 16, 24, 16);
    tipLayout->setSpacing(4);
    tipLayout->addWidget(imageAdd);
    tipLayout->addWidget(tip);
    tipLayout->addWidget(dragTip);
    panel_tip->adjustSize();
    iem->viewport()->installEventFilter(this);

    auto* tools = new QHBoxLayout;
    tools->setSpacing(2);
    tools->addWidget(btnButton_Add);
    tools->addWidget(btnButton_Remove);
    tools->addWidget(btn_sort);
    tools->addSpacing(6);
    tools->addWidget(btn_ImageFront);
    tools->addWidget(btn_ImageBack);
    tools->addStretch(1);
    tools->addWidget(lbl_imagecount);

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(kPanelMargins);
    layout->setSpacing(6);
    layout->addLayout(tools);
    // The list gets all the height the button row does not need.
    layout->addWidget(iem, 1);
    return panel;
}

QGroupBox* TmainForm::CreateConvertPanel() {
    auto* panel = Named(new QGroupBox(QStringLiteral("Convert"), this), "panel_convert");
    lbl_desFolder = MakeLabel("lbl_desFolder", QStringLiteral("&Destination Folder:"), panel);
    auto* label = lbl_desFolder;
    Edit_Dir = Named(new QComboBox(panel), "Edit_Dir");
    Edit_Dir->setEditable(true);
    // Pressing Enter must not add the typed text to the list. RememberDestination puts a folder in
    // after a conversion, without duplicates and with at most eight entries.
    Edit_Dir->setInsertPolicy(QComboBox::NoInsert);
    Edit_Dir->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Edit_Dir->setMinimumContentsLength(20);
    // Needs cbb_compression from the settings panel. The drop-down owns the delegate, as a view
    // does not take ownership of one.
    Edit_Dir->setItemDelegate(new MatchingRowDelegate(cbb_compression, Edit_Dir));
    label->setBuddy(Edit_Dir);
    btn_browse = Named(new QPushButton(QStringLiteral("&Browse..."), panel), "btn_browse");
    btn_openDir = Named(new QPushButton(QStringLiteral("&Open"), panel), "btn_openDir");
    cb_originalFolder =
        Named(new QCheckBox(QStringLiteral("Save &in the same folder as source"), panel),
              "cb_originalFolder");
    connect(cb_originalFolder, &QCheckBox::clicked, this, &TmainForm::cb_originalFolderClick);
    // Fires for typed text and also when code sets it, so a folder chosen in BrowseDesFolderClick
    // reaches the same handler.
    connect(Edit_Dir, &QComboBox::editTextChanged, this, &TmainForm::Edit_DirChange);
    img_convert = Named(new QToolButton(panel), "img_convert");
    img_convert->setText(QStringLiteral("Convert"));
    img_convert->setToolTip(QStringLiteral("Convert"));
    // The picture (one of three states) carries the caption itself.
    img_convert->setIconSize(QSize(64, 64));
    img_convert->setToolButtonStyle(Qt::ToolButtonIconOnly);
    img_convert->setAutoRaise(true);
    // A fixed size leaves 8 pixels around the 64-pixel picture and keeps the panel still when
    // SetConvertPicture swaps pictures.
    img_convert->setFixedSize(80, 80);
    img_convert->setCursor(Qt::PointingHandCursor);

    auto* layout = new QGridLayout(panel);
    layout->setContentsMargins(kPanelMargins);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(8);
    layout->addWidget(label, 0, 0);
    layout->addWidget(Edit_Dir, 0, 1);
    layout->addWidget(btn_browse, 0, 2);
    layout->addWidget(btn_openDir, 0, 3);
    layout->addWidget(cb_originalFolder, 1, 1, 1, 3);
    layout->addItem(new QSpacerItem(12, 1), 0, 4);
    // Spans both rows, so the button is centred beside the destination and the check box under it.
    // The spacer in column 4 sets it apart from the Open button.
    layout->addWidget(img_convert, 0, 5, 2, 1, Qt::AlignVCenter);
    layout->setColumnStretch(1, 1);
    return panel;
}

// Moves the name field to another row while keeping its columns. The field leaves its old cell
// first; on the first call there is none and the removal does nothing. Removal neither deletes nor
// hides the field, so callers decide about visibility separately.
void TmainForm::PlaceNameField(int row) {
    FNamingGrid->removeWidget(edt_name);
    FNamingGrid->addWidget(edt_name, row, 1, 1, 3);
}

// Label and name move together so that they stay on one row; the name spans the same columns as
// the name field.
void TmainForm::PlaceOutputRow(int row) {
    FNamingGrid->removeWidget(lbl_output);
    FNamingGrid->removeWidget(lbl_name);
    FNamingGrid->addWidget(lbl_output, row, 0);
    FNamingGrid->addWidget(lbl_name, row, 1, 1, 3);
}

// Three naming rows as designed put the block's first row after the third
// naming row; the short layout puts it in the third row's place.
void TmainForm::FillOcrLanguages(const QString& saved) {
    const QStringList installed = imaging::InstalledOcrLanguages();
    // The list is rebuilt from scratch, so a second call does not double the entries. Filling it
    // selects the first row.
    cbb_ocrLanguage->clear();
    cbb_ocrLanguage->addItems(installed);
    // A combination kept from an earlier choice stays offered while all of
    // its languages are installed.
    if (!saved.isEmpty() && !installed.contains(saved) && !installed.isEmpty() &&
        imaging::MissingOcrLanguages(saved).isEmpty())
        cbb_ocrLanguage->addItem(saved);
    // A saved language that is no longer installed gives -1, and the first row selected while
    // filling stays chosen. The same happens without a saved choice when "eng" is missing.
    const int chosen = cbb_ocrLanguage->findText(saved.isEmpty() ? QStringLiteral("eng") : saved);
    if (chosen >= 0)
        cbb_ocrLanguage->setCurrentIndex(chosen);
    const bool any = !installed.isEmpty();
    const QString tip =
        any ? QString()
            : QStringLiteral("No OCR language is installed: install the Debian package "
                             "tesseract-ocr-eng (or tesseract-ocr-LANG for another language)");
    cb_ocr->setEnabled(any);
    cb_ocr->setToolTip(tip);
    cbb_ocrLanguage->setToolTip(tip);
    // A disabled box must not stay ticked, or it would promise text recognition that
    // FillFormatInfo does not request while the box is disabled.
    if (!any)
        cb_ocr->setChecked(false);
    // Set directly because toggled fires only on a change: a box that was unticked all along would
    // leave the language list enabled.
    cbb_ocrLanguage->setEnabled(any && cb_ocr->isChecked());
}

// Can be called again whenever FSettingsTop changes, since each widget is taken out of its cell
// before it is placed anew. A hidden row stays hidden through the move.
void TmainForm::PlaceLowerSettings() {
    // The offset moves the whole block by one row. The Title field, row 11 in the block, lands on
    // kRowThird + 12 in the tall layout and on kRowThird + 11 in the short one.
    const int first = FSettingsTop == kSettingsTopTall ? kRowThird + 1 : kRowThird;
    for (const LowerItem& item : FLowerSettings) {
        FNamingGrid->removeWidget(item.widget);
        FNamingGrid->addWidget(item.widget, first + item.row, item.column, 1, item.columnSpan);
    }
}
