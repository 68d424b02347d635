/*
 * Paints one list cell from what the model's roles return for its index, layering card, shadow,
 * picture, caption and focus frame in that order. The picture area is either the finished pixmap
 * or, while one is awaited, a flat rectangle of the announced size, so the layout is the same
 * before and after it arrives. Nothing is kept between calls: geometry comes from the option's
 * rectangle and the view's constants.
 */
#include "app/ThumbnailDelegate.h"

#include "app/ThumbnailModel.h"
#include "app/ThumbnailView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

const QColor kCard(255, 255, 255);
const QColor kCardBorder(214, 219, 227);
const QColor kSelectedGround(193, 220, 252);
const QColor kAccent(37, 99, 235);
const QColor kPlaceholder(226, 229, 234);
constexpr qreal kRadius = 6;

// A soft shadow: a few widening, fading outlines below and around the picture.
void DrawShadow(QPainter* painter, const QRectF& picture) {
    painter->setPen(Qt::NoPen);
    for (int i = 4; i >= 1; --i) {
        painter->setBrush(QColor(0, 0, 0, 14));
        // The four translucent shapes overlap, so the shade is darkest next to the picture. The
        // outermost (i = 4) reaches 2 units sideways, 1 up and 4 down, which makes the shadow fall
        // downwards.
        painter->drawRoundedRect(picture.adjusted(-i / 2.0, -i / 4.0, i / 2.0, i), 2 + i / 2.0,
                                 2 + i / 2.0);
    }
}

} // namespace

void ThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect cell = option.rect;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool focused =
        option.state.testFlag(QStyle::State_HasFocus) && option.widget && option.widget->hasFocus();

    // Insetting by half a unit centres the one-unit border on pixel middles, so it stays crisp
    // under antialiasing and inside the cell.
    const QRectF card = QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QPen(selected ? kAccent : kCardBorder, 1));
    painter->setBrush(selected ? kSelectedGround : kCard);
    painter->drawRoundedRect(card, kRadius, kRadius);

    const QRect box(cell.left(), cell.top(), cell.width(),
                    cell.height() - ThumbnailView::kCaptionHeight);
    const QPixmap thumbnail = index.data(Qt::DecorationRole).value<QPixmap>();
    // A thumbnail still being made is shown as a plain card of its size.
    const QSize pending = index.data(ThumbnailModel::PendingSizeRole).toSize();
    // Made at the screen's pixel density: its size in layout units counts.
    const QSize shown = !thumbnail.isNull() ? thumbnail.deviceIndependentSize().toSize() : pending;
    if (shown.isValid()) {
        QSize size = shown;
        size.scale(box.size() - QSize(12, 12), Qt::KeepAspectRatio);
        // scale() also enlarges, so boundedTo() caps the result at the shown size. In a 118 by 108
        // box the limit is 106 by 96: a 200 by 100 picture becomes 106 by 53, while a 40 by 30 one
        // stays as it is.
        QRect picture(QPoint(0, 0), size.boundedTo(shown));
        picture.moveCenter(box.center() + QPoint(0, 2));
        DrawShadow(painter, picture);
        if (thumbnail.isNull())
            painter->fillRect(picture, kPlaceholder);
        else
            painter->drawPixmap(picture, thumbnail);
    }

    // QRect::bottom() is the last row inside the box, so one more is the first row of the caption
    // strip.
    const QRect caption(cell.left() + 4, box.bottom() + 1, cell.width() - 8,
                        ThumbnailView::kCaptionHeight - 2);
    const QString text = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                       Qt::ElideLeft, caption.width());
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(caption, Qt::AlignHCenter | Qt::AlignVCenter, text);

    // The keyboard's place in the list.
    if (focused) {
        painter->setPen(QPen(kAccent, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(cell).adjusted(1, 1, -1, -1), kRadius, kRadius);
    }
    painter->restore();
}

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {ThumbnailView::kCellWidth, ThumbnailView::kCellHeight};
}
