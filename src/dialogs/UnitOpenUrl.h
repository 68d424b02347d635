#pragma once

#include <QString>

// Hands a web address to the desktop; false when the desktop reports that it
// could not open it (an empty address included).
bool OpenUrl(const QString& address);
