#pragma once

// Thumbnails in two steps, so that a list can decide at once whether a file
// is accepted and make the pixels later, off the user-interface thread.
// LoadThumbnail (ImageIO.h) does both steps in one call.

#include "imaging/IOControl.h"
#include "imaging/LoadStatus.h"
#include "imaging/Picture.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace imaging {

struct ThumbnailCheck {
    // Exactly the outcome LoadPicture of frame 0 would have.
    LoadStatus status = LoadStatus::Failed;
    // The finished thumbnail when deciding needed the full decode anyway.
    QImage image;
    // The thumbnail's size, also before its pixels are made.
    QSize size;
    // Success decided from the header alone: the pixels are still to be made
    // with DecodeThumbnailPixels.
    bool deferred = false;
};

// Decides success the way the full load does. For a JPEG that goes into a PDF
// unchanged that takes the header alone, and the pixels are left to
// DecodeThumbnailPixels; every other file is decoded here.
ThumbnailCheck CheckThumbnail(const QString& path, int boxW, int boxH);

// The pixels of a thumbnail whose check deferred them; safe on any thread.
// Null when the file is no longer a JPEG that passes through.
QImage DecodeThumbnailPixels(const QString& path, int boxW, int boxH);

} // namespace imaging
