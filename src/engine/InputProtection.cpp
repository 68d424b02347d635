/*
 * Compares files by device and inode number rather than by path text, so an output spelled
 * differently or reached through a link still matches. The inputs' identities are collected first,
 * then the outputs are looked up.
 */
#include "engine/InputProtection.h"

#include "util/FileNameCodec.h"

#include <set>
#include <sys/stat.h>
#include <utility>

namespace engine {

namespace {

// The file a path names, links followed; false when there is none.
bool Identity(const QString& path, std::pair<dev_t, ino_t>& id) {
    struct stat st {};
    // An output not created yet fails here, so it is never a hit.
    if (::stat(platform::EncodeFileName(path).constData(), &st) != 0)
        return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

} // namespace

QStringList OutputsThatAreInputs(const QStringList& inputs, const QStringList& outputs) {
    std::set<std::pair<dev_t, ino_t>> files;
    std::pair<dev_t, ino_t> id;
    for (const QString& input : inputs)
        if (Identity(input, id))
            files.insert(id);
    QStringList hits;
    for (const QString& output : outputs)
        if (!output.isEmpty() && Identity(output, id) && files.count(id) > 0)
            hits << output;
    return hits;
}

} // namespace engine
