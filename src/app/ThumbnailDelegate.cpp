#include "app/ThumbnailDelegate.h"

#include "app/ThumbnailModel.h"
#include "app/ThumbnailView.h"

#include <QPainter>
#include <QPixmap>

namespace {

const QColor kSilver(192, 192, 192);
const QColor kSelectedGround(193, 220, 252);
const QColor kSelectionFrame(Qt::yellow);
const QColor kPlaceholder(222, 222, 222);

} // namespace

void ThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    painter->save();
    const QRect cell = option.rect;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter->fillRect(cell, selected ? kSelectedGround : kSilver);

    const QRect box(cell.left(), cell.top(), cell.width(),
                    cell.height() - ThumbnailView::kCaptionHeight);
    const QPixmap thumbnail = index.data(Qt::DecorationRole).value<QPixmap>();
    // A thumbnail still being made is shown as a plain card of its size.
    const QSize pending = index.data(ThumbnailModel::PendingSizeRole).toSize();
    const QSize shown = !thumbnail.isNull() ? thumbnail.size() : pending;
    if (shown.isValid()) {
        QSize size = shown;
        size.scale(box.size() - QSize(4, 4), Qt::KeepAspectRatio);
        QRect picture(QPoint(0, 0), size.boundedTo(shown));
        picture.moveCenter(box.center());
        painter->setPen(option.palette.color(QPalette::Highlight));
        painter->drawRect(picture.adjusted(-2, -2, 1, 1));
        painter->setPen(kSilver);
        painter->drawRect(picture.adjusted(-1, -1, 0, 0));
        if (thumbnail.isNull())
            painter->fillRect(picture, kPlaceholder);
        else
            painter->drawPixmap(picture, thumbnail);
    }

    const QRect caption(cell.left() + 2, box.bottom() + 1, cell.width() - 4,
                        ThumbnailView::kCaptionHeight);
    const QString text = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                       Qt::ElideLeft, caption.width());
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(caption, Qt::AlignHCenter | Qt::AlignVCenter, text);

    if (selected) {
        painter->setPen(kSelectionFrame);
        painter->drawRect(cell.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {ThumbnailView::kCellWidth, ThumbnailView::kCellHeight};
}
