#pragma once

// A page's invisible text layer: the words read on its picture, written in
// text render mode 3 (neither filled nor stroked) over the picture, each on
// its box, so that search, selection and text extraction find them where
// they are seen while the page looks as it does without them.

#include "imaging/PageLayout.h"
#include "imaging/PageText.h"

#include <QByteArray>

namespace imaging {

// Content-stream operators drawing the text of the picture drawn into `box`
// (the placement rule's, PageLayout.h) with font resource `font` (the
// glyph-less font, PdfGlyphlessFont.h); empty when there is no word. Words
// whose middle lies outside `clip` (when given: the part of the picture the
// page shows) are left out, as they cannot be seen. Each line shares one
// size and baseline, so readers join its words into one line; each word is
// stretched to its box's width.
QByteArray TextLayerContent(const PageText& text, const PdfRect& box, const PdfRect* clip,
                            const QByteArray& font);

} // namespace imaging
