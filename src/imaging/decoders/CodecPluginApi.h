#pragma once

// A decoder family kept in a plug-in library of its own (liblumora-<family>.so
// beside the program), so that only a run that meets one of its pictures maps
// the codec library and its dependencies. The plug-in is built with the
// program and uses the imaging layer's helpers from the program itself.

#include "imaging/IOControl.h"
#include "imaging/LoadStatus.h"
#include "imaging/Picture.h"

#include <cstdint>
#include <vector>

namespace imaging::detail {

using PluginDecodeFn = LoadStatus (*)(const std::vector<uint8_t>& bytes, IOControl& io,
                                      Picture& out);
using PluginCheckFn = bool (*)(const std::vector<uint8_t>& bytes);

// Raised with any change to this table or to the types it passes; the sizes
// catch a plug-in left from another build of the program.
constexpr int kCodecPluginAbi = 1;

struct CodecPluginApi {
    int abi = kCodecPluginAbi;
    size_t pictureSize = sizeof(Picture);
    size_t ioControlSize = sizeof(IOControl);
    PluginDecodeFn decode = nullptr;
    // Whether a decode may run long between the points where it can stop, so
    // that it must run in a child process; null: always.
    PluginCheckFn mayRunLongWithoutStop = nullptr;
};

} // namespace imaging::detail

#define LUMORA_CODEC_PLUGIN_ENTRY "lumora_codec_plugin"
#define LUMORA_CODEC_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
