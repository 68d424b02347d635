#pragma once

// File names are bytes on this platform, not text. A name that is not valid
// UTF-8 still has to be opened, written next to and reported under its own
// bytes, so names travel in a QString with each such byte kept as one code
// unit U+DC80..U+DCFF (a lone low surrogate, which no decoded text holds).
// Qt's own file classes decode names lossily; every path that reaches the
// file system goes through EncodeFileName.

#include <QByteArray>
#include <QString>
#include <QStringList>

class QUrl;

namespace platform {

// The bytes of a name or path: UTF-8, with each carried byte restored.
QByteArray EncodeFileName(const QString& name);

// A name or path read from the system (a folder entry, an argument): valid
// UTF-8 decoded, every other byte carried.
QString DecodeFileName(const QByteArray& bytes);

// The byte the code unit at `i` carries, or -1 when it is ordinary text.
int CarriedByteAt(QStringView text, qsizetype i);

// The program's arguments after its own name, each byte kept (Qt's own
// arguments() would lose those that are not UTF-8).
QStringList DecodeArguments(int argc, const char* const* argv);

// The path of a local file URL (a drop from a file manager, where such bytes
// are percent-encoded), or empty for any other URL.
QString LocalFileOfUrl(const QUrl& url);

// The name for people to read: each carried byte shown as U+FFFD.
QString ReadableFileName(const QString& name);

} // namespace platform
