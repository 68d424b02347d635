#pragma once

// The window's wording of what the engine tells or asks. Other front ends
// word the same message their own way from its fields.

#include "engine/ports.h"

#include <QString>

namespace engine {

QString WindowText(const ports::Message& msg);

} // namespace engine
