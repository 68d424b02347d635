#pragma once

// The compressed skin file (".skn") holds a style sheet in this layout:
//   bytes 0-3  "LSKN"
//   byte  4    format version, 1
//   bytes 5..  qCompress() of the UTF-8 text: a 4-byte big-endian length of
//              the text, then a zlib stream
// The plain skin description (".ini") is the same text uncompressed.

#include <QByteArray>
#include <QString>

#include <optional>

namespace skin {

QByteArray EncodeSkin(const QString& styleSheet);

// Empty when the bytes are not a skin of a version this build reads, or when
// they claim a text larger than any skin could be.
std::optional<QString> DecodeSkin(const QByteArray& bytes);

} // namespace skin
