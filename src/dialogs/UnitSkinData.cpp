/*
 * Reads a skin file of limited size, turns its bytes into style sheet text and applies that to the
 * target widget. Both loaders reach Use only after every step that can fail, so a failed load
 * leaves the previous skin and file name in place.
 */
#include "dialogs/UnitSkinData.h"

#include "dialogs/SkinCodec.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Skins are small; a larger file is not one of ours.
constexpr qint64 kMaxSkinFileBytes = 4 * 1024 * 1024;

std::optional<QByteArray> ReadSmallFile(const QString& path) {
    QFile file(path);
    // The size is checked before reading, so an oversized file is never pulled into memory;
    // exactly 4 MiB still passes.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSkinFileBytes)
        return std::nullopt;
    return file.readAll();
}

} // namespace

TSkinData::TSkinData(QWidget* target) : FTarget(target) {}

bool TSkinData::LoadFromCompressedFile(const QString& path) {
    const auto bytes = ReadSmallFile(path);
    if (!bytes)
        return false;
    const auto text = skin::DecodeSkin(*bytes);
    if (!text)
        return false;
    Use(*text, path);
    return true;
}

bool TSkinData::LoadFromFile(const QString& path) {
    const auto bytes = ReadSmallFile(path);
    if (!bytes)
        return false;
    Use(QString::fromUtf8(*bytes), path);
    return true;
}

void TSkinData::Use(const QString& styleSheet, const QString& path) {
    FStyleSheet = styleSheet;
    FFileName = path;
    // The QPointer turns null when the widget is destroyed; the text is stored either way.
    if (FTarget)
        FTarget->setStyleSheet(FStyleSheet);
}

bool ApplySkinFile(TSkinData& skin, const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("skn"))
        return skin.LoadFromCompressedFile(path);
    if (ext == QLatin1String("ini"))
        return skin.LoadFromFile(path);
    return false;
}
