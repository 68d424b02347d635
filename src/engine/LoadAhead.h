#pragma once

// Loading the next pictures on worker threads while the current one is
// written: the conversion loops say which sources follow, the working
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
        picture.SetFollowingSources({});
    }
};

// Up to `count` sources from `from` on that exist now, in order.
inline QStringList NextExistingSources(const QStringList& sources, qsizetype from, int count) {
    QStringList next;
    for (qsizetype j = from; j < sources.size() && next.size() < count; ++j)
        if (FileExists(sources[j]))
            next << sources[j];
    return next;
}

} // namespace engine
