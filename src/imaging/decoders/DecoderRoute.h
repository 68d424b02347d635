#pragma once

// The one place that decides which decoder reads a file.

#include "imaging/IOControl.h"
#include "imaging/LoadStatus.h"
#include "imaging/Picture.h"

#include <QString>

namespace imaging::detail {

enum class Route { Jpeg, Png, Gif, Tiff, WebP, Jpeg2000, Heif, Jxl, Psd, CameraRaw, Magick };

// Looks at the file's first bytes and its name; false when it cannot be opened.
bool ChooseRoute(const QString& path, Route& route);

// Reads frame `index` of the file along its route.
LoadStatus LoadAlongRoute(Route route, const QString& path, int index, const RawOptions& raw,
                          IOControl& io, Picture& out);

} // namespace imaging::detail
