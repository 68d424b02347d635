#pragma once

// The decoder families kept in plug-in libraries of their own (HEIC/AVIF,
// JPEG XL, JPEG 2000, WebP): each is opened the first time one of its pictures
// comes and kept for the whole run, so a run of other pictures never maps
// their codec libraries. Without its plug-in a family's pictures fail to load,
// as any unreadable picture does; the others are untouched.

#include "imaging/decoders/CodecPluginApi.h"

namespace imaging::detail {

enum class CodecFamily { Heif, Jxl, Jpeg2000, Webp };

// The family's plug-in, opened now if it is not yet; null when it is missing
// or unusable (the reason logged once).
const CodecPluginApi* CodecPluginFor(CodecFamily family);

} // namespace imaging::detail
