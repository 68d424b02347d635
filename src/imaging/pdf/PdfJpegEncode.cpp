/*
 * Compresses 8-bit gray or RGB rows in memory into a JPEG with TurboJPEG; the caller's vector is
 * replaced only on success.
 */
#include "imaging/pdf/PdfJpegEncode.h"

#include <turbojpeg.h>

#include <memory>

namespace imaging {

bool EncodeJpeg(const uint8_t* pixels, int width, int height, size_t stride, bool gray,
                std::vector<uint8_t>* out) {
    std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitCompress(), tjDestroy);
    if (!handle)
        return false;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(handle.get(), pixels, width, static_cast<int>(stride), height,
                               gray ? TJPF_GRAY : TJPF_RGB, &buffer, &size,
                               gray ? TJSAMP_GRAY : TJSAMP_444, kJpegQuality, 0);
    // Ownership is taken before the result is checked, so a buffer allocated by a call that then
    // failed is freed too.
    std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(buffer, tjFree);
    if (rc != 0 || !buffer)
        return false;
    out->assign(buffer, buffer + size);
    return true;
}

} // namespace imaging
