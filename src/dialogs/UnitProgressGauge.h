#pragma once

// The progress gauge: a bar whose percentage is drawn in two colours, the
// selection text colour over the filled part and the text colour over the
// rest, so it reads as well on the fill as on the track.

#include <QProgressBar>

class TProgressGauge : public QProgressBar {
    Q_OBJECT
public:
    using QProgressBar::QProgressBar;

protected:
    void paintEvent(QPaintEvent* event) override;
};
