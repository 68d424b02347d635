/*
 * Writes an uncompressed one-strip DNG file into the shared temporary folder and returns its path,
 * or an empty string if the file cannot be opened. The tags that describe the layout are set
 * first, because libtiff needs them to write the strip. Closing the file then writes the tag
 * directory, without which it could not be read.
 */
#include "support/decode_dng.h"

#include "support/decode_test_support.h"

#include <tiffio.h>
#include <vector>

namespace decodetest {

QString WriteDng(const QString& name, int width, int height) {
    const QString path = TempPath(name);
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif)
        return {};
    const uint16_t patternDim[2] = {2, 2};
    const uint8_t pattern[4] = {0, 1, 1, 2}; // red, green / green, blue
    const uint8_t dngVersion[4] = {1, 4, 0, 0};
    // An identity matrix and equal neutral values favour no channel, so the flat mosaic stays
    // grey.
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float neutral[3] = {1, 1, 1};
    const uint32_t white = 65535;
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One strip holds all rows, so the single write to strip 0 below covers the whole picture.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif, TIFFTAG_MAKE, "Lumora");
    TIFFSetField(tif, TIFFTAG_MODEL, "Test Camera");
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, patternDim);
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
    TIFFSetField(tif, TIFFTAG_DNGVERSION, dngVersion);
    TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, dngVersion);
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Lumora Test Camera");
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, identity);
    TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);
    // The cast comes before the multiplication so that the product is computed as size_t and not
    // as int. Each sample is 20000 of 65535, clearly between black and white.
    std::vector<uint16_t> samples(static_cast<size_t>(width) * height, 20000);
    TIFFWriteEncodedStrip(tif, 0, samples.data(),
                          static_cast<tmsize_t>(samples.size() * sizeof(uint16_t)));
    TIFFClose(tif);
    return path;
}

} // namespace decodetest
