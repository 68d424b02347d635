#pragma once

// No picture of a run is ever overwritten by one of its outputs: an output
// path that is, or links to, one of the run's pictures is refused.

#include <QString>
#include <QStringList>

namespace engine {

// The outputs that name one of the inputs' files (through links too).
QStringList OutputsThatAreInputs(const QStringList& inputs, const QStringList& outputs);

} // namespace engine
