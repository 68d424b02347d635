// Output extensions by format.

#include "imaging/FormatExt.h"

#include <gtest/gtest.h>

namespace {

// Each named format gives its extension without a dot, TIFF giving "tif". The casts to 10 and -1
// show that a value with no enumerator gives an empty string on either side.
TEST(FormatExt, EveryFormatAndValuesOutsideTheEnumeration) {
    const std::pair<TImageFormat, const char*> cases[] = {
        {ifJpg, "jpg"},
        {ifBmp, "bmp"},
        {ifPng, "png"},
        {ifPdf, "pdf"},
        {ifTga, "tga"},
        {ifTiff, "tif"},
        {ifGif, "gif"},
        {ifPsd, "psd"},
        {ifPcx, "pcx"},
        {ifIco, "ico"},
        {static_cast<TImageFormat>(10), ""},
        {static_cast<TImageFormat>(-1), ""},
    };
    // The number of the format is printed on a mismatch, since both out-of-range rows expect the
    // same empty text.
    for (const auto& [format, ext] : cases)
        EXPECT_EQ(imaging::GetFormatExt(format), QString(ext)) << int(format);
}

} // namespace
