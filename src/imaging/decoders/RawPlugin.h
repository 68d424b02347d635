#pragma once

// The camera-RAW plug-in as the decoders see it. Without the plug-in no file
// is a camera RAW and none is read as one.

#include "imaging/IOControl.h"
#include "imaging/LoadStatus.h"
#include "imaging/Picture.h"

#include <QString>
#include <QStringList>

namespace imaging {

// Loads the camera-RAW plug-in library by its file name; false when absent or
// unusable, and RAW files are then not read.
bool InstallRawPlugin(const QString& libraryPath);
// Names the plug-in to be loaded the first time a file could be a camera RAW
// or the RAW extensions are asked for: LibRaw and its threads cost a start
// that reads no RAW file.
void OfferRawPlugin(const QString& libraryPath);
bool RawPluginInstalled();

} // namespace imaging

namespace imaging::detail {

// Extensions the installed plug-in registered (lower case, with dots).
QStringList RawExtensions();
bool IsRawExtension(const QString& ext);

// True when the plug-in recognises the file as a camera RAW it can decode.
bool RawIdentify(const QString& path);

LoadStatus DecodeRaw(const QString& path, const RawOptions& options, IOControl& io, Picture& out);

} // namespace imaging::detail
