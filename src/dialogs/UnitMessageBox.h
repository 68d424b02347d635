#pragma once

// The one way the program asks or tells the user something: a modal box of a
// kind, with a fixed set of buttons, styled with its owner's skin, answering
// with a modal result code.

#include "engine/ports.h"

#include <QString>

#include <functional>

class QWidget;
class TSkinData;

// The application title, used as a caption where a box names the program.
inline const QString kAppTitle = QStringLiteral("Lumora JPG to PDF Converter");

struct TMessageRecord {
    ports::MsgKind kind = ports::MsgKind::Error;
    QString text;
    unsigned buttons = ports::mbOK;
    QString caption;
    QString styleSheet;
    QWidget* owner = nullptr;
};

// When set, answers every box in place of the user and nothing is shown, so
// widget tests never wait on a modal box. Empty by default.
using TMessageHook = std::function<int(const TMessageRecord&)>;
void SetMessageHook(TMessageHook hook);

// Shows the box and returns ports::ModalResult. `buttons` combines
// ports::MsgButton values (OK when 0). An empty caption gives the kind's
// usual title. Texts keep their line breaks as given; only the display turns
// "\r\n" and "\n\r" into one line break.
int ShowMessage(QWidget* owner, const TSkinData* skin, ports::MsgKind kind, const QString& text,
                unsigned buttons = ports::mbOK, const QString& caption = {});

// The same box asked from `above`, a window that may stay on top of the
// others (a progress dialog): the box is stacked over it, centred over
// `owner` and focused, so the question is never hidden behind the window it
// came from.
int ShowMessageAbove(QWidget* owner, QWidget* above, const TSkinData* skin, ports::MsgKind kind,
                     const QString& text, unsigned buttons = ports::mbOK,
                     const QString& caption = {});
