#pragma once

// Whether the packets of a JPEG 2000 codestream fill its tiles' data. A
// decoder reads packet headers until the tile's packets are done and takes
// data that runs out for empty packets; either way a codestream whose size
// fields were changed still decodes, into a blank picture. Walking the packet
// headers as the decoder does tells such a codestream from a sound one.

#include <cstddef>
#include <cstdint>

namespace imaging::detail {

enum class Jpeg2000Packets {
    Fill,    // every tile's packets end where its data does
    Damaged, // packets run past a tile's data, end long before it, or a tile has none
    Unsure,  // the codestream uses what the walk does not follow
};

// `codestream` starts at its SOC marker.
Jpeg2000Packets WalkJpeg2000Packets(const uint8_t* codestream, size_t size);

} // namespace imaging::detail
