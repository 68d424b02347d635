/*
 * Edits a copy of a page layout and shows each accepted change in a small drawing of the first
 * page. Initialize stores the layout and page size and fills the controls; from then on the
 * control signals lead to ChoiceChange, MarginChange or GapChange. Each of these builds a
 * candidate from FLayout, has Acceptable check it against the page, and stores it only if it
 * passes, so FLayout is the last good state that refused input falls back to. FFilling marks the
 * times when the code itself writes to the controls, so that their signals are not taken for user
 * input.
 */
#include "dialogs/UnitPageLayoutDlg.h"

#include "dialogs/UnitMessageBox.h"
#include "engine/PageLayoutText.h"
#include "imaging/PageLayout.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Must equal the number of entries in kPerPageGrids: the constructor adds one list item per entry
// and then "Grid", and the index is used to tell the two apart.
constexpr int kCustomGrid = 9; // the per-page list's entry after the fixed counts

} // namespace

// The first page as it will be: its outline, the area inside the margins and
// the first pictures placed by the engine's own rule.
class TLayoutPreview : public QWidget {
public:
    explicit TLayoutPreview(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("pnl_preview"));
        setMinimumSize(220, 240);
        setAccessibleName(QStringLiteral("Preview of the first page"));
    }

    // Replaces both the page and the pictures; SetParams below keeps the pictures, which do not
    // change while the user edits the layout.
    void SetPage(const imaging::PdfPageParams& params, const QList<TPreviewPicture>& pictures) {
        FParams = params;
        FPictures = pictures;
        update();
    }

    void SetParams(const imaging::PdfPageParams& params) {
        FParams = params;
        update();
    }

    // The page as last laid out.
    imaging::PageGeometry Geometry() const {
        std::vector<imaging::LayoutPicture> shown;
        // At least one cell, so that the loop below can take a picture even from a layout that
        // counts none.
        const int cells = std::max(1, FParams.layout.Cells());
        for (const TPreviewPicture& p : FPictures) {
            if (static_cast<int>(shown.size()) >= cells)
                break;
            // A size left at its default of 0 is raised to 1, so that no picture without width or
            // height goes into the layout.
            shown.push_back({std::max(1, p.width), std::max(1, p.height), p.dpiX, p.dpiY});
        }
        // With no picture in the list, a stand-in shows where one would go.
        if (shown.empty())
            shown.push_back({800, 600, 0, 0});
        return imaging::LayoutPage(FParams, shown);
    }

protected:
    // Lays the page out anew on each paint instead of keeping a result, so a setter only has to
    // store its values and call update().
    void paintEvent(QPaintEvent*) override {
        const imaging::PageGeometry page = Geometry();
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF room = QRectF(rect()).adjusted(8, 8, -8, -8);
        // The smaller ratio lets the whole page fit. At the minimum size of 220 x 240 the room is
        // 204 x 224; for a page of 595 x 842 the ratios are about 0.343 and 0.266, so the page is
        // drawn about 158 x 224 and centred.
        const double scale = std::min(room.width() / page.pageW, room.height() / page.pageH);
        const QSizeF size(page.pageW * scale, page.pageH * scale);
        const QPointF origin(room.center().x() - size.width() / 2,
                             room.center().y() - size.height() / 2);
        // PDF points (origin bottom-left) to the widget.
        const auto toWidget = [&](const imaging::PdfRect& r) {
            // PDF measures y upwards from the bottom edge, the widget downwards from the top. On a
            // page 842 high, a rectangle with y 700 and height 100 has its top 842 - 700 - 100 =
            // 42 points below the page's top edge.
            return QRectF(origin.x() + r.x * scale, origin.y() + (page.pageH - r.y - r.h) * scale,
                          r.w * scale, r.h * scale);
        };
        painter.fillRect(QRectF(origin, size), Qt::white);
        painter.setPen(QPen(Qt::darkGray, 1));
        painter.drawRect(QRectF(origin, size));
        for (size_t k = 0; k < page.pictures.size(); ++k) {
            const imaging::PlacedPicture& placed = page.pictures[k];
            const QRectF cell = toWidget(placed.clip);
            painter.setPen(QPen(QColor(160, 170, 200), 1, Qt::DashLine));
            painter.drawRect(cell);
            painter.save();
            // The draw rectangle may reach beyond its cell when the picture fills it; the clip
            // cuts that off, and save and restore keep it from affecting the next cell's outline.
            painter.setClipRect(cell);
            const QRectF target = toWidget(placed.draw);
            if (k < static_cast<size_t>(FPictures.size()) && !FPictures[k].thumbnail.isNull())
                painter.drawImage(target, FPictures[k].thumbnail);
            else
                painter.fillRect(target, QColor(200, 210, 230));
            painter.restore();
        }
    }

