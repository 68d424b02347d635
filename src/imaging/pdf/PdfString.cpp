/*
 * Turns text into PDF string tokens. One-byte PDFDocEncoding is tried first, and a single
 * character without a code there sends the whole text to UTF-16BE; both forms end up escaped by
 * the same literal-string routine.
 */
#include "imaging/pdf/PdfString.h"

#include <cstdio>
#include <iterator>

namespace imaging {
namespace {

// PDFDocEncoding codes 0x80 to 0xA0 and the characters they stand for (0 for
// the one undefined code).
constexpr char16_t kHighCodes[] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC};

// The PDFDocEncoding code of one UTF-16 unit, or -1.
int PdfDocCode(char16_t c) {
    if (c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c <= 0x7E))
        return c;
    // Here the codes equal Latin-1. 0xA0 is left out because that code means the euro sign, and
    // 0xAD because it is undefined.
    if (c >= 0xA1 && c <= 0xFF && c != 0xAD)
        return c;
    // Example: U+20AC is at index 32, so its code is 0x80 + 32 = 0xA0.
    for (int i = 0; i < static_cast<int>(std::size(kHighCodes)); ++i)
        if (kHighCodes[i] != 0 && kHighCodes[i] == c)
            return 0x80 + i;
    return -1;
}

} // namespace

bool ToPdfDocEncoding(const QString& text, QByteArray* out) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar ch : text) {
        const int code = PdfDocCode(ch.unicode());
        // `out` is left untouched on failure.
        if (code < 0)
            return false;
        bytes.append(static_cast<char>(code));
    }
    *out = bytes;
    return true;
}

QByteArray PdfLiteralString(const QByteArray& bytes) {
    QByteArray token = "(";
    for (char c : bytes) {
        // Unsigned, so that bytes from 0x80 up are not taken for control bytes where char is
        // signed.
        const auto u = static_cast<unsigned char>(c);
        if (c == '(' || c == ')' || c == '\\') {
            token += '\\';
            token += c;
        } else if (u < 0x20 || u == 0x7F) {
            // Raw line ends would be read back as a plain line feed.
            char octal[8];
            // Three digits each time, so that a digit following in the text is not read as part of
            // the escape.
            std::snprintf(octal, sizeof octal, "\\%03o", u);
            token += octal;
        } else {
            token += c;
        }
    }
    token += ')';
    return token;
}

QByteArray PdfTextString(const QString& text) {
    QByteArray docEncoded;
    if (ToPdfDocEncoding(text, &docEncoded))
        return PdfLiteralString(docEncoded);
    QByteArray utf16 = "\xFE\xFF";
    utf16.reserve(2 + text.size() * 2);
    // Characters outside the basic plane go out as their two surrogates, which is what UTF-16BE
    // asks for.
    for (QChar ch : text) {
        utf16.append(static_cast<char>(ch.unicode() >> 8));
        utf16.append(static_cast<char>(ch.unicode() & 0xFF));
    }
    return PdfLiteralString(utf16);
}

} // namespace imaging
