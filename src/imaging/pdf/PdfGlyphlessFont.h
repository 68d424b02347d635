#pragma once

// The font of a page's invisible text layer: a CID-keyed TrueType font whose
// every glyph is empty and half an em wide, so that any script can be written
// with it (Identity-H, the codes being UTF-16 units) and read back through
// its ToUnicode map. It is embedded, as archival files require.

#include "imaging/pdf/PdfObjectWriter.h"

#include <QByteArray>

namespace imaging {

// Width of every glyph, in thousandths of the font size; the font's ascent
// and descent likewise.
constexpr int kGlyphlessAdvance = 500;
constexpr int kGlyphlessAscent = 800;
constexpr int kGlyphlessDescent = -200;

// The TrueType program: two empty glyphs (.notdef and the one every code
// shows).
QByteArray GlyphlessFontProgram();

// Writes the Type 0 font and its parts; the font's object number, 0 when
// writing failed.
int WriteGlyphlessFont(PdfObjectWriter& out);

} // namespace imaging
