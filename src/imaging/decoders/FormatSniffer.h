#pragma once

// Which decoder a file needs, judged from its first bytes and its name.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging::detail {

enum class Codec { Jpeg, Png, Gif, Tiff, WebP, Jpeg2000, Heif, Jxl, Psd, Unknown };

// Enough leading bytes for every signature SniffCodec knows.
constexpr size_t kSniffBytes = 32;

Codec SniffCodec(const std::vector<uint8_t>& head);

// The name's extension, lower case, with its dot; empty when there is none.
QString ExtensionOf(const QString& path);

// The built-in readable extensions, lower case with dots.
const QStringList& BuiltInExtensions();

bool IsTiffExtension(const QString& ext);

} // namespace imaging::detail
