/*
 * Converts between file-system bytes and QString in both directions. Decoding checks the bytes one
 * sequence at a time, hands well-formed runs to Qt whole and maps each byte that fits no sequence
 * to kCarrierBase plus its value. Encoding and display ask CarriedByteAt which code units are such
 * bytes, so the decoder and that test must agree on the range. The functions share no state and
 * can be called in any order.
 */
#include "util/FileNameCodec.h"

#include <QUrl>

namespace platform {

namespace {

constexpr char16_t kCarrierBase = 0xDC00; // carried bytes are 0x80..0xFF above it

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at `p`, or 0. Overlong forms,
// encoded surrogates and values above U+10FFFF are not well-formed.
int SequenceLength(const unsigned char* p, qsizetype left) {
    // Needs `left` to be at least 1, since the lead byte is read unchecked.
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        // Only the second byte's range depends on the lead: after 0xE0, anything below 0xA0 would
        // encode a value under U+0800, and after 0xED, anything above 0x9F would be a surrogate.
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The length test comes first so that p[1] is not read past the end.
    if (left < length || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if (!IsContinuation(p[i]))
            return 0;
    return length;
}

} // namespace

QByteArray EncodeFileName(const QString& name) {
    QByteArray out;
    out.reserve(name.size());
    qsizetype plainFrom = 0;
    auto flushPlain = [&](qsizetype to) {
        // Plain text is converted run by run, so toUtf8 never meets a carried unit, which it would
        // replace.
        if (to > plainFrom)
            out += QStringView(name).mid(plainFrom, to - plainFrom).toUtf8();
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const int byte = CarriedByteAt(name, i);
        if (byte < 0)
            continue;
        flushPlain(i);
        out += static_cast<char>(byte);
        plainFrom = i + 1;
    }
    flushPlain(name.size());
    return out;
}

QString DecodeFileName(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    QString out;
    out.reserve(size);
    qsizetype plainFrom = 0;
    qsizetype i = 0;
    while (i < size) {
        const int length = SequenceLength(p + i, size - i);
        if (length > 0) {
            i += length;
            continue;
        }
        if (i > plainFrom)
            out += QString::fromUtf8(bytes.constData() + plainFrom, i - plainFrom);
        // Only this one byte is carried and the scan resumes at the next: 0xE9 followed by "a"
        // gives U+DCE9 and then "a".
        out += QChar(static_cast<char16_t>(kCarrierBase + p[i]));
        plainFrom = ++i;
    }
    if (size > plainFrom)
        out += QString::fromUtf8(bytes.constData() + plainFrom, size - plainFrom);
    return out;
}

int CarriedByteAt(QStringView text, qsizetype i) {
    const char16_t u = text[i].unicode();
    // ASCII bytes always decode as themselves, so U+DC00..U+DC7F is never a carried byte.
    if (u < kCarrierBase + 0x80 || u > kCarrierBase + 0xFF)
        return -1;
    // A low surrogate after a high one is half of an ordinary pair.
    return i > 0 && text[i - 1].isHighSurrogate() ? -1 : u - kCarrierBase;
}

QStringList DecodeArguments(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << DecodeFileName(QByteArray(argv[i]));
    return arguments;
}

QString LocalFileOfUrl(const QUrl& url) {
    if (!url.isLocalFile())
        return QString();
    // A file on another host keeps Qt's form of it (//host/path).
    if (!url.host().isEmpty())
        return url.toLocalFile();
    // The percent-encoded path still holds the bytes Qt's decoding replaces.
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    // Fully encoded text is pure ASCII, so toLatin1 loses nothing; "%FF" becomes the byte 0xFF and
    // then U+DCFF.
    return DecodeFileName(QByteArray::fromPercentEncoding(encoded));
}

QString ReadableFileName(const QString& name) {
    QString out = name;
    for (qsizetype i = 0; i < out.size(); ++i)
        if (CarriedByteAt(name, i) >= 0)
            out[i] = QChar::ReplacementCharacter;
    return out;
}

} // namespace platform
