#pragma once

// Paths as one line of the batch command's output.

#include <QString>

namespace cli {

// The path unchanged when it holds no control character; otherwise quoted
// the way a POSIX shell reads it back, $'...', with the control characters
// (a newline among them), quotes and backslashes escaped. One path is then
// always one line.
QString QuotedForLine(const QString& path);

} // namespace cli
