#include "dialogs/SkinCodec.h"

#include <QtEndian>

namespace skin {

namespace {

const QByteArray kMagic("LSKN");
constexpr char kVersion = 1;
// A style sheet is a few kilobytes; refusing large claims keeps a damaged
// header from asking for gigabytes.
constexpr quint32 kMaxTextBytes = 4u * 1024 * 1024;
constexpr int kHeaderSize = 5;

} // namespace

QByteArray EncodeSkin(const QString& styleSheet) {
    QByteArray out = kMagic;
    out.append(kVersion);
    out.append(qCompress(styleSheet.toUtf8(), 9));
    return out;
}

std::optional<QString> DecodeSkin(const QByteArray& bytes) {
    if (bytes.size() < kHeaderSize + 4 || !bytes.startsWith(kMagic) || bytes[4] != kVersion)
        return std::nullopt;
    const QByteArray packed = bytes.mid(kHeaderSize);
    const quint32 claimed = qFromBigEndian<quint32>(packed.constData());
    if (claimed > kMaxTextBytes)
        return std::nullopt;
    const QByteArray text = qUncompress(packed);
    if (text.isEmpty() && claimed != 0)
        return std::nullopt;
    return QString::fromUtf8(text);
}

} // namespace skin
