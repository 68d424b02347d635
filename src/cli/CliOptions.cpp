/*
 * Turns the command line into a CliOptions value and supplies the texts that go with it: errors,
 * version and usage. ParseCliOptions walks the arguments once, stores each option through small
 * helpers, and afterwards checks the combination, because limits such as margins against page size
 * can be judged only when all options are known. Helpers report a problem by returning false and
 * filling the error text, and the parser stops at the first one. FormatInfoFor then converts the
 * finished options into the settings record for the PDF.
 */
#include "cli/CliOptions.h"

#include "engine/PageLayoutText.h"
#include "imaging/PageLayout.h"
#include "imaging/ocr/TextRecognition.h"
#include "model/PageSizes.h"
#include "util/FileNameCodec.h"

#include <QRegularExpression>

namespace cli {
namespace {

// Options that take a value, and where the value goes.
QString* TextOption(const QString& name, CliOptions* o) {
    // The returned pointer leads into o, so the caller stores the value through it. Null means
    // that the name is no text option, which TakesValue uses as a test.
    if (name == "--title")
        return &o->properties.title;
    if (name == "--subject")
        return &o->properties.subject;
    if (name == "--author")
        return &o->properties.author;
    if (name == "--creator")
        return &o->properties.creator;
    if (name == "--producer")
        return &o->properties.producer;
    if (name == "--keywords")
        return &o->properties.keywords;
    if (name == "-o" || name == "--output")
        return &o->outputFile;
    if (name == "-d" || name == "--dir")
        return &o->outputFolder;
    return nullptr;
}

// Has to list the same names as the branches of ParseLayoutValue: a name missing here is refused
// as unknown, and one without a branch there would be accepted and have no effect.
bool TakesLayoutValue(const QString& name) {
    return name == "--orientation" || name == "--margin" || name == "--align" || name == "--fit" ||
           name == "--per-page" || name == "--grid" || name == "--gap";
}

// Reads one layout value into o->layout. Each branch leaves its result in ok and a description of
// valid values in expected, from which the shared error at the end is made.
bool ParseLayoutValue(const QString& option, const QString& value, CliOptions* o, QString* error) {
    TPageLayout& l = o->layout;
    bool ok = true;
    QString expected;
    if (option == "--orientation") {
        ok = engine::OrientationFromText(value, &l.orientation);
        expected = "portrait, landscape or auto";
    } else if (option == "--align") {
        ok = engine::AlignFromText(value, &l.align);
        expected = "top-left or center";
    } else if (option == "--fit") {
        ok = engine::FitFromText(value, &l.fit);
        expected = "fit, shrink or fill";
    } else if (option == "--per-page") {
        ok = engine::PerPageFromText(value, &l.perPage);
        expected = "1, 2, 3, 4, 6, 8, 9, 12 or 16";
        // Noted separately because the stored number does not show whether the user gave it;
        // CheckLayoutOptions needs to know.
        o->perPageGiven = true;
    } else if (option == "--grid") {
        ok = engine::GridFromText(value, &l.cols, &l.rows);
        expected = "COLSxROWS, each 1 to 16: 2x3";
        // The grid replaces the per-page count: "2x3" leaves cols 2, rows 3 and perPage 0.
        if (ok)
            l.perPage = 0;
        o->gridGiven = true;
    } else if (option == "--gap") {
        ok = engine::LengthFromText(value, &l.gap);
        expected = "a length of 0 or more: millimetres, or with in or pt";
    } else if (option == "--margin") {
        QString problem;
        // Margins can be wrong in several ways, so their reader supplies its own explanation and
        // the shared message is bypassed.
        if (!engine::MarginsFromText(value, &l.margins, &problem)) {
            *error = "--margin " + value + ": " + problem;
            return false;
        }
    }
    // For "--fit big" this gives "--fit big: unknown value (fit, shrink or fill)".
    if (!ok)
        *error = option + " " + value + ": unknown value (" + expected + ")";
    return ok;
}

// The layout options together, once the page size and output are known.
bool CheckLayoutOptions(CliOptions* o, QString* error) {
    TPageLayout& l = o->layout;
    // Tested on the flags after all arguments are read, so the order of the two options does not
    // matter.
    if (o->gridGiven && o->perPageGiven) {
        *error = "--per-page and --grid exclude each other";
        return false;
    }
    l.pictureSize = o->pageSizeIndex == kPictureSizeIndex;
    // Several cells need the single document of -o. "--per-page 1" passes without it, as one cell
    // is no more than a separate PDF holds.
    if (l.Cells() > 1 && o->outputFile.isEmpty()) {
        *error = QString(o->gridGiven ? "--grid" : "--per-page") +
                 " puts several pictures on a page of one multipage PDF (-o); one PDF per "
                 "picture holds one picture";
        return false;
    }
    const TPageSize size = PageSizeAt(o->pageSizeIndex);
    if (!imaging::LayoutLeavesRoom(l, size.PageW, size.pageH)) {
        // The same test is repeated with the gap set to 0 to find the cause. If there is still no
        // room, the margins alone are too large; otherwise the gap is to blame, and the message
        // names that option.
        TPageLayout noGap = l;
        noGap.gap = 0;
        const bool marginsAlone = !imaging::LayoutLeavesRoom(noGap, size.PageW, size.pageH);
        *error = marginsAlone ? "--margin " + engine::MarginsToText(l.margins) +
                                    " mm leaves no room for a picture on the page"
                              : "--gap leaves no room for a picture in each cell of the page";
        return false;
    }
    return true;
}

// Tells whether an option is followed by a value. The scratch object is there only because
// TextOption needs something to point into; nothing is stored in it.
bool TakesValue(const QString& name) {
    CliOptions scratch;
    return TextOption(name, &scratch) || name == "--page-size" || name == "--compression" ||
           name == "--ocr" || TakesNamingValue(name) || TakesLayoutValue(name);
}

} // namespace

// Gives the index of a page size, or -1 when the text matches none. A text that is a number is
// judged only as an index and never compared with the names.
int PageSizeIndexFromText(const QString& text) {
    bool isNumber = false;
    const int index = text.toInt(&isNumber);
    if (isNumber)
        return index >= 0 && index <= kPictureSizeIndex ? index : -1;
    if (text.compare(QLatin1String("picture"), Qt::CaseInsensitive) == 0)
        return kPictureSizeIndex;
    // Case is ignored, so "A4" and "a4" find the same entry.
    for (int i = 0; i < static_cast<int>(kPageSizes.size()); ++i)
        if (text.compare(QLatin1String(kPageSizes[i].name), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Accepts any case, so "DCT" works as well as "dct". On an unknown name *compression is left as it
// was.
bool CompressionFromText(const QString& text, PdfCompression* compression) {
    const QString t = text.toLower();
    if (t == "none")
        *compression = PdfCompression::None;
    else if (t == "dct")
        *compression = PdfCompression::Dct;
    else if (t == "lzw")
        *compression = PdfCompression::Lzw;
    else if (t == "flate")
        *compression = PdfCompression::Flate;
    else
        return false;
    return true;
}

bool ParseCliOptions(const QStringList& args, CliOptions* options, QString* error) {
    // Everything is collected in a local copy and handed over only at the end, so the caller's
    // options stay unchanged when parsing fails.
    CliOptions o;
    bool onlyPictures = false; // after "--" every argument is a picture
    for (int i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        // A lone "-" counts as a picture name. After "--" even an argument such as "-scan.jpg"
        // does.
        if (onlyPictures || !arg.startsWith('-') || arg == "-") {
            o.pictures << arg;
            continue;
        }
        if (arg == "--") {
            onlyPictures = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            // Help does not end the loop; the arguments after it are still parsed, and a bad one
            // is still an error.
            o.help = true;
            continue;
        }
        if (arg == "--no-auto-orient") {
            o.autoOrient = false;
            continue;
        }
        if (arg == "--version") {
            o.version = true;
            continue;
        }
        if (ApplyNamingFlag(arg, &o))
            continue;
        if (arg == "--pdfa") {
            o.pdfa = true;
            continue;
        }
        QString value;
        const int eq = arg.indexOf('=');
        // Splits at the first "=" only: "--title=A=B" has it at position 7, giving the option
        // "--title" and the value "A=B". Short options are not split, so "-o=x.pdf" is an unknown
        // option.
        if (arg.startsWith("--") && eq > 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
            // Also refuses a value on a plain switch, such as "--pdfa=1".
            if (!TakesValue(arg)) {
                *error = "unknown option " + arg;
                return false;
            }
        } else if (TakesValue(arg)) {
            if (i + 1 >= args.size()) {
                *error = "option " + arg + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, so a title may begin with "-".
            // Advancing i keeps the loop from reading the value again as an option or picture.
            value = args[++i];
        } else {
            *error = "unknown option " + arg;
            return false;
        }
        if (arg == "--page-size") {
            // The index -1 for an unknown size is caught here at once, so the later checks look up
            // the page only with a valid index.
            o.pageSizeIndex = PageSizeIndexFromText(value);
            if (o.pageSizeIndex < 0) {
                *error = "unknown page size " + value + " (an index 0 to 13 or a name, see --help)";
                return false;
            }
        } else if (arg == "--compression") {
            if (!CompressionFromText(value, &o.compression)) {
                *error = "unknown compression " + value + " (none, dct, lzw or flate)";
                return false;
            }
        } else if (arg == "--ocr") {
            *error = OcrLanguagesError(value);
            // The text returned by OcrLanguagesError is both the test and the message: empty means
            // that the languages can be used.
            if (!error->isEmpty())
                return false;
            o.ocr = value;
        } else if (TakesLayoutValue(arg)) {
            if (!ParseLayoutValue(arg, value, &o, error))
                return false;
        } else if (TakesNamingValue(arg)) {
            if (!ParseNamingValue(arg, value, &o, error))
                return false;
        } else {
            // What gets here has passed TakesValue and belongs to none of the branches above, so
            // TextOption finds a field. A new option with a value that is not a text option needs
            // its own branch before this one, or target would be null.
            QString* target = TextOption(arg, &o);
            // Only paths keep bytes that are not UTF-8; in a document's texts
            // such a byte reads as U+FFFD, as in any other text.
            const bool path = target == &o.outputFile || target == &o.outputFolder;
            *target = path ? value : platform::ReadableFileName(value);
        }
    }
    // Skipped for help and version, which need neither pictures nor an output. The output check
    // comes first, and if it fails its message stands, because the layout check is then not run.
    if (!o.help && !o.version && (!CheckOutputOptions(&o, error) || !CheckLayoutOptions(&o, error)))
        return false;
    *options = o;
    return true;
}

TPdfFormatInfo FormatInfoFor(const CliOptions& options) {
    const TPageSize size = PageSizeAt(options.pageSizeIndex);
    TPdfFormatInfo f;
    f.Compression = options.compression;
    f.PdfA = options.pdfa;
    f.OcrLanguages = options.ocr;
    f.Layout = options.layout;
    // Worked out again from the page size index, so the flag is right even for options that have
    // not been through CheckLayoutOptions.
    f.Layout.pictureSize = options.pageSizeIndex == kPictureSizeIndex;
    f.PageW = size.PageW;
    f.pageH = size.pageH;
    f.Properties = options.properties;
    return f;
}

// Returns an empty string when the languages can be used, otherwise the message to show. The form
// is checked first, then whether each language is installed.
QString OcrLanguagesError(const QString& languages) {
    // Names of letters, digits and underscores, joined by single plus signs: "eng" and "eng+deu"
    // match, while an empty text, "eng+" and "eng, deu" do not.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_]+(\\+[A-Za-z0-9_]+)*$"));
    if (!form.match(languages).hasMatch())
        return "unknown OCR languages " + languages +
               " (Tesseract's language names joined by +, such as eng or eng+deu)";
    const QStringList missing = imaging::MissingOcrLanguages(languages);
    if (missing.isEmpty())
        return {};
    // Built in the order of the missing languages, so names and packages line up in the message.
    QStringList packages;
    for (const QString& language : missing)
        packages << imaging::OcrLanguagePackage(language);
    if (missing.size() == 1)
        return "OCR language " + missing[0] + " is not installed (install the Debian package " +
               packages[0] + ")";
    return "OCR languages " + missing.join(", ") +
           " are not installed (install the Debian packages " + packages.join(" ") + ")";
}

QString VersionText() {
    // LUMORA_VERSION has to be a string literal, as the compiler joins it with its neighbours.
    return QStringLiteral("lumora2pdf " LUMORA_VERSION "\n");
}

// The page size table is generated from kPageSizes, so it shows the same indexes and names that
// PageSizeIndexFromText accepts. The rest is fixed text: a changed default, value list or exit
// status has to be updated here by hand.
QString UsageText() {
    QString sizes;
    // The index is right-aligned in two columns and the name padded on the right to thirteen,
    // which keeps the labels in line.
    for (int i = 0; i < static_cast<int>(kPageSizes.size()); ++i)
        sizes += QString("  %1  %2  (%3)\n")
                     .arg(i, 2)
                     .arg(QLatin1String(kPageSizes[i].name), -13)
                     .arg(QLatin1String(kPageSizes[i].label));
    // The picture's own size is no entry of kPageSizes, so its row is added separately, in the
    // same format.
    sizes += QString("  %1  %2  (%3)\n")
                 .arg(kPictureSizeIndex, 2)
                 .arg(QLatin1String("picture"), -13)
                 .arg(QLatin1String("the picture's size at its resolution, 96 dpi when none"));
    return "Usage: lumora2pdf -o OUT.pdf [options] PICTURE|FOLDER...\n"
           "       lumora2pdf -d FOLDER [options] PICTURE|FOLDER...\n"
           "       lumora2pdf --same-folder [options] PICTURE|FOLDER...\n"
           "\n"
           "  -o, --output OUT.pdf  all pictures as pages of one PDF, in the given order\n"
           "                      (a TIFF or GIF gives one page per frame)\n"
           "  -d, --dir FOLDER    one PDF per picture in FOLDER, named after the picture\n"
           "                      (frames of a TIFF or GIF: name.pdf, name(1).pdf, ...)\n"
           "  --page-size SIZE    an index or a name from the list below (default 4, a4)\n"
           "  --compression C     none, dct, lzw or flate (default dct); flate is\n"
           "                      lossless, and PNGs go in unchanged where they can\n"
           "  --pdfa              archival PDF (PDF/A-2b); lzw then gives flate\n"
           "  --ocr LANGS         make the text searchable: words read by Tesseract in\n"
           "                      LANGS (eng, eng+deu, ...) go in as an invisible text\n"
           "                      layer; the pictures are unchanged (a language needs\n"
           "                      its package, e.g. tesseract-ocr-deu)\n"
           "  --title TEXT, --subject TEXT, --author TEXT, --creator TEXT,\n"
           "  --producer TEXT, --keywords TEXT    document properties\n"
           "  --orientation O     portrait (default: the size as listed), landscape, or\n"
           "                      auto (each page takes the shape of its picture)\n"
           "  --margin M          margins of every page: M for all sides or T,R,B,L;\n"
           "                      millimetres, or with an in or pt suffix (0.5in)\n"
           "  --align A           top-left (default) or center, inside the margins\n"
           "  --fit F             fit (default: scaled to fit, small pictures\n"
           "                      enlarged), shrink (only reduced) or fill (covers the\n"
           "                      area, the overflow cut off)\n"
           "  --per-page N        N pictures on each page of one PDF (-o): 1, 2, 3, 4,\n"
           "                      6, 8, 9, 12 or 16, left to right, top to bottom\n"
           "  --grid CxR          C columns and R rows of pictures on each page (-o)\n"
           "  --gap M             space between pictures on a page (default 5 mm)\n"
           "  --no-auto-orient    pictures as stored, not turned upright by the\n"
           "                      orientation a camera recorded in them\n"
           "  -h, --help          this text\n"
           "  --version           the program's name and version\n"
           "\n" +
           NamingUsageText() +
           "\n"
           "Page sizes:\n" +
           sizes +
           "\n"
           "Exit status: 0 when every picture was written, 1 when some could not be\n"
           "read or written or were skipped (each is named on standard error), 2 on a\n"
           "usage error, 3 when the run was cancelled before anything was written.\n";
}

} // namespace cli
