/*
 * Places recognised words over a picture by scaling their boxes from the picture's own
 * coordinates, with y running down, into the page box, with y running up. A line sets the font
 * size and baseline, and each word then gets its own stretch and position. The result is empty if
 * no word passes the checks, so a caller can tell that no font is needed.
 */
#include "imaging/pdf/PdfTextLayer.h"

#include "imaging/pdf/PdfGlyphlessFont.h"
#include "imaging/pdf/PdfPageLayout.h"

namespace imaging {
namespace {

// The word's UTF-16 units as the codes of an Identity-H string.
QByteArray HexCodes(const QString& word) {
    QByteArray hex = "<";
    for (QChar unit : word)
        hex += QByteArray::number(unit.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex + ">";
}

} // namespace

QByteArray TextLayerContent(const PageText& text, const PdfRect& box, const PdfRect* clip,
                            const QByteArray& font) {
    // The sizes are divisors below.
    if (!text.HasWords() || text.width <= 0 || text.height <= 0)
        return {};
    const double sx = box.w / text.width;
    const double sy = box.h / text.height;
    const double ascent = kGlyphlessAscent / 1000.0;
    const double advance = kGlyphlessAdvance / 1000.0;
    QByteArray out = "BT 3 Tr\n";
    bool any = false;
    for (const PageTextLine& line : text.lines) {
        // The line's box spans the font's ascent to its descent.
        const double top = box.y + box.h - line.box.top * sy;
        const double bottom = box.y + box.h - line.box.bottom * sy;
        const double size = top - bottom;
        if (size <= 0)
            continue;
        const double baseline = top - ascent * size;
        out += "/" + font + " " + PdfNumber(size) + " Tf\n";
        for (const PageTextWord& word : line.words) {
            const double left = box.x + word.box.left * sx;
            const double width = (word.box.right - word.box.left) * sx;
            if (word.text.isEmpty() || width <= 0)
                continue;
            if (clip) {
                // Testing the middle keeps or drops a word as a whole when the clip edge cuts
                // through it.
                const double midX = left + width / 2, midY = (top + bottom) / 2;
                if (midX < clip->x || midX > clip->x + clip->w || midY < clip->y ||
                    midY > clip->y + clip->h)
                    continue;
            }
            // Not zero, as empty words and lines without height were skipped above.
            const double natural = word.text.size() * advance * size;
            // Tz is a percentage: a word 20 units wide by nature in a box of 30 gets 150. Tm sets
            // an absolute position, so words do not depend on where the previous one ended.
            out += PdfNumber(100.0 * width / natural) + " Tz 1 0 0 1 " + PdfNumber(left) + " " +
                   PdfNumber(baseline) + " Tm " + HexCodes(word.text) + " Tj\n";
            any = true;
        }
    }
    return any ? out + "ET\n" : QByteArray();
}

} // namespace imaging
