#pragma once

// A one-line label that never cuts a glyph: text wider than the label is
// shortened in its middle with one "…", a file name's extension kept whole.
// text() keeps the whole text, and screen readers read it.

#include <QLabel>

class TElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The text as drawn at the label's present width.
    QString ShownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
