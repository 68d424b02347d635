/*
 * Lists the pictures that could not be added, one row per file with the reason beside it. The
 * constructor sets up an empty two-column list with plural wording; Initialize applies the skin,
 * and FillFileList appends the rows and switches to singular wording for a single file. The dialog
 * only informs: its OK button just accepts.
 */
#include "dialogs/UnitImageExistDlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kPluralCaption = QStringLiteral("Can't Add These Images");
const QString kPluralLabel = QStringLiteral("Can't add these images to image list.");
const QString kSingularCaption = QStringLiteral("Can't Add This Image");
const QString kSingularLabel = QStringLiteral("Can't add this image to image list.");

} // namespace

// The list is a child of the group box and the other widgets are children of the dialog, so Qt
// deletes them all with it.
TimageExistDlg::TimageExistDlg(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      lbl_fileList(new QLabel(kPluralLabel, this)), gb_fileList(new QGroupBox(this)),
      lv1(new QTreeWidget(gb_fileList)), btn_Ok(new QPushButton(QStringLiteral("OK"), this)),
      skin(this) {
    setObjectName(QStringLiteral("imageExistDlg"));
    setWindowTitle(kPluralCaption);
    lbl_fileList->setObjectName(QStringLiteral("lbl_fileList"));
    gb_fileList->setObjectName(QStringLiteral("gb_fileList"));
    lv1->setObjectName(QStringLiteral("lv1"));
    lv1->setAccessibleName(QStringLiteral("Pictures not added"));
    btn_Ok->setObjectName(QStringLiteral("btn_Ok"));

    lv1->setColumnCount(2);
    lv1->setHeaderLabels({QStringLiteral("File name"), QStringLiteral("Type")});
    lv1->setRootIsDecorated(false);
    // Rows stay in the order they are added: existing pictures first, then the invalid ones.
    lv1->setSortingEnabled(false);
    lv1->header()->setSectionsClickable(false);
    // Both columns fit the list: "Type" as wide as its texts, the path in the
    // rest, shortened in its middle (the whole path is its tip).
    lv1->header()->setStretchLastSection(false);
    // The path column has no width of its own and takes what the other leaves, so a long path is
    // shortened instead of widening the list. That is why the horizontal scroll bar can be off.
    lv1->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lv1->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    lv1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lv1->setTextElideMode(Qt::ElideMiddle);

    auto* groupLayout = new QVBoxLayout(gb_fileList);
    groupLayout->addWidget(lv1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_Ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbl_fileList);
    // The stretch gives the list any extra height when the user enlarges the dialog.
    layout->addWidget(gb_fileList, 1);
    layout->addLayout(buttons);
    // Only a starting size; unlike a fixed size, it leaves the dialog resizable for long lists.
    resize(387, 261);

    btn_Ok->setDefault(true);
    connect(btn_Ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TimageExistDlg::Initialize(const QString& skinName) {
    ApplySkinFile(skin, skinName);
}

void TimageExistDlg::FillFileList(const QStringList& existFiles, const QStringList& invalidFiles,
                                  const QStringList& invalidTypes) {
    // The two lists count together: one existing and no invalid file gives the singular, one of
    // each keeps the plural set by the constructor.
    if (existFiles.size() + invalidFiles.size() == 1) {
        lbl_fileList->setText(kSingularLabel);
        setWindowTitle(kSingularCaption);
    }
    const auto addRow = [this](const QString& path, const QString& type) {
        // Created without a parent; addTopLevelItem hands it to the tree, which then owns and
        // deletes it.
        auto* row = new QTreeWidgetItem({path, type});
        row->setToolTip(0, path);
        lv1->addTopLevelItem(row);
    };
    for (const QString& path : existFiles)
        addRow(path, QStringLiteral("Existing image"));
    for (qsizetype i = 0; i < invalidFiles.size(); ++i) {
        // value returns an empty string past the end of the list, so invalidTypes may be shorter
        // than invalidFiles. With two files and one type "TIFF", the first row shows "TIFF" and
        // the second "Invalid image".
        const QString type = invalidTypes.value(i);
        addRow(invalidFiles[i], type.isEmpty() ? QStringLiteral("Invalid image") : type);
    }
}
