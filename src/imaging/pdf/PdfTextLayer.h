#pragma once

// A page's invisible text layer: the words read on its picture, written in
// text render mode 3 (neither filled nor stroked) over the picture, each on
// its box, so that search, selection and text extraction find them where
// they are seen while the page looks as it does without them.

#include "imaging/PageText.h"

#include <QByteArray>

namespace imaging {

// Where the shown picture is drawn on the page, in points from the page's
// bottom-left corner.
struct PictureBox {
    double x = 0, y = 0, w = 0, h = 0;
};

// Content-stream operators drawing the text with font resource `font` (the
// glyph-less font, PdfGlyphlessFont.h); empty when there is no word. Each
// line shares one size and baseline, so readers join its words into one
// line; each word is stretched to its box's width.
QByteArray TextLayerContent(const PageText& text, const PictureBox& box, const QByteArray& font);

} // namespace imaging
