#include "cli/CliOptions.h"

#include "model/PageSizes.h"
#include "util/FileNameCodec.h"

namespace cli {
namespace {

// Options that take a value, and where the value goes.
QString* TextOption(const QString& name, CliOptions* o) {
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

bool TakesValue(const QString& name) {
    CliOptions scratch;
    return TextOption(name, &scratch) || name == "--page-size" || name == "--compression" ||
           TakesNamingValue(name);
}

} // namespace

int PageSizeIndexFromText(const QString& text) {
    bool isNumber = false;
    const int index = text.toInt(&isNumber);
    if (isNumber)
        return index >= 0 && index < static_cast<int>(kPageSizes.size()) ? index : -1;
    for (int i = 0; i < static_cast<int>(kPageSizes.size()); ++i)
        if (text.compare(QLatin1String(kPageSizes[i].name), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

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
    CliOptions o;
    bool onlyPictures = false; // after "--" every argument is a picture
    for (int i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        if (onlyPictures || !arg.startsWith('-') || arg == "-") {
            o.pictures << arg;
            continue;
        }
        if (arg == "--") {
            onlyPictures = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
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
        if (arg.startsWith("--") && eq > 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
            if (!TakesValue(arg)) {
                *error = "unknown option " + arg;
                return false;
            }
        } else if (TakesValue(arg)) {
            if (i + 1 >= args.size()) {
                *error = "option " + arg + " needs a value";
                return false;
            }
            value = args[++i];
        } else {
            *error = "unknown option " + arg;
            return false;
        }
        if (arg == "--page-size") {
            o.pageSizeIndex = PageSizeIndexFromText(value);
            if (o.pageSizeIndex < 0) {
                *error = "unknown page size " + value + " (an index 0 to 12 or a name, see --help)";
                return false;
            }
        } else if (arg == "--compression") {
            if (!CompressionFromText(value, &o.compression)) {
                *error = "unknown compression " + value + " (none, dct, lzw or flate)";
                return false;
            }
        } else if (TakesNamingValue(arg)) {
            if (!ParseNamingValue(arg, value, &o, error))
                return false;
        } else {
            QString* target = TextOption(arg, &o);
            // Only paths keep bytes that are not UTF-8; in a document's texts
            // such a byte reads as U+FFFD, as in any other text.
            const bool path = target == &o.outputFile || target == &o.outputFolder;
            *target = path ? value : platform::ReadableFileName(value);
        }
    }
    if (!o.help && !o.version && !CheckOutputOptions(&o, error))
        return false;
    *options = o;
    return true;
}

TPdfFormatInfo FormatInfoFor(const CliOptions& options) {
    const TPageSize size = PageSizeAt(options.pageSizeIndex);
    TPdfFormatInfo f;
    f.Compression = options.compression;
    f.PdfA = options.pdfa;
    f.PageW = size.PageW;
    f.pageH = size.pageH;
    f.Properties = options.properties;
    return f;
}

QString VersionText() {
    return QStringLiteral("lumora2pdf " LUMORA_VERSION "\n");
}

QString UsageText() {
    QString sizes;
    for (int i = 0; i < static_cast<int>(kPageSizes.size()); ++i)
        sizes += QString("  %1  %2  (%3)\n")
                     .arg(i, 2)
                     .arg(QLatin1String(kPageSizes[i].name), -13)
                     .arg(QLatin1String(kPageSizes[i].label));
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
           "  --title TEXT, --subject TEXT, --author TEXT, --creator TEXT,\n"
           "  --producer TEXT, --keywords TEXT    document properties\n"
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
