/*
 * Turns a page's placements into content-stream operators. Each picture is drawn between its own q
 * and Q, so its clip and matrix end before the next picture begins.
 */
#include "imaging/pdf/PdfPageLayout.h"

#include <cmath>

namespace imaging {
namespace {

// The image's unit square onto the box the shown picture fills: each
// orientation maps the stored corners onto the box turned or mirrored.
void ImageMatrix(const PdfRect& box, int orientation, double m[6]) {
    // Example: orientation 6 in a 200 by 100 box at (10, 20) gives 0 -100 200 0 10 120, which
    // sends the stored top left corner (0, 1) to (210, 120), the box's top right.
    const double w = box.w, h = box.h, x = box.x, y = box.y;
    const double matrices[8][6] = {
        {w, 0, 0, h, x, y},           // 1
        {-w, 0, 0, h, x + w, y},      // 2
        {-w, 0, 0, -h, x + w, y + h}, // 3
        {w, 0, 0, -h, x, y + h},      // 4
        {0, -h, -w, 0, x + w, y + h}, // 5
        {0, -h, w, 0, x, y + h},      // 6
        {0, h, w, 0, x, y},           // 7
        {0, h, -w, 0, x + w, y},      // 8
    };
    // An orientation outside 1 to 8 is drawn as stored.
    const int index = orientation >= 1 && orientation <= 8 ? orientation - 1 : 0;
    for (int i = 0; i < 6; ++i)
        m[i] = matrices[index][i];
}

} // namespace

QByteArray PdfNumber(double value) {
    const double rounded = std::round(value);
    if (std::fabs(value - rounded) < 1e-9)
        return QByteArray::number(static_cast<long long>(rounded));
    // Fixed notation, since PDF numbers have no exponent form; 12.5 becomes 12.5000 and is trimmed
    // back to 12.5.
    QByteArray text = QByteArray::number(value, 'f', 4);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    // A tiny negative such as -0.00001 is rounded to -0.0000 and trimmed to -0.
    return text == "-0" ? QByteArray("0") : text;
}

QByteArray PageContent(const PageGeometry& page, const std::vector<int>& orientations) {
    QByteArray out;
    for (size_t k = 0; k < page.pictures.size(); ++k) {
        const PlacedPicture& placed = page.pictures[k];
        out += "q";
        if (placed.clipped) {
            const PdfRect& c = placed.clip;
            out += " " + PdfNumber(c.x) + " " + PdfNumber(c.y) + " " + PdfNumber(c.w) + " " +
                   PdfNumber(c.h) + " re W n";
        }
        double m[6];
        // Pictures beyond the end of the orientation list are drawn as stored.
        ImageMatrix(placed.draw, k < orientations.size() ? orientations[k] : 1, m);
        for (double v : m)
            out += " " + PdfNumber(v);
        out += " cm /Im" + QByteArray::number(static_cast<qulonglong>(k)) + " Do Q\n";
    }
    return out;
}

} // namespace imaging