private:
    imaging::PdfPageParams FParams;
    QList<TPreviewPicture> FPictures;
};

// Builds the controls and their connections only. They show no meaningful layout until Initialize
// has run.
TpageLayoutDlg::TpageLayoutDlg(QWidget* owner)
    : QDialog(owner), cbb_orientation(new QComboBox(this)), edt_margin(new QLineEdit(this)),
      cbb_align(new QComboBox(this)), cbb_fit(new QComboBox(this)),
      cbb_perPage(new QComboBox(this)), spn_cols(new QSpinBox(this)), spn_rows(new QSpinBox(this)),
      edt_gap(new QLineEdit(this)), lbl_perPageNote(new QLabel(this)),
      pnl_preview(new TLayoutPreview(this)),
      btn_default(new QPushButton(QStringLiteral("&Default"), this)),
      btn_ok(new QPushButton(QStringLiteral("OK"), this)),
      btn_cancel(new QPushButton(QStringLiteral("Cancel"), this)), skin(this) {
    setObjectName(QStringLiteral("pageLayoutDlg"));
    setWindowTitle(QStringLiteral("Page Layout"));
    const struct {
        QWidget* widget;
        const char* name;
        const char* accessible;
    } names[] = {
        {cbb_orientation, "cbb_orientation", "Orientation"},
        {edt_margin, "edt_margin", "Margins"},
        {cbb_align, "cbb_align", "Alignment"},
        {cbb_fit, "cbb_fit", "Fit"},
        {cbb_perPage, "cbb_perPage", "Pictures per page"},
        {spn_cols, "spn_cols", "Columns"},
        {spn_rows, "spn_rows", "Rows"},
        {edt_gap, "edt_gap", "Gap between pictures"},
        {lbl_perPageNote, "lbl_perPageNote", "Note on pictures per page"},
        {btn_default, "btn_default", "Default layout"},
        {btn_ok, "btn_ok", "OK"},
        {btn_cancel, "btn_cancel", "Cancel"},
    };
    for (const auto& n : names) {
        n.widget->setObjectName(QLatin1String(n.name));
        n.widget->setAccessibleName(QLatin1String(n.accessible));
    }
    // The item order in this list and the next two must follow the enumerators of
    // TPageOrientation, TPageAlign and TPageFit, since the list index is cast to the enum and
    // back.
    cbb_orientation->addItems({QStringLiteral("Portrait"), QStringLiteral("Landscape"),
                               QStringLiteral("Auto (each page follows its picture)")});
    cbb_align->addItems({QStringLiteral("Top-left"), QStringLiteral("Centred")});
    cbb_fit->addItems({QStringLiteral("Fit (small pictures enlarged)"),
                       QStringLiteral("Shrink only (small pictures keep their size)"),
                       QStringLiteral("Fill (the overflow is cut off)")});
    // The first number of each entry is its picture count, which serves as the item's text and is
    // matched again in FillFromLayout.
    for (const auto& grid : kPerPageGrids)
        cbb_perPage->addItem(QString::number(grid[0]));
    cbb_perPage->addItem(QStringLiteral("Grid"));
    for (QSpinBox* spin : {spn_cols, spn_rows})
        spin->setRange(1, 16);
    edt_margin->setToolTip(QStringLiteral("Millimetres for all sides, or top,right,bottom,left; "
                                          "in and pt suffixes are accepted (0.5in)"));
    edt_gap->setToolTip(QStringLiteral("Millimetres, or with an in or pt suffix"));
    lbl_perPageNote->setWordWrap(true);
    lbl_perPageNote->setText(
        QStringLiteral("Several pictures per page need one multipage PDF file."));

    auto* form = new QFormLayout;
    const auto addRow = [&](const QString& text, QWidget* field) {
        auto* label = new QLabel(text, this);
        // The buddy makes the letter marked with & in the label move the focus to the field.
        label->setBuddy(field);
        form->addRow(label, field);
    };
    addRow(QStringLiteral("&Orientation:"), cbb_orientation);
    addRow(QStringLiteral("&Margins (mm):"), edt_margin);
    addRow(QStringLiteral("&Alignment:"), cbb_align);
    addRow(QStringLiteral("&Fit:"), cbb_fit);
    auto* cells = new QHBoxLayout;
    cells->addWidget(cbb_perPage);
    cells->addWidget(spn_cols);
    cells->addWidget(new QLabel(QStringLiteral("x"), this));
    cells->addWidget(spn_rows);
    cells->addStretch(1);
    auto* cellsBox = new QWidget(this);
    cellsBox->setLayout(cells);
    cells->setContentsMargins(0, 0, 0, 0);
    // Made without addRow because the field of this row is a box of several inputs, and the buddy
    // has to be the list inside it.
    auto* perPageLabel = new QLabel(QStringLiteral("&Pictures per page:"), this);
    perPageLabel->setBuddy(cbb_perPage);
    form->addRow(perPageLabel, cellsBox);
    form->addRow(QString(), lbl_perPageNote);
    addRow(QStringLiteral("&Gap (mm):"), edt_gap);

    auto* top = new QHBoxLayout;
    top->addLayout(form, 1);
    top->addWidget(pnl_preview, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btn_default);
    buttons->addStretch(1);
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    btn_ok->setDefault(true);
    btn_ok->setAutoDefault(true);

    setTabOrder(cbb_orientation, edt_margin);
    setTabOrder(edt_margin, cbb_align);
    setTabOrder(cbb_align, cbb_fit);
    setTabOrder(cbb_fit, cbb_perPage);
    setTabOrder(cbb_perPage, spn_cols);
    setTabOrder(spn_cols, spn_rows);
    setTabOrder(spn_rows, edt_gap);
    setTabOrder(edt_gap, btn_default);
    setTabOrder(btn_default, btn_ok);
    setTabOrder(btn_ok, btn_cancel);

    // Connected only after the lists and ranges are set: the first item added moves a list's index
    // from -1 to 0, and setRange lifts a spin box from 0 to 1, and either would already call
    // ChoiceChange.
    for (QComboBox* list : {cbb_orientation, cbb_align, cbb_fit, cbb_perPage})
        connect(list, &QComboBox::currentIndexChanged, this, &TpageLayoutDlg::ChoiceChange);
    for (QSpinBox* spin : {spn_cols, spn_rows})
        connect(spin, &QSpinBox::valueChanged, this, &TpageLayoutDlg::ChoiceChange);
    // editingFinished comes on Enter or when the field loses the focus, not on each key, so a
    // half-typed value such as "0." is not judged too early.
    connect(edt_margin, &QLineEdit::editingFinished, this, &TpageLayoutDlg::MarginChange);
    connect(edt_gap, &QLineEdit::editingFinished, this, &TpageLayoutDlg::GapChange);
    connect(btn_default, &QPushButton::clicked, this, [this] {
        // No control here shows pictureSize, so resetting to the defaults carries the caller's
        // value over.
        const bool pictureSize = FLayout.pictureSize;
        FLayout = TPageLayout{};
        FLayout.pictureSize = pictureSize;
        FillFromLayout();
    });
    connect(btn_ok, &QPushButton::clicked, this, [this] {
        // A field being edited counts as left, so a bad value is refused
        // before the dialog closes.
        MarginChange();
        GapChange();
        // Refused text has been replaced by the last good value by now, so Layout() returns what
        // the fields show.
        accept();
    });
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Call before showing the dialog, with a layout that leaves room on this page, as it is the first
// state that refused input falls back to. The page size and pictures are set before
// FillFromLayout, whose closing ChoiceChange checks against that size and hands the preview new
// parameters but no pictures.
void TpageLayoutDlg::Initialize(const QString& skinName, const TPageLayout& layout, int pageW,
                                int pageH, bool oneDocument,
                                const QList<TPreviewPicture>& pictures) {
    ApplySkinFile(skin, skinName);
    FLayout = layout;
    FPageW = pageW;
    FPageH = pageH;
    FOneDocument = oneDocument;
    imaging::PdfPageParams params;
    params.pageW = pageW;
    params.pageH = pageH;
    params.layout = layout;
    pnl_preview->SetPage(params, pictures);
    FillFromLayout();
}

// Writes FLayout into all controls with FFilling raised. Without the flag the first
// setCurrentIndex would call ChoiceChange, which would read the controls not yet filled and
// overwrite FLayout with their old values. The single ChoiceChange at the end then updates the
// enabled states and the preview.
void TpageLayoutDlg::FillFromLayout() {
    FFilling = true;
    cbb_orientation->setCurrentIndex(static_cast<int>(FLayout.orientation));
    edt_margin->setText(engine::MarginsToText(FLayout.margins));
    cbb_align->setCurrentIndex(static_cast<int>(FLayout.align));
    cbb_fit->setCurrentIndex(static_cast<int>(FLayout.fit));
    // A layout with its own columns and rows has perPage 0; when no fixed count matches, the index
    // stays on "Grid".
    int perPageIndex = kCustomGrid;
    for (int i = 0; i < static_cast<int>(kPerPageGrids.size()); ++i)
        if (FLayout.perPage == kPerPageGrids[i][0])
            perPageIndex = i;
    cbb_perPage->setCurrentIndex(FOneDocument ? perPageIndex : 0);
    // Columns and rows are 0 while a fixed count is chosen, but the spin boxes start at 1.
    spn_cols->setValue(std::max(1, FLayout.cols));
    spn_rows->setValue(std::max(1, FLayout.rows));
    // The margin formatter is reused by giving it the gap for all four sides.
    edt_gap->setText(engine::MarginsToText({FLayout.gap, FLayout.gap, FLayout.gap, FLayout.gap}));
    FFilling = false;
    ChoiceChange();
}

// Only checks and reports; storing the layout is left to the caller. The text in `what` opens the
// sentence, as in "These margins leave no room for a picture on the page."
bool TpageLayoutDlg::Acceptable(const TPageLayout& layout, const QString& what) {
    if (imaging::LayoutLeavesRoom(layout, FPageW, FPageH))
        return true;
    ShowMessage(this, &skin, ports::MsgKind::Warning,
                what + QStringLiteral(" leave no room for a picture on the page."));
    return false;
}

void TpageLayoutDlg::ChoiceChange() {
    if (FFilling)
        return;
    // Changes are made to a copy, so a refused choice leaves FLayout as it was. Margins and gap
    // come along unchanged, since their own handlers store them.
    TPageLayout next = FLayout;
    next.orientation = static_cast<TPageOrientation>(cbb_orientation->currentIndex());
    next.align = static_cast<TPageAlign>(cbb_align->currentIndex());
    next.fit = static_cast<TPageFit>(cbb_fit->currentIndex());
    const int index = cbb_perPage->currentIndex();
    // A fixed count and an own grid exclude each other: a count clears columns and rows, while a 3
    // x 2 grid is stored as perPage 0, cols 3, rows 2.
    if (index >= 0 && index < kCustomGrid) {
        next.perPage = kPerPageGrids[index][0];
        next.cols = next.rows = 0;
    } else {
        next.perPage = 0;
        next.cols = spn_cols->value();
        next.rows = spn_rows->value();
    }
    // Overrides whatever the list shows: with separate documents each page holds one picture.
    if (!FOneDocument) {
        next.perPage = 1;
        next.cols = next.rows = 0;
    }
    if (Acceptable(next, QStringLiteral("The margins and gap with this choice"))) {
        FLayout = next;
    } else {
        FillFromLayout(); // back to the last good choice
        // FillFromLayout has already run this method again for the restored layout, so the enabled
        // states and the preview are up to date.
        return;
    }
    const bool grid = FOneDocument && index == kCustomGrid;
    spn_cols->setEnabled(grid);
    spn_rows->setEnabled(grid);
    cbb_perPage->setEnabled(FOneDocument);
    lbl_perPageNote->setVisible(!FOneDocument);
    // A gap lies between pictures, so its field is of use only with more than one cell.
    const bool several = FLayout.Cells() > 1;
    edt_gap->setEnabled(several);
    imaging::PdfPageParams params;
    params.pageW = FPageW;
    params.pageH = FPageH;
    params.layout = FLayout;
    pnl_preview->SetParams(params);
}

// Parses the field, checks the result against the page and stores it if both succeed. In either
// case the field is rewritten from FLayout, so accepted text appears in the formatter's own form
// and refused text gives way to the last good margins.
void TpageLayoutDlg::MarginChange() {
    std::array<double, 4> margins{};
    QString problem;
    TPageLayout next = FLayout;
    if (!engine::MarginsFromText(edt_margin->text(), &margins, &problem)) {
        ShowMessage(this, &skin, ports::MsgKind::Warning,
                    QStringLiteral("Margins: ") + problem + QLatin1Char('.'));
    } else {
        next.margins = margins;
        if (Acceptable(next, QStringLiteral("These margins")))
            FLayout = next;
    }
    FFilling = true;
    edt_margin->setText(engine::MarginsToText(FLayout.margins));
    FFilling = false;
    // Carries the new margins to the preview; the lists are read again but have not changed.
    ChoiceChange();
}

// Takes the same path as MarginChange: parse, check, store or keep, then rewrite the field.
void TpageLayoutDlg::GapChange() {
    double gap = 0;
    TPageLayout next = FLayout;
    // LengthFromText gives no reason for a refusal, unlike MarginsFromText, so the message is
    // worded here and quotes the text as typed.
    if (!engine::LengthFromText(edt_gap->text(), &gap)) {
        ShowMessage(this, &skin, ports::MsgKind::Warning,
                    QStringLiteral("Gap: %1 is not a length of 0 or more (a number of "
                                   "millimetres, or with in or pt).")
                        .arg(edt_gap->text().trimmed()));
    } else {
        next.gap = gap;
        if (Acceptable(next, QStringLiteral("This gap and the margins")))
            FLayout = next;
    }
    FFilling = true;
    edt_gap->setText(engine::MarginsToText({FLayout.gap, FLayout.gap, FLayout.gap, FLayout.gap}));
    FFilling = false;
    ChoiceChange();
}
