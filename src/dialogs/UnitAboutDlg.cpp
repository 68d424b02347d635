/*
 * Builds a fixed-size about box and fills it from a product record. The constructor creates the
 * widgets, their layout and the link connections with the texts still empty; Initialize then sets
 * texts and link targets, applies the skin and measures the box again. A click on either address
 * or on the icon goes through OpenLink, which shows an error box when the address cannot be
 * opened.
 */
#include "dialogs/UnitAboutDlg.h"

#include "dialogs/UnitLinkLabel.h"
#include "dialogs/UnitMessageBox.h"
#include "dialogs/UnitOpenUrl.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Plain text keeps characters such as < or & in the product data from being read as markup. The
// mouse flag lets a user select and copy the version or notice.
QLabel* MakeLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

TLinkLabel* MakeLink(const QString& name, QWidget* parent) {
    auto* link = new TLinkLabel(parent);
    link->setObjectName(name);
    return link;
}

} // namespace

// The widgets get the dialog as parent, so Qt deletes them with it.
TFormAboutDlg::TFormAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      lbl_programName(MakeLabel(QStringLiteral("lbl_programName"), this)),
      lbl_version(MakeLabel(QStringLiteral("lbl_version"), this)),
      lbl_copyright(MakeLabel(QStringLiteral("lbl_copyright"), this)),
      lbl_homepageURL(MakeLink(QStringLiteral("lbl_homepageURL"), this)),
      lbl_supprotURL(MakeLink(QStringLiteral("lbl_supprotURL"), this)),
      img_program(MakeLink(QStringLiteral("img_program"), this)),
      btn_aboutOk(new QPushButton(QStringLiteral("OK"), this)), skin(this) {
    // Qt style sheets can select widgets by object name, so renaming one of these can detach a
    // skin's rule from it.
    setObjectName(QStringLiteral("FormAboutDlg"));
    QFont bold = lbl_programName->font();
    bold.setBold(true);
    // Relative to the default font: 10 points become 12.5.
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    lbl_programName->setFont(bold);
    img_program->setFixedSize(32, 32);
    img_program->setPixmap(QIcon(QStringLiteral(":/icons/lumora-jpg2pdf.svg")).pixmap(32, 32));
    btn_aboutOk->setObjectName(QStringLiteral("btn_aboutOk"));
    btn_aboutOk->setDefault(true);
    btn_aboutOk->setMinimumWidth(80);
    connect(btn_aboutOk, &QPushButton::clicked, this, &QDialog::accept);
    // The icon is a link label too, so all three share one slot and differ only in the address
    // they carry.
    for (TLinkLabel* link : {lbl_homepageURL, lbl_supprotURL, img_program})
        connect(link, &TLinkLabel::LinkClicked, this, &TFormAboutDlg::OpenLink);

    auto* links = new QGridLayout;
    links->setHorizontalSpacing(8);
    links->addWidget(new QLabel(QStringLiteral("Homepage:"), this), 0, 0);
    links->addWidget(lbl_homepageURL, 0, 1);
    links->addWidget(new QLabel(QStringLiteral("Support:"), this), 1, 0);
    links->addWidget(lbl_supprotURL, 1, 1);
    // The address column takes the spare width, which keeps the captions narrow and next to their
    // addresses.
    links->setColumnStretch(1, 1);

    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(lbl_programName);
    text->addWidget(lbl_version);
    text->addWidget(lbl_copyright);
    text->addSpacing(10);
    text->addLayout(links);
    text->addStretch(1);

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(img_program, 0, Qt::AlignTop);
    top->addLayout(text, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btn_aboutOk);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 16, 14);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    FitToContents();
}

// Sized by its texts, at least as large as designed: a longer notice, a
// skin's font or another scale must not cut a line.
void TFormAboutDlg::FitToContents() {
    // Makes the layout take in changed texts and fonts before the size hint is read; otherwise the
    // hint could be that of the earlier contents.
    if (QLayout* box = layout())
        box->activate();
    // Each dimension is raised on its own: a hint of 450 by 180 gives 450 by 207.
    setFixedSize(sizeHint().expandedTo(QSize(404, 207)));
}

// The record is only read during the call and no pointer to it is kept.
bool TFormAboutDlg::Initialize(const TProgramInfo* programInfo, const QString& skinName) {
    if (!programInfo)
        return false;
    setWindowTitle(QStringLiteral("About ") + programInfo->AppName);
    img_program->SetLink(programInfo->AppPublisherURL);
    lbl_programName->setText(programInfo->AppName);
    // There is no space before the bracket: version 1.2 with build 345 reads "Version 1.2(Build
    // 345)".
    lbl_version->setText(QStringLiteral("Version ") + programInfo->VersionInfo +
                         QStringLiteral("(Build ") + programInfo->VersionBuild +
                         QStringLiteral(")"));
    lbl_copyright->setText(programInfo->AppCopyright);
    lbl_homepageURL->setText(programInfo->AppPublisherURL);
    lbl_homepageURL->SetLink(programInfo->AppPublisherURL);
    lbl_supprotURL->setText(programInfo->AppSupportURL);
    lbl_supprotURL->SetLink(programInfo->AppSupportURL);
    ApplySkinFile(skin, skinName);
    // Has to follow both the texts and the skin, since either can change the space needed and the
    // size is fixed afterwards.
    FitToContents();
    return true;
}

void TFormAboutDlg::OpenLink(const QString& link) {
    // The box is given this dialog's skin, and the message includes the address so that the user
    // can see which one failed.
    if (!OpenUrl(link))
        ShowMessage(this, &skin, ports::MsgKind::Error, QStringLiteral("Can't open URL:") + link);
}
