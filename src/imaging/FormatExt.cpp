/*
 * Maps an output format to its usual file extension through a single switch.
 */
#include "imaging/FormatExt.h"

namespace imaging {

QString GetFormatExt(TImageFormat format) {
    switch (format) {
    case ifJpg:
        return QStringLiteral("jpg");
    case ifBmp:
        return QStringLiteral("bmp");
    case ifPng:
        return QStringLiteral("png");
    case ifPdf:
        return QStringLiteral("pdf");
    case ifTga:
        return QStringLiteral("tga");
    case ifTiff:
        return QStringLiteral("tif");
    case ifGif:
        return QStringLiteral("gif");
    case ifPsd:
        return QStringLiteral("psd");
    case ifPcx:
        return QStringLiteral("pcx");
    case ifIco:
        return QStringLiteral("ico");
    }
    // Reached only by a value that matches no case; a null QString compares equal to an empty one.
    return QString();
}

} // namespace imaging
