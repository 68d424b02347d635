#pragma once

// The words read on a picture, as the text layer of its page takes them:
// boxes in pixels of the picture as shown (upright), origin at its top-left.

#include <QString>

#include <vector>

namespace imaging {

struct TextBox {
    int left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
};

struct PageTextWord {
    QString text;
    TextBox box;
};

struct PageTextLine {
    TextBox box;
    std::vector<PageTextWord> words; // in reading order
};

struct PageText {
    QString languages; // those it was read with ("eng+deu")
    int width = 0;     // the shown picture's size the boxes refer to
    int height = 0;
    // Larger than the recognizer takes: the page gets no text layer.
    bool tooLarge = false;
    // Tesseract failed on it (no memory, data that would not load): no text layer either.
    bool failed = false;
    std::vector<PageTextLine> lines; // in reading order; empty: no text found

    bool HasWords() const { return !lines.empty(); }
};

} // namespace imaging
