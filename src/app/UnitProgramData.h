#pragma once

// The product data file: lines of key "=" value.

#include "model/UnitDataRecord.h"

#include <QStringList>

// Fills the fields named by known keys, in line order (the last occurrence
// wins). Nothing is trimmed; the line "[Settings]" is passed over; unknown
// keys are ignored.
void ParseProgramData(const QStringList& lines, TProgramInfo& info);

// The file's lines without their line ends; false when it cannot be read.
bool ReadTextLines(const QString& path, QStringList& lines);
