/*
 * Builds small, repeatable test inputs: raw pictures from a colour function or a seeded generator,
 * JPEGs through TurboJPEG and libjpeg, and gray TIFFs through libtiff. NoisePicture supplies its
 * colours through MakePicture, which alone knows how each pixel format is laid out. The JPEG
 * makers return the bytes in memory, after copying them out of a buffer that the library
 * allocated, while the TIFF maker writes straight to a path.
 */
#include "support/pdf_test_pictures.h"

#include <QFile>

#include <cstdio>
#include <jpeglib.h>
#include <tiffio.h>
#include <turbojpeg.h>

namespace testpdf {

using imaging::Picture;
using imaging::PixelFormat;

Picture MakePicture(PixelFormat format, int w, int h, const std::function<Rgba(int, int)>& at) {
    Picture p;
    p.width = w;
    p.height = h;
    p.format = format;
    // The Bilevel case below only ever sets bits, so the rows have to start at zero.
    p.pixels.assign(p.Stride() * static_cast<size_t>(h), 0);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = p.pixels.data() + p.Stride() * y;
        for (int x = 0; x < w; ++x) {
            const Rgba c = at(x, y);
            switch (format) {
            case PixelFormat::Bilevel:
                // The leftmost pixel takes the highest bit: x = 10 lands in byte 1 with mask 0x20.
                if (c.r > 127)
                    row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                break;
            case PixelFormat::Gray8:
                row[x] = c.r;
                break;
            case PixelFormat::GrayA8:
                row[2 * x] = c.r;
                row[2 * x + 1] = c.a;
                break;
            case PixelFormat::RGB8:
                row[3 * x] = c.r;
                row[3 * x + 1] = c.g;
                row[3 * x + 2] = c.b;
                break;
            case PixelFormat::RGBA8:
                row[4 * x] = c.r;
                row[4 * x + 1] = c.g;
                row[4 * x + 2] = c.b;
                row[4 * x + 3] = c.a;
                break;
            }
        }
    }
    return p;
}

// The same seed gives the same picture. Each pixel draws three values whatever the format, so a
// gray picture keeps every third one. The top byte is used because the low bits of such a
// generator repeat after short periods.
Picture NoisePicture(PixelFormat format, int w, int h, uint32_t seed) {
    uint32_t state = seed;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<uint8_t>(state >> 24);
    };
    return MakePicture(format, w, h, [&](int, int) { return Rgba{next(), next(), next(), 255}; });
}

std::vector<uint8_t> EncodeTestJpeg(const Picture& rgb, bool gray) {
    tjhandle handle = tjInitCompress();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> source = rgb.pixels;
    int pitch = static_cast<int>(rgb.Stride());
    // Indexing by i * 3 expects an RGB8 picture whose rows have no padding. The gray copy is one
    // byte per pixel, hence the new pitch.
    if (gray) { // the red channel as gray
        std::vector<uint8_t> g(static_cast<size_t>(rgb.width) * rgb.height);
        for (size_t i = 0; i < g.size(); ++i)
            g[i] = rgb.pixels[i * 3];
        source = g;
        pitch = rgb.width;
    }
    // The null buffer makes TurboJPEG allocate the output, which is why tjFree releases it.
    // Quality is 90, and colour is subsampled 4:2:0.
    tjCompress2(handle, source.data(), rgb.width, pitch, rgb.height, gray ? TJPF_GRAY : TJPF_RGB,
                &buffer, &size, gray ? TJSAMP_GRAY : TJSAMP_420, 90, 0);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    tjFree(buffer);
    tjDestroy(handle);
    return bytes;
}

std::vector<uint8_t> MakeAdobeCmykJpeg(int w, int h) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    // The defaults depend on in_color_space, so that is set first. They also overwrite the coding
    // parameters, so the colour space, marker and quality have to follow, with the marker flag
    // after jpeg_set_colorspace, which resets it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_CMYK);
    cinfo.write_Adobe_marker = TRUE;
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
    for (int x = 0; x < w; ++x) {
        // Ink amounts C, M, Y, K, stored inverted (255 = no ink).
        const bool cyan = x < w / 2;
        // The cyan half has ink 255, 0, 0, 0 and is stored as 0, 255, 255, 255; the red half is
        // stored as 255, 0, 0, 255. With w = 5, columns 0 and 1 are cyan.
        const uint8_t ink[4] = {static_cast<uint8_t>(cyan ? 255 : 0),
                                static_cast<uint8_t>(cyan ? 0 : 255),
                                static_cast<uint8_t>(cyan ? 0 : 255), 0};
        for (int c = 0; c < 4; ++c)
            row[static_cast<size_t>(x) * 4 + c] = static_cast<uint8_t>(255 - ink[c]);
    }
    // One prepared row serves for the whole height.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // buffer and size are final only once jpeg_finish_compress has run. Destroying the compressor
    // does not release this memory, which came from malloc.
    std::vector<uint8_t> bytes(buffer, buffer + size);
    free(buffer);
    return bytes;
}

bool WriteGrayTiffPages(const QString& path, const std::vector<int>& widths) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    for (int w : widths) {
        // Each directory starts without the previous page's tags, so all of them are set again for
        // every width.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 10);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        // All 10 rows go into a single strip.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 10);
        std::vector<uint8_t> row(size_t(w), 60);
        for (int y = 0; y < 10; ++y)
            TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return true;
}

} // namespace testpdf
