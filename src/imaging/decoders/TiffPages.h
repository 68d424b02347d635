#pragma once

// Where each page of a TIFF file starts: the directories of its main chain,
// found by reading only each one's entry count and link. Found once per
// version of the file and kept, so that reading page k does not walk the
// chain from the start again.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace imaging::detail {

// Pages beyond this are not counted; real multi-page files stay far below.
constexpr int kMaxTiffPages = 65535;

// The offset of each page's directory, in chain order; the chain ends at a
// link of 0, at a directory that cannot be read, and at a link back into
// itself. Empty when the file is no TIFF or cannot be read.
std::shared_ptr<const std::vector<uint64_t>> TiffPageOffsets(const QString& path);

// True when the chain ends at a directory that cannot be read (a file cut
// short or damaged): pages after those listed are lost.
bool TiffPagesCutShort(const QString& path);

} // namespace imaging::detail
