/*
 * Walks the chain of directories in a TIFF without libtiff and remembers the result for a few
 * files. A lookup takes the file's stamp, returns the kept list when path and stamp both match,
 * and otherwise walks the file and stores what it found. The list and the flag for a broken chain
 * come from the same walk, so both public functions share one entry. A mutex guards the kept
 * entries but is not held during a walk.
 */
#include "imaging/decoders/TiffPages.h"

#include "imaging/FileStamp.h"
#include "util/Platform.h"

#include <QFile>

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace imaging::detail {

namespace {

// Reads little- or big-endian numbers at offsets of some byte source.
template <class Read> class Walker {
public:
    explicit Walker(Read read) : read_(read) {}

    bool CutShort() const { return cutShort_; }

    std::vector<uint64_t> Walk() {
        std::vector<uint64_t> pages;
        uint8_t header[16];
        // A classic header is only 8 bytes long; the full 16 are read once the magic number says
        // BigTIFF.
        if (!read_(0, 8, header))
            return pages;
        if (header[0] == 'I' && header[1] == 'I')
            little_ = true;
        else if (header[0] == 'M' && header[1] == 'M')
            little_ = false;
        else
            return pages;
        const uint64_t magic = Number(header + 2, 2);
        uint64_t next = 0;
        if (magic == 42) {
            next = Number(header + 4, 4);
        } else if (magic == 43) { // BigTIFF: 8-byte offsets and counts
            big_ = true;
            if (Number(header + 4, 2) != 8 || !read_(0, 16, header))
                return pages;
            next = Number(header + 8, 8);
        } else {
            return pages;
        }
        std::unordered_set<uint64_t> seen;
        // Reaching the page limit ends the walk without marking the chain as cut short.
        while (next != 0 && pages.size() < static_cast<size_t>(kMaxTiffPages)) {
            if (!seen.insert(next).second)
                break; // a link back into the chain
            uint64_t link = 0;
            // A directory is listed only after its link has been read, so a damaged one is left
            // out of the pages.
            if (!ReadLink(next, link)) {
                cutShort_ = true;
                break;
            }
            pages.push_back(next);
            next = link;
        }
        return pages;
    }

private:
    uint64_t Number(const uint8_t* p, int bytes) const {
        uint64_t value = 0;
        // The bytes 2A 00 in a little-endian file and 00 2A in a big-endian one both give 42.
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<uint64_t>(p[little_ ? i : bytes - 1 - i]) << (8 * i);
        return value;
    }

    // The link after the directory at `at`; false when it cannot be read.
    bool ReadLink(uint64_t at, uint64_t& link) {
        const int countBytes = big_ ? 8 : 2, entryBytes = big_ ? 20 : 12, linkBytes = big_ ? 8 : 4;
        uint8_t buffer[8];
        if (!read_(at, countBytes, buffer))
            return false;
        const uint64_t count = Number(buffer, countBytes);
        // Keeps the sum below from wrapping round on an absurd entry count.
        if (count > (UINT64_MAX - at) / entryBytes / 2)
            return false;
        // A classic directory at 8 with 10 entries has its link at 8 + 2 + 120 = 130.
        const uint64_t linkAt = at + countBytes + count * entryBytes;
        if (!read_(linkAt, linkBytes, buffer))
            return false;
        link = Number(buffer, linkBytes);
        return true;
    }

    Read read_;
    bool cutShort_ = false;
    bool little_ = true;
    bool big_ = false;
};

struct Known {
    QString path;
    FileStamp stamp;
    std::shared_ptr<const std::vector<uint64_t>> pages;
    bool cutShort = false;
};

constexpr size_t kFilesKnown = 8;
std::mutex g_lock;
std::vector<Known> g_known; // least recently used first

} // namespace

namespace {

Known Walked(const QString& path) {
    // Taken before the walk: if the file changes meanwhile, the entry carries the old stamp and
    // the next lookup walks again.
    const FileStamp stamp = FileStamp::Of(path);
    if (stamp.Valid()) {
        const std::lock_guard guard(g_lock);
        const auto found = std::find_if(g_known.begin(), g_known.end(), [&](const Known& k) {
            return k.path == path && k.stamp == stamp;
        });
        if (found != g_known.end()) {
            // Copied first, since erasing invalidates the iterator; putting it back at the end
            // marks it as the latest used.
            Known known = *found;
            g_known.erase(found);
            g_known.push_back(known);
            return known;
        }
    }
    QFile file;
    if (!platform::OpenForReading(file, path))
        return {path, stamp, std::make_shared<const std::vector<uint64_t>>()};
    auto read = [&file](uint64_t at, int count, uint8_t* dest) {
        // A short read counts as failure, which is how a truncated file shows itself.
        return at <= static_cast<uint64_t>(INT64_MAX) && file.seek(static_cast<qint64>(at)) &&
               file.read(reinterpret_cast<char*>(dest), count) == count;
    };
    Walker<decltype(read)> walker(read);
    const Known known{path, stamp, std::make_shared<const std::vector<uint64_t>>(walker.Walk()),
                      walker.CutShort()};
    if (stamp.Valid()) {
        const std::lock_guard guard(g_lock);
        // Drops the entry for an older version of the file, or one another thread stored during
        // this walk, so a path is kept once.
        std::erase_if(g_known, [&](const Known& k) { return k.path == path; });
        if (g_known.size() >= kFilesKnown)
            g_known.erase(g_known.begin());
        g_known.push_back(known);
    }
    return known;
}

} // namespace

// The shared pointer keeps the list alive for the caller even after its entry is dropped.
std::shared_ptr<const std::vector<uint64_t>> TiffPageOffsets(const QString& path) {
    return Walked(path).pages;
}

bool TiffPagesCutShort(const QString& path) {
    return Walked(path).cutShort;
}

} // namespace imaging::detail
