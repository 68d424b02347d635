#pragma once

// Draws one cell of the image list: the thumbnail centred in its box on a
// silver ground, the caption under it cut on the left so that the extension
// stays visible, and a highlight with a thin frame when selected.

#include <QStyledItemDelegate>

class ThumbnailDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
