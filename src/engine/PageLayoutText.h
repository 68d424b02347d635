#pragma once

// The page layout as people type and read it, for every front end: lengths
// ("10", "0.5in", "12pt"), margins, the choices' names and the one-line
// summary.

#include "model/PageLayout.h"

#include <QString>

namespace engine {

// A length in points from "N" (millimetres), "Nmm", "Ncm", "Nin" or "Npt";
// false for anything else, a negative or a non-finite number.
bool LengthFromText(const QString& text, double* points);

// "M" (all sides) or "T,R,B,L", each a length; false with the reason in
// `problem` otherwise.
bool MarginsFromText(const QString& text, std::array<double, 4>* margins, QString* problem);

// Margins as millimetres: "10" when all sides are equal, else "T,R,B,L".
QString MarginsToText(const std::array<double, 4>& margins);

bool OrientationFromText(const QString& text, TPageOrientation* orientation);
bool AlignFromText(const QString& text, TPageAlign* align);
bool FitFromText(const QString& text, TPageFit* fit);
QString OrientationName(TPageOrientation orientation); // portrait, landscape, auto
QString AlignName(TPageAlign align);                   // top-left, center
QString FitName(TPageFit fit);                         // fit, shrink, fill

// 1, 2, 3, 4, 6, 8, 9, 12 or 16 from the text; false for anything else.
bool PerPageFromText(const QString& text, int* perPage);
// "COLSxROWS", each 1 to 16; false for anything else.
bool GridFromText(const QString& text, int* cols, int* rows);

// What is set beside the classic page, e.g. "A4 · auto · 10 mm · centred ·
// 2 per page"; empty for the default layout. `pageSize` is the page size's
// short name.
QString LayoutSummary(const TPageLayout& layout, const QString& pageSize);

} // namespace engine
