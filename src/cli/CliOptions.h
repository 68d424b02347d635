#pragma once

// Options of the batch command.

#include "cli/NamingOptions.h"
#include "model/UnitDataRecord.h"

#include <QString>
#include <QStringList>

namespace cli {

struct CliOptions {
    QString outputFile;   // -o: one multipage document
    QString outputFolder; // -d: one document per picture
    int pageSizeIndex = 4;
    PdfCompression compression = PdfCompression::Dct;
    bool pdfa = false; // archival PDF (PDF/A-2b)
    QString ocr;       // --ocr eng+deu: a text layer read in these languages; empty: none
    DocumentProperties properties;
    QStringList pictures; // files, or folders to scan
    bool help = false;
    bool autoOrient = true; // --no-auto-orient: pictures as stored, whatever their orientation tag
    bool version = false;
    // --orientation, --margin, --align, --fit, --per-page, --grid, --gap and
    // --page-size picture.
    TPageLayout layout;
    bool gridGiven = false;
    bool perPageGiven = false;

    // Naming of one PDF per picture and name clashes (NamingOptions.h).
    int preNameIdx = 0; // 0 the picture's own name, 1 the text `name`
    QString name;
    int sufNameIdx = -1; // -1 until settled by CheckOutputOptions
    bool prefixGiven = false;
    bool nameGiven = false;
    bool sameFolder = false;
    IfExists ifExists = IfExists::Rename;
    bool recursive = false;
    bool quiet = false;
};

// Fills `options` from the arguments (without the program name); false with
// a message in `error` on a usage error.
bool ParseCliOptions(const QStringList& args, CliOptions* options, QString* error);

// An index 0 to 12 or a size name (a4, letter, ...), letter case ignored, or
// 13 / picture for the picture's own size; -1 when neither.
int PageSizeIndexFromText(const QString& text);

// none, dct, lzw or flate as the code 0, 1, 2 or 3; false when the text is none of
// them.
bool CompressionFromText(const QString& text, PdfCompression* compression);

// The page and document settings the options ask for, in the form the
// window hands to the engine.
TPdfFormatInfo FormatInfoFor(const CliOptions& options);

// Empty when `languages` ("eng+deu") names only languages whose data is
// installed; else the usage error, naming the package to install.
QString OcrLanguagesError(const QString& languages);

QString UsageText();
// "lumora2pdf" and the version set in the build, one line.
QString VersionText();

} // namespace cli
