#pragma once

// Draws one cell of the image list: a rounded card holding the thumbnail with
// a soft shadow and the caption under it, cut on the left so that the
// extension stays visible; a selected card is filled with the selection
// colour, and the current one framed in the accent while the list has focus.

#include <QStyledItemDelegate>

class ThumbnailDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
