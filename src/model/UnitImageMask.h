#pragma once

#include <cstdint>

// The engine's current activity.
enum TManagerStatus : int32_t { msIdle, msLoad, msConvert };
