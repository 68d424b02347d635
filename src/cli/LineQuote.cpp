/*
 * Makes file names fit for output lines and messages, relying on platform::CarriedByteAt to find
 * the bytes in a QString that were not UTF-8.
 */
#include "cli/LineQuote.h"

#include "util/FileNameCodec.h"

#include <algorithm>

namespace cli {

namespace {

bool IsControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

QString HexEscape(int byte) {
    // Padded to two digits, so 0x01 becomes \x01 and a hex digit that follows in the name is not
    // read as part of the escape.
    return QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
}

} // namespace

QString QuotedForLine(const QString& path) {
    bool plain = std::none_of(path.begin(), path.end(), IsControl);
    for (qsizetype i = 0; plain && i < path.size(); ++i)
        plain = platform::CarriedByteAt(path, i) < 0;
    if (plain)
        return path;
    QString quoted = QStringLiteral("$'");
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path[i];
        const int byte = platform::CarriedByteAt(path, i);
        // Tested before the switch because such a position stands for a raw byte, not for the
        // character stored there.
        if (byte >= 0) {
            quoted += HexEscape(byte);
            continue;
        }
        switch (c.unicode()) {
        case '\n':
            quoted += QLatin1String("\\n");
            break;
        case '\t':
            quoted += QLatin1String("\\t");
            break;
        case '\r':
            quoted += QLatin1String("\\r");
            break;
        case '\\':
            quoted += QLatin1String("\\\\");
            break;
        case '\'':
            quoted += QLatin1String("\\'");
            break;
        default:
            if (IsControl(c))
                quoted += HexEscape(c.unicode());
            else
                quoted += c;
        }
    }
    return quoted + QLatin1Char('\'');
}

// Unlike QuotedForLine, this leaves line breaks, quotes and backslashes as they are, so the result
// is for reading and cannot be turned back into the name.
QString PrintableText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int byte = platform::CarriedByteAt(text, i);
        if (byte >= 0)
            out += HexEscape(byte);
        else
            out += text[i];
    }
    return out;
}

} // namespace cli
