#pragma once

// What every decoder fuzzer shares: the input as a file for the decoders that
// read files, and a quiet progress control.

#include "imaging/IOControl.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <unistd.h>
#include <vector>

namespace fuzz {

// The input stored under `ext` in memory-backed storage when there is some.
// Each input gets a new name, so that nothing the decoders keep about a file
// (its page index, its frames) carries over from the input before.
inline QString StoreInput(const uint8_t* data, size_t size, const char* ext) {
    static const QString folder = QDir("/dev/shm").exists() ? "/dev/shm" : QDir::tempPath();
    static QString previous;
    static unsigned long long count = 0;
    if (!previous.isEmpty())
        QFile::remove(previous);
    const QString path = folder + "/lumora-fuzz-" + QString::number(getpid()) + "-" +
                         QString::number(++count) + QString::fromLatin1(ext);
    previous = path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
            static_cast<qint64>(size))
        return {};
    return path;
}

inline std::vector<uint8_t> Bytes(const uint8_t* data, size_t size) {
    return std::vector<uint8_t>(data, data + size);
}

} // namespace fuzz
