#pragma once

// How much a conversion wrote, in the words both front ends append to their
// summary.

#include <QString>

#include <cstdint>

namespace engine {

// " 12.4 MB written" (with its leading blank; 1 KB = 1024 bytes), or empty
// when nothing was written.
QString WrittenSizeText(int64_t bytes);

} // namespace engine
