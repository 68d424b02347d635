#pragma once

// Reading the words on a picture with Tesseract, for a page's text layer.

#include "imaging/IOControl.h"
#include "imaging/PageText.h"
#include "imaging/Picture.h"

#include <QString>
#include <QStringList>

namespace imaging {

// Where Tesseract's language data is: $TESSDATA_PREFIX, else the system's
// folder; empty when there is none.
QString OcrDataFolder();

// The languages whose data is installed ("eng", "deu", ...), sorted; the
// script and orientation data ("osd") is no language to read with.
QStringList InstalledOcrLanguages();

// The languages of "eng+deu" whose data is not installed (all of them when
// the text names none).
QStringList MissingOcrLanguages(const QString& languages);

// The Debian package that brings a language's data: chi_sim gives
// tesseract-ocr-chi-sim.
QString OcrLanguagePackage(const QString& language);

enum class OcrStatus {
    Ok,       // read (maybe no words)
    TooLarge, // beyond what Tesseract takes
    Failed,   // the language data could not be loaded, or no memory
    Aborted,
};

// Whether the picture's size is one Tesseract takes.
bool OcrTakesSize(const Picture& picture);

// Reads the picture's pixels turned upright; `out` gets the words in the
// shown picture's pixels. The picture itself is not changed. Safe on any
// thread; `io.aborting` stops it within a word.
OcrStatus ReadPageText(const Picture& picture, const QString& languages, IOControl& io,
                       PageText* out);

} // namespace imaging
