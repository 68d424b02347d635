#pragma once

// Shared helpers for the decoder tests: corpus paths, temporary fixtures and
// pixel comparison against an independent reader.

#include "imaging/decoders/ImageIO.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

namespace decodetest {

QString CorpusFile(const QString& set, const QString& name);

// The picture as opaque or straight-alpha RGBA8888, whatever its format.
QImage ToRgba(const imaging::Picture& picture);

// A reference image as RGBA8888 with its alpha merged onto white, the way
// RemoveAlphaChannel does it.
QImage MergedOntoWhite(const QImage& image);

// Largest difference of any channel; -1 when the sizes differ.
int MaxChannelDifference(const QImage& a, const QImage& b);

// Mean absolute difference over all channels; -1 when the sizes differ.
double MeanChannelDifference(const QImage& a, const QImage& b);

// Writes bytes to a new file and returns its path (inside a folder removed at exit).
QString WriteTempFile(const QString& name, const std::vector<uint8_t>& bytes);
QString TempPath(const QString& name);
std::vector<uint8_t> ReadAll(const QString& path);

imaging::LoadStatus Load(const QString& path, imaging::Picture& out, int index = 0);

} // namespace decodetest
