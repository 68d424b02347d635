/*
 * Stores a picture's colour profile, byte for byte, as one stream object and hands back the array
 * that refers to it.
 */
#include "imaging/pdf/PdfIccColorSpace.h"

#include "imaging/IccProfile.h"

namespace imaging {

bool WriteIccColorSpace(PdfObjectWriter& out, const IccProfile& icc, int channels,
                        QByteArray& colorSpace) {
    // A 3-channel profile on a picture written as gray stops here too; WriteImageObject's string
    // stays empty, so SpaceOr picks the device space.
    if (!icc || IccChannels(*icc) != channels)
        return true;
    const char* alternate = channels == 1   ? "/DeviceGray"
                            : channels == 4 ? "/DeviceCMYK"
                                            : "/DeviceRGB";
    const int object = out.Reserve();
    // No /Filter is given, so /Length is the profile's own size, without the newline before
    // endstream.
    const QByteArray body = "<< /N " + QByteArray::number(channels) + " /Alternate " + alternate +
                            " /Length " + QByteArray::number(static_cast<qint64>(icc->size())) +
                            " >>\nstream\n" +
                            QByteArray(reinterpret_cast<const char*>(icc->data()),
                                       static_cast<qsizetype>(icc->size())) +
                            "\nendstream";
    if (!out.WriteObject(object, body))
        return false;
    colorSpace = "[/ICCBased " + QByteArray::number(object) + " 0 R]";
    return true;
}

} // namespace imaging
