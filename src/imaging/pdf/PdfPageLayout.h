#pragma once

// The page's content stream: each picture drawn where the placement rule
// (PageLayout.h) puts it.

#include "imaging/PageLayout.h"

#include <QByteArray>

#include <vector>

namespace imaging {

// A number as a PDF content stream writes it: whole numbers as integers,
// others to four decimals at most.
QByteArray PdfNumber(double value);

// Draws /Im0, /Im1, ... into the page's placements in order, each turned by
// its image's orientation (Orientation.h): the placement is of the shown
// picture, the data is written as stored. A placement that reaches beyond
// its cell is clipped to it.
QByteArray PageContent(const PageGeometry& page, const std::vector<int>& orientations);

} // namespace imaging
