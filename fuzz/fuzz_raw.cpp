// The camera-RAW plug-in, in this process.

#include "FuzzInput.h"
#include "imaging/decoders/ImageIO.h"
#include "imaging/decoders/RawPlugin.h"

using namespace imaging;

// libFuzzer calls this once before the first input, so each decode finds the plug-in already
// installed.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InstallRawPlugin(LUMORA_FUZZ_PLUGIN);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // DecodeRaw takes a path, so the bytes go through a file.
    const QString path = fuzz::StoreInput(data, size, ".dng");
    IOControl io;
    Picture picture;
    detail::DecodeRaw(path, RawOptions{}, io, picture);
    return 0;
}
