#pragma once

// What tells one version of a file from another without reading it: state
// kept between loads of the same file (its frames, its page index) is used
// again only while the stamp is unchanged.

#include <QString>

namespace imaging::detail {

struct FileStamp {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = -1;
    long long modifiedNs = 0;
    long long changedNs = 0;

    // A stamp with size -1 when the path cannot be looked at.
    static FileStamp Of(const QString& path);
    bool Valid() const { return size >= 0; }
    bool operator==(const FileStamp&) const = default;
};

} // namespace imaging::detail
