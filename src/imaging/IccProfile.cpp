#include "imaging/IccProfile.h"

#include "imaging/BigEndian.h"
#include "imaging/PngChunks.h"

#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace imaging {

namespace {

// PDF readers refuse profiles of other major versions (5 is iccMAX) and
// tag tables that run past the profile; Little CMS must open it too.
bool ReadersTakeProfile(std::span<const uint8_t> profile) {
    const int major = profile[8];
    if (major != 2 && major != 4)
        return false;
    const uint64_t tags = BigEndian32(profile.data() + 128);
    if (tags == 0 || 132 + tags * 12 > profile.size())
        return false;
    cmsHPROFILE opened = cmsOpenProfileFromMemTHR(nullptr, profile.data(),
                                                  static_cast<cmsUInt32Number>(profile.size()));
    if (!opened)
        return false;
    cmsCloseProfile(opened);
    return true;
}

} // namespace

int IccChannels(std::span<const uint8_t> profile) {
    // The 128-byte header and the tag count; the size the header declares
    // is the whole profile; "acsp" marks it as one.
    if (profile.size() < 132 || profile.size() > kMaxIccProfileBytes ||
        BigEndian32(profile.data()) != profile.size() ||
        std::memcmp(profile.data() + 36, "acsp", 4) != 0)
        return 0;
    const uint8_t* space = profile.data() + 16;
    int channels = 0;
    if (std::memcmp(space, "GRAY", 4) == 0)
        channels = 1;
    else if (std::memcmp(space, "RGB ", 4) == 0)
        channels = 3;
    else if (std::memcmp(space, "CMYK", 4) == 0)
        channels = 4;
    return channels != 0 && ReadersTakeProfile(profile) ? channels : 0;
}

IccProfile MakeIccProfile(std::span<const uint8_t> bytes) {
    if (IccChannels(bytes) == 0)
        return nullptr;
    try {
        return std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace detail {

IccProfile JpegIccProfile(const uint8_t* data, size_t size) {
    static const char kTag[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return nullptr;
    // Pieces by sequence number (1 to count).
    std::vector<std::pair<const uint8_t*, size_t>> pieces;
    size_t pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF)
            break;
        const int marker = data[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            break;
        const size_t length = size_t{data[pos + 2]} << 8 | data[pos + 3];
        if (length < 2 || size - pos - 2 < length)
            break;
        if (marker == 0xE2 && length >= 2 + sizeof kTag + 2 &&
            std::memcmp(data + pos + 4, kTag, sizeof kTag) == 0) {
            const uint8_t* head = data + pos + 4 + sizeof kTag;
            const int sequence = head[0], count = head[1];
            if (count == 0 || sequence == 0 || sequence > count)
                return nullptr;
            if (pieces.empty())
                pieces.resize(count, {nullptr, 0});
            if (static_cast<int>(pieces.size()) != count || pieces[sequence - 1].first)
                return nullptr;
            pieces[sequence - 1] = {head + 2, length - 2 - sizeof kTag - 2};
        }
        pos += 2 + length;
    }
    if (pieces.empty())
        return nullptr;
    std::vector<uint8_t> profile;
    for (const auto& [bytes, length] : pieces) {
        if (!bytes || profile.size() + length > kMaxIccProfileBytes)
            return nullptr;
        profile.insert(profile.end(), bytes, bytes + length);
    }
    return MakeIccProfile(profile);
}

IccProfile PngIccProfile(std::span<const uint8_t> bytes) {
    PngChunks chunks(bytes);
    PngChunk found;
    while (chunks.Next(found)) {
        const size_t length = found.length;
        if (!found.whole || found.Is("IDAT"))
            return nullptr;
        if (found.Is("iCCP")) {
            // A name of 1 to 79 bytes, its end, the method (0: zlib), the data.
            const uint8_t* chunk = found.data;
            const auto* nameEnd =
                static_cast<const uint8_t*>(std::memchr(chunk, 0, std::min<size_t>(length, 80)));
            if (!nameEnd || nameEnd == chunk || static_cast<size_t>(nameEnd - chunk) + 2 > length ||
                nameEnd[1] != 0)
                return nullptr;
            const uint8_t* compressed = nameEnd + 2;
            const size_t compressedSize = length - static_cast<size_t>(compressed - chunk);
            // The declared profile size comes first in the inflated data; it
            // sets the buffer, within the limit.
            std::vector<uint8_t> head(4);
            uLongf headSize = 4;
            uLong used = compressedSize;
            uncompress2(head.data(), &headSize, compressed, &used);
            if (headSize != 4)
                return nullptr;
            const size_t declared = BigEndian32(head.data());
            if (declared < 132 || declared > kMaxIccProfileBytes)
                return nullptr;
            std::vector<uint8_t> profile(declared);
            uLongf profileSize = declared;
            used = compressedSize;
            const int result = uncompress2(profile.data(), &profileSize, compressed, &used);
            // The whole stream, of exactly the declared size: a profile cut
            // short by a wrong size is no profile.
            if (result != Z_OK || profileSize != declared)
                return nullptr;
            return MakeIccProfile(profile);
        }
    }
    return nullptr;
}

} // namespace detail

} // namespace imaging
