#include "app/UnitElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace {

// A file name's extension: a short last part after a dot, without blanks.
qsizetype ExtensionStart(const QString& text) {
    constexpr qsizetype kLongest = 10;
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || text.size() - dot > kLongest)
        return -1;
    for (qsizetype i = dot + 1; i < text.size(); ++i) {
        if (text[i].isSpace())
            return -1;
    }
    return dot;
}

} // namespace

// The extension stays whole; the middle of the rest gives way, with one "…".
QString TElidedLabel::ShownText() const {
    const QString whole = text();
    const QFontMetrics metrics = fontMetrics();
    const int width = contentsRect().width();
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    const qsizetype dot = ExtensionStart(whole);
    if (dot < 0)
        return metrics.elidedText(whole, Qt::ElideMiddle, width);
    const QString tail = whole.mid(dot);
    QString head = metrics.elidedText(whole.left(dot), Qt::ElideMiddle,
                                      width - metrics.horizontalAdvance(tail));
    if (head.isEmpty())
        head = QStringLiteral("…");
    return head + tail;
}

// The layout may give it any width; the text adapts.
QSize TElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3,
            QLabel::minimumSizeHint().height()};
}

void TElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), ShownText(), foregroundRole());
}
