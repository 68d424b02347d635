#include "dialogs/UnitSameNameMessage.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kCaption = QStringLiteral("Such A File Already Exists");
const QString kDefaultTip = QStringLiteral("The file already exists");
const QString kEllipsis = QStringLiteral("...");
constexpr int kFileNameWidth = 422;
constexpr int kCutBeforeOverflow = 5;

// The smallest count of leading characters wider than `width`, or -1 when
// the whole text fits.
qsizetype FirstOverflow(const QString& text, int width,
                        const std::function<int(const QString&)>& measure) {
    if (measure(text) <= width)
        return -1;
    for (qsizetype k = 1; k < text.size(); ++k) {
        if (measure(text.left(k)) > width)
            return k;
    }
    return text.size();
}

// The width a label needs to show `text` on one line. The label's own line
// breaking counts a last glyph that reaches past its advance (a slash often
// does), and rounding up keeps a line that fits here from being wrapped
// again by the label.
int LabelTextWidth(const QFontMetricsF& metrics, const QString& text) {
    qreal width = metrics.horizontalAdvance(text);
    if (!text.isEmpty())
        width += std::max<qreal>(0, -metrics.rightBearing(text.back()));
    return static_cast<int>(std::ceil(width));
}

} // namespace

QString TwoLineFileName(const QString& text, int width,
                        const std::function<int(const QString&)>& measure) {
    const qsizetype k = FirstOverflow(text, width, measure);
    if (k < 0)
        return text;
    const QString first = text.left(k - 1);
    const QString rest = text.mid(k - 1);
    const qsizetype m = FirstOverflow(rest, width, measure);
    if (m < 0)
        return first + QLatin1Char('\n') + rest;
    const qsizetype kept = std::max<qsizetype>(0, m - kCutBeforeOverflow);
    return first + QLatin1Char('\n') + rest.left(kept) + kEllipsis;
}

TSameNameMsgDlg::TSameNameMsgDlg(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      lbl_tip(new QLabel(kDefaultTip, this)), lbl_fileName(new QLabel(this)),
      cb_applytoall(new QCheckBox(QStringLiteral("Apply to all"), this)), skin(this) {
    setObjectName(QStringLiteral("sameNameMsgDlg"));
    setWindowTitle(kCaption);
    lbl_tip->setObjectName(QStringLiteral("lbl_tip"));
    lbl_fileName->setObjectName(QStringLiteral("lbl_fileName"));
    // A file name is never markup, whatever characters it holds.
    lbl_fileName->setTextFormat(Qt::PlainText);
    lbl_fileName->setWordWrap(true);
    lbl_fileName->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbl_fileName->setFixedWidth(kFileNameWidth);
    cb_applytoall->setObjectName(QStringLiteral("cb_applytoall"));

    btn_Rename = AddButton(QStringLiteral("Rename"), "btn_Rename", ports::mrRename);
    btn_Overwrite = AddButton(QStringLiteral("Overwrite"), "btn_Overwrite", ports::mrOk);
    btn_Skip = AddButton(QStringLiteral("Skip"), "btn_Skip", ports::mrSkip);
    btn_Cancel = AddButton(QStringLiteral("Cancel"), "btn_Cancel", ports::mrCancel);
    btn_Rename->setDefault(true);

    auto* row = new QHBoxLayout;
    row->addWidget(cb_applytoall);
    row->addStretch(1);
    for (QPushButton* button : {btn_Rename, btn_Overwrite, btn_Skip, btn_Cancel})
        row->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addWidget(lbl_tip);
    layout->addWidget(lbl_fileName);
    layout->addSpacing(4);
    layout->addLayout(row);
    // The window takes exactly the room its contents need; the user cannot
    // resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    FitFileNameHeight();
    btn_Rename->setFocus();
}

QPushButton* TSameNameMsgDlg::AddButton(const QString& text, const char* name, int code) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(QLatin1String(name));
    connect(button, &QPushButton::clicked, this, [this, code] { done(code); });
    return button;
}

void TSameNameMsgDlg::Initialize(const QString& skinName, const QString& tip, bool applyToAll) {
    ApplySkinFile(skin, skinName);
    lbl_tip->setText(tip);
    cb_applytoall->setVisible(applyToAll);
    cb_applytoall->setChecked(false);
    FitFileNameHeight();
}

void TSameNameMsgDlg::SetFileName(const QString& fileName) {
    // A skin may change the label's font; measure with the one it shows.
    lbl_fileName->ensurePolished();
    const QFontMetricsF metrics(lbl_fileName->font());
    const auto measure = [&metrics](const QString& s) { return LabelTextWidth(metrics, s); };
    lbl_fileName->setText(TwoLineFileName(fileName, lbl_fileName->contentsRect().width(), measure));
}

int TSameNameMsgDlg::ShowModal() {
    btn_Rename->setFocus();
    const int code = exec();
    switch (code) {
    case ports::mrRename:
    case ports::mrOk:
    case ports::mrSkip:
    case ports::mrCancel:
        return code;
    default:
        return ports::mrCancel;
    }
}

bool TSameNameMsgDlg::GetApplyToALL() const {
    return cb_applytoall->isChecked();
}

void TSameNameMsgDlg::reject() {
    done(ports::mrCancel);
}

void TSameNameMsgDlg::FitFileNameHeight() {
    lbl_fileName->ensurePolished();
    const QFontMetrics metrics(lbl_fileName->font());
    const QMargins margins = lbl_fileName->contentsMargins();
    lbl_fileName->setFixedHeight(metrics.lineSpacing() * 2 + margins.top() + margins.bottom());
}
