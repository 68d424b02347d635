// Build-time tool: packs a plain skin description into a compressed skin
// file. Usage: lumora-mkskin <in.ini> <out.skn>

#include "dialogs/SkinCodec.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cstdio>

int main(int argc, char* argv[]) {
    // Exit status 2 means wrong usage, 1 a file that could not be read or written.
    if (argc != 3) {
        std::fprintf(stderr, "usage: lumora-mkskin <in.ini> <out.skn>\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "lumora-mkskin: cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray packed = skin::EncodeSkin(QString::fromUtf8(in.readAll()));
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    // QSaveFile writes to a temporary file that commit() moves into place. commit() is reached
    // only after a complete write, so a failure leaves an existing skin file unchanged.
    if (!out.open(QIODevice::WriteOnly) || out.write(packed) != packed.size() || !out.commit()) {
        std::fprintf(stderr, "lumora-mkskin: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
