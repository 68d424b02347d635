#pragma once

// The Page Layout dialog: orientation, margins, alignment, fit, pictures per
// page and the gap between them, with a live preview of the first page.

#include "dialogs/UnitSkinData.h"
#include "model/PageLayout.h"

#include <QDialog>
#include <QImage>
#include <QList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TLayoutPreview;

// A picture of the list as the preview shows it.
struct TPreviewPicture {
    QImage thumbnail;
    int width = 0; // pixels as shown
    int height = 0;
    double dpiX = 0; // recorded resolution, 0 when none
    double dpiY = 0;
};

class TpageLayoutDlg : public QDialog {
    Q_OBJECT
public:
    explicit TpageLayoutDlg(QWidget* owner);

    // `pageW` x `pageH`: the chosen page size in points; `oneDocument`: only
    // one multipage document takes several pictures per page.
    void Initialize(const QString& skinName, const TPageLayout& layout, int pageW, int pageH,
                    bool oneDocument, const QList<TPreviewPicture>& pictures);
    // The choices as they stand (the last good margins and gap).
    TPageLayout Layout() const { return FLayout; }

private:
    void FillFromLayout();
    void ChoiceChange();
    void MarginChange();
    void GapChange();
    // The layout with these margins and gap, or a message and false when
    // they leave no room on the page.
    bool Acceptable(const TPageLayout& layout, const QString& option);

    TPageLayout FLayout;
    int FPageW = 595;
    int FPageH = 842;
    bool FOneDocument = true;
    bool FFilling = false;
    QComboBox* cbb_orientation;
    QLineEdit* edt_margin;
    QComboBox* cbb_align;
    QComboBox* cbb_fit;
    QComboBox* cbb_perPage;
    QSpinBox* spn_cols;
    QSpinBox* spn_rows;
    QLineEdit* edt_gap;
    QLabel* lbl_perPageNote;
    TLayoutPreview* pnl_preview;
    QPushButton* btn_default;
    QPushButton* btn_ok;
    QPushButton* btn_cancel;
    TSkinData skin;
};
