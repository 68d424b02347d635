/*
 * Turns a message's id and fields into the text the window shows. Most ids join a fixed sentence
 * to the path, some stand alone, and the two for overlong names carry the sender's explanation in
 * `detail`. Nothing is shown or asked here.
 */
#include "engine/MessageText.h"

namespace engine {

QString WindowText(const ports::Message& msg) {
    switch (msg.id) {
    case ports::MsgId::OpenFailed:
        return QStringLiteral("Can not open file:") + msg.path;
    case ports::MsgId::CreateFailed:
        return QStringLiteral("Can not create file:") + msg.path;
    case ports::MsgId::NoSpace:
        return QStringLiteral("No space left on the device:") + msg.path;
    case ports::MsgId::SizeLimit:
        return QStringLiteral("The file size limit does not allow this file:") + msg.path;
    case ports::MsgId::OutputIsInput:
        return QStringLiteral("A picture being converted can not be overwritten by its output:") +
               msg.path;
    case ports::MsgId::CantOverwrite:
        // The wording is tied to ResolveNameConflict, which renames on Yes and skips on any other
        // reply; change both together.
        return QStringLiteral("Can't overwrite file \"") + msg.path +
               QStringLiteral("\"\r\nClick yes to rename this file, or no to skip this file");
    case ports::MsgId::MissingBeforeRun:
        return QStringLiteral("Source file does't exist.Skip all?");
    case ports::MsgId::MissingDuringRun:
        return QStringLiteral("Source file does not exist. Skip all?");
    case ports::MsgId::EmptyDocumentName:
        return QStringLiteral("File name can't be empty");
    case ports::MsgId::EmptyName:
        return QStringLiteral("File name can't be empty.");
    case ports::MsgId::NameTooLong:
        return msg.detail + QStringLiteral("\r\nThe picture is not converted.");
    case ports::MsgId::RenamedTooLong:
        return msg.detail + QStringLiteral("\r\nThe file is not written.");
    case ports::MsgId::ArchivalLzw:
        return QStringLiteral("LZW compression is not allowed in archival PDF (PDF/A-2b): "
                              "Flate compression (lossless) is used instead.");
    case ports::MsgId::NoPicturesInFolder:
        // Both markers are filled by one call, so a folder whose own name contains "%1" is shown
        // unchanged. Without `recursive` the first marker becomes empty.
        return QStringLiteral("No pictures were found in the folder%1:\r\n%2")
            .arg(msg.recursive ? QStringLiteral(" or its sub-folders") : QString(), msg.path);
    }
    // Reached by an id without a case above: its detail is the whole text.
    return msg.detail;
}

} // namespace engine
