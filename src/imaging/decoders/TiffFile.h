#pragma once

// A TIFF file opened with libtiff on a QFile, and what every reader of its
// pages takes from their tags.

#include "imaging/Picture.h"

#include <QFile>
#include <QString>

#include <tiffio.h>

namespace imaging::detail {

// An open TIFF, with libtiff's messages routed to our log and counted. Only
// its header is read until a page is chosen, unless the first page is asked for.
class TiffFile {
public:
    explicit TiffFile(const QString& path, bool readFirstPage = false);
    ~TiffFile();
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    bool Opened() const { return opened_; }
    TIFF* get() const { return tif_; }

    // Reads the directory of page `page`, found in the file's page index
    // rather than by walking the chain from the first page.
    bool SetPage(int page);

    // Messages libtiff has given on this file so far. The fax codecs report
    // a damaged row this way and still hand it back as read.
    int Errors() const { return errors_; }
    int Warnings() const { return warnings_; }

private:
    static int OnError(TIFF*, void* self, const char* module, const char* fmt, va_list ap);
    static int OnWarning(TIFF*, void* self, const char* module, const char* fmt, va_list ap);

    QString path_;
    QFile file_;
    bool opened_ = false;
    TIFF* tif_ = nullptr;
    int errors_ = 0;
    int warnings_ = 0;
};

// The tag's value, or its default.
uint16_t TiffField16(TIFF* tif, ttag_t tag);

// What the page's tags say about showing its pixels: how to turn them, the
// resolution recorded and the colour profile.
void KeepTiffOrientationAndProfile(TIFF* tif, Picture& out);

} // namespace imaging::detail
