#pragma once

// Loading the next picture on a worker thread while the current one is
// written: the conversion loops say which source follows, the working
// picture does the rest. What is still being loaded ahead when a loop ends
// (cancel, No, a failure) is stopped and dropped.

#include "engine/PathParts.h"
#include "imaging/WorkingPicture.h"

#include <QStringList>

namespace engine {

struct LoadAheadScope {
    imaging::WorkingPicture& picture;
    ~LoadAheadScope() {
        picture.DropLoadAhead();
        picture.SetFollowingSource(QString());
    }
};

// The first source from `from` on that exists now (empty: none).
inline QString NextExistingSource(const QStringList& sources, qsizetype from) {
    for (qsizetype j = from; j < sources.size(); ++j)
        if (FileExists(sources[j]))
            return sources[j];
    return {};
}

} // namespace engine
