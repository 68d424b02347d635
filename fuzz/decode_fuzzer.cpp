// One decoder fuzzer: the input is stored under the family's extension and
// goes through every entry the program uses on a picture file.

#include "imaging/ImageIO.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace {

QString InputPath() {
    // One file per process, in memory-backed storage when there is some.
    const QString folder = QDir("/dev/shm").exists() ? "/dev/shm" : QDir::tempPath();
    return folder + "/lumora-fuzz-" + QString::number(getpid()) + LUMORA_FUZZ_EXT;
}

bool Store(const QString& path, const uint8_t* data, size_t size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
           static_cast<qint64>(size);
}

void LoadFrame(const QString& path, int index) {
    imaging::IOControl io;
    imaging::Picture picture;
    if (imaging::LoadPicture(path, index, imaging::RawOptions{}, io, picture) !=
        imaging::LoadStatus::Ok)
        return;
    if (picture.jpeg && !picture.HasPixels())
        imaging::DecodeJpegSource(picture, io);
    imaging::RemoveAlphaChannel(picture);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    imaging::InstallRawPlugin(LUMORA_FUZZ_PLUGIN);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = InputPath();
    if (!Store(path, data, size))
        return 0;
    imaging::DetectFormat(path);
    const int frames = imaging::CountFrames(path);
    LoadFrame(path, 0);
    if (frames > 1)
        LoadFrame(path, frames - 1);
    imaging::LoadThumbnail(path, 48, 48);
    return 0;
}
