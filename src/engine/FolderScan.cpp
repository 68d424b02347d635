#include "engine/FolderScan.h"

#include "imaging/decoders/ImageIO.h"
#include "util/Platform.h"
#include "util/UnitUtility.h"

#include <QSet>

#include <cstring>

namespace engine {

namespace {

struct ScanState {
    QSet<QString> visited; // canonical paths, so that links back to an ancestor end
    const std::function<bool()>& keepGoing;
    FolderScanResult result;
};

void ScanInto(const QString& dir, bool recursive, ScanState& state) {
    if (state.result.cancelled)
        return;
    const QString folder = AddPathSeparator(dir);
    if (folder.isEmpty() || !platform::IsFolderPath(folder))
        return;
    const QString canonical = platform::CanonicalPath(folder);
    if (canonical.isEmpty() || state.visited.contains(canonical))
        return;
    state.visited.insert(canonical);

    int failure = 0;
    // Hidden entries count too, and so do names that are not valid UTF-8.
    const QStringList names = platform::FolderEntryNames(folder, &failure);
    if (failure != 0)
        state.result.unreadable.push_back({dir, QString::fromLocal8Bit(std::strerror(failure))});
    QStringList subFolders;
    for (const QString& name : names) {
        const QString path = folder + name;
        if (platform::IsFolderPath(path))
            subFolders.append(path);
        // The same test as for dropped files: every name a reader is
        // registered for, and nothing else (videos, fonts) reaches a decoder.
        else if (imaging::HasImageReader(name))
            state.result.pictures.append(path);
    }
    if (recursive) {
        for (const QString& sub : subFolders)
            ScanInto(sub, true, state);
    }
    if (state.keepGoing && !state.result.cancelled && !state.keepGoing())
        state.result.cancelled = true;
}

} // namespace

FolderScanResult ScanFolder(const QString& dir, bool recursive,
                            const std::function<bool()>& keepGoing) {
    ScanState state{{}, keepGoing, {}};
    ScanInto(dir, recursive, state);
    return std::move(state.result);
}

} // namespace engine
