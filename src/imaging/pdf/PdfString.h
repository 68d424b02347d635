#pragma once

// Text strings of the document information.

#include <QByteArray>
#include <QString>

namespace imaging {

// The text as a PDF string token: PDFDocEncoding in a literal string when
// every character has a code there, else UTF-16BE with its byte-order mark,
// so that any script survives.
QByteArray PdfTextString(const QString& text);

// Bytes as a literal string token, with ( ) \ and control bytes escaped.
QByteArray PdfLiteralString(const QByteArray& bytes);

// True and the coded bytes in `out` when the text fits PDFDocEncoding.
bool ToPdfDocEncoding(const QString& text, QByteArray* out);

} // namespace imaging
