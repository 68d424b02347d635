// The Page Layout button, its dialog, the summary under the page size and
// the layout's keys in the settings file.

#include "app/UnitMainForm.h"

#include "dialogs/UnitPageLayoutDlg.h"
#include "engine/PageLayoutText.h"
#include "imaging/PageLayout.h"
#include "imaging/decoders/RecordedResolution.h"
#include "model/PageSizes.h"
#include "util/IniFile.h"

#include <QComboBox>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>

namespace {

const QString kLayoutSection = QStringLiteral("Settings");

// Points, as "N pt" parts the margin reader takes back unchanged.
QString PointsText(const std::array<double, 4>& m) {
    QStringList parts;
    for (double v : m)
        parts << QString::number(v, 'g', 10) + QStringLiteral("pt");
    return parts.join(QLatin1Char(','));
}

// The page size's short name for the summary: the label's first word, or
// the whole label where two entries share it.
QString ShortPageName(int index) {
    if (index == kPictureSizeIndex)
        return QStringLiteral("Picture size");
    const TPageSize size = PageSizeAt(index);
    const QString label = QLatin1String(size.label);
    const QString word = label.section(QLatin1Char(' '), 0, 0);
    int sharing = 0;
    for (const TPageSize& other : kPageSizes)
        sharing += QLatin1String(other.label).startsWith(word + QLatin1Char(' '));
    return sharing > 1 ? label : word;
}

} // namespace

void TmainForm::PageLayoutClick() {
    const int index = cbb_pdfPageSize->currentIndex();
    const TPageSize page = PageSizeAt(index);
    // The first pictures of the list as the preview shows them: their
    // thumbnails, and their size and resolution as the files record them.
    QList<TPreviewPicture> pictures;
    const int cells = std::max(1, FPageLayout.Cells());
    for (int i = 0; i < iem->ImageCount() && i < std::max(cells, 16); ++i) {
        TPreviewPicture p;
        const QString path = iem->ImageFileName(i);
        p.thumbnail = iem->Model()
                          ->data(iem->Model()->index(i), Qt::DecorationRole)
                          .value<QPixmap>()
                          .toImage();
        QImageReader reader(path);
        reader.setAutoTransform(true);
        QSize size = reader.size();
        if (!p.thumbnail.isNull() && size.isValid() &&
            (p.thumbnail.width() > p.thumbnail.height()) != (size.width() > size.height()))
            size.transpose(); // shown turned by its orientation
        if (!size.isValid() && !p.thumbnail.isNull())
            size = p.thumbnail.size();
        p.width = size.width();
        p.height = size.height();
        const imaging::Resolution resolution = imaging::FileResolution(path);
        p.dpiX = resolution.x;
        p.dpiY = resolution.y;
        pictures << p;
    }
    TPageLayout layout = FPageLayout;
    layout.pictureSize = index == kPictureSizeIndex;
    TpageLayoutDlg dialog(this);
    dialog.Initialize(FSkinName, layout, page.PageW, page.pageH, cb_pdfInOne->isChecked(),
                      pictures);
    if (dialog.exec() != QDialog::Accepted)
        return;
    FPageLayout = dialog.Layout();
    FPageLayout.pictureSize = false; // the page-size list says that
    UpdateLayoutSummary();
}

void TmainForm::UpdateLayoutSummary() {
    TPageLayout shown = FPageLayout;
    const int index = cbb_pdfPageSize->currentIndex();
    shown.pictureSize = index == kPictureSizeIndex;
    // One PDF per picture holds one picture whatever the dialog says.
    if (!cb_pdfInOne->isChecked()) {
        shown.perPage = 1;
        shown.cols = shown.rows = 0;
    }
    const QString summary = engine::LayoutSummary(shown, ShortPageName(index));
    lbl_layoutSummary->setText(summary);
    lbl_layoutSummary->setToolTip(summary);
    lbl_layoutSummary->setVisible(!summary.isEmpty());
}

void TmainForm::LoadPageLayout(IniFile& ini) {
    TPageLayout layout;
    const auto text = [&](const char* key) {
        return ini.ReadString(kLayoutSection, QLatin1String(key), QString());
    };
    // Each value that does not read keeps the default.
    engine::OrientationFromText(text("LayoutOrientation"), &layout.orientation);
    engine::AlignFromText(text("LayoutAlign"), &layout.align);
    engine::FitFromText(text("LayoutFit"), &layout.fit);
    QString problem;
    std::array<double, 4> margins{};
    if (engine::MarginsFromText(text("LayoutMargins"), &margins, &problem))
        layout.margins = margins;
    double gap = 0;
    if (engine::LengthFromText(text("LayoutGap"), &gap))
        layout.gap = gap;
    int cols = 0, rows = 0;
    if (engine::PerPageFromText(text("LayoutPerPage"), &layout.perPage)) {
    } else if (engine::GridFromText(text("LayoutGrid"), &cols, &rows)) {
        layout.perPage = 0;
        layout.cols = cols;
        layout.rows = rows;
    }
    // Margins that leave no room on the stored page size are not taken.
    const TPageSize page = PageSizeAt(cbb_pdfPageSize->currentIndex());
    TPageLayout check = layout;
    check.pictureSize = cbb_pdfPageSize->currentIndex() == kPictureSizeIndex;
    if (!imaging::LayoutLeavesRoom(check, page.PageW, page.pageH)) {
        layout.margins = {};
        layout.gap = TPageLayout{}.gap;
    }
    FPageLayout = layout;
    UpdateLayoutSummary();
}

void TmainForm::SavePageLayout(IniFile& ini) const {
    const TPageLayout& l = FPageLayout;
    ini.WriteString(kLayoutSection, QStringLiteral("LayoutOrientation"),
                    engine::OrientationName(l.orientation));
    ini.WriteString(kLayoutSection, QStringLiteral("LayoutMargins"), PointsText(l.margins));
    ini.WriteString(kLayoutSection, QStringLiteral("LayoutAlign"), engine::AlignName(l.align));
    ini.WriteString(kLayoutSection, QStringLiteral("LayoutFit"), engine::FitName(l.fit));
    ini.WriteString(kLayoutSection, QStringLiteral("LayoutPerPage"),
                    l.perPage > 0 ? QString::number(l.perPage) : QStringLiteral("grid"));
    ini.WriteString(kLayoutSection, QStringLiteral("LayoutGrid"),
                    QStringLiteral("%1x%2").arg(std::max(1, l.cols)).arg(std::max(1, l.rows)));
    ini.WriteString(kLayoutSection, QStringLiteral("LayoutGap"),
                    QString::number(l.gap, 'g', 10) + QStringLiteral("pt"));
}
