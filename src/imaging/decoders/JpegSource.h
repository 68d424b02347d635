#pragma once

// A JPEG file's load: a file that can pass through keeps only what decides
// that, with the file held open; any other is decoded. And the checks that
// later reads of a held file still give the file that was judged.

#include "imaging/IOControl.h"
#include "imaging/LoadStatus.h"
#include "imaging/Picture.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace imaging::detail {

LoadStatus LoadJpegFile(const QString& path, IOControl& io, Picture& out);

// Reads `count` bytes at an offset of the source file into `dest`.
using ByteReader = std::function<bool(long long offset, size_t count, uint8_t* dest)>;

// True when `read` gives back every byte that was checked at load.
bool StillAsChecked(const JpegSource& source, const ByteReader& read);

// The whole file, as judged at load; false when it cannot be read or has changed.
bool ReadJpegSource(const JpegSource& source, FileBytes& out);

} // namespace imaging::detail
