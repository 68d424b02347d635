/*
 * Paints the bar through the style with its label suppressed, then draws the label twice at the
 * same place, each time clipped to one side of the fill's edge, so a glyph lying across that edge
 * changes colour in its middle.
 */
#include "dialogs/UnitProgressGauge.h"

#include <QStyleOptionProgressBar>
#include <QStylePainter>

#include <algorithm>

void TProgressGauge::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    const QString label = option.text;
    const bool showLabel = option.textVisible && !label.isEmpty();
    option.textVisible = false;
    option.text.clear();
    painter.drawControl(QStyle::CE_ProgressBar, option);
    if (!showLabel)
        return;

    const QRect contents = style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this);
    // Widened to 64 bits because maximum minus minimum can overflow int. An empty range counts as
    // nothing done; 50 in a range of 0 to 200 fills 75 of 300 pixels.
    const qint64 range = qint64(maximum()) - minimum();
    const double done = range > 0 ? double(qint64(value()) - minimum()) / double(range) : 0.0;
    const int filled = qRound(contents.width() * std::clamp(done, 0.0, 1.0));
    QRect fill = contents;
    fill.setWidth(filled);
    if (layoutDirection() == Qt::RightToLeft)
        fill.moveRight(contents.right());

    const QRegion all(rect());
    painter.setClipRegion(all.subtracted(fill));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(rect(), Qt::AlignCenter, label);
    painter.setClipRegion(QRegion(fill));
    painter.setPen(palette().color(QPalette::HighlightedText));
    painter.drawText(rect(), Qt::AlignCenter, label);
}
