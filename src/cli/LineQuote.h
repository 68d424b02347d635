#pragma once

// Paths as one line of the batch command's output.

#include <QString>

namespace cli {

// The path unchanged when it holds no control character and no byte that is
// not UTF-8; otherwise quoted the way a POSIX shell reads it back, $'...',
// with those characters and bytes, quotes and backslashes escaped. One path
// is then always one line, and it reads back as the name's own bytes.
QString QuotedForLine(const QString& path);

// A message for the terminal: the bytes of a name that are not UTF-8 shown
// as \xNN, which a terminal cannot show as they are.
QString PrintableText(const QString& text);

} // namespace cli
