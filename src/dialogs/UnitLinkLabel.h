#pragma once

// A label that opens an address when clicked: underlined text, or a picture,
// with a hand cursor.

#include <QLabel>

class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(QWidget* parent = nullptr);

    void SetLink(const QString& link) { FLink = link; }
    QString Link() const { return FLink; }

signals:
    void LinkClicked(const QString& link);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString FLink;
};
