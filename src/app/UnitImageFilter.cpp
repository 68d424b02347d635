/*
 * Turns lists of picture types into the name filters of a Qt file dialog. BuildImageFilter
 * flattens XML into "description|patterns|" text, and BuiltInImageFilter yields the same form from
 * a fixed table, so ToQtNameFilters serves both. It splits that text at each "|" and reads the
 * fields in pairs, so neither a description nor a pattern list may hold a "|" itself. The
 * functions share no changing state and can be called in any order.
 */
#include "app/UnitImageFilter.h"

#include <QDomDocument>
#include <QRegularExpression>

namespace {

// Text and comment nodes turn into null elements here and fail the test. Only the very first child
// is looked at, so a comment placed before "Extension" disqualifies the entry.
bool QualifiesAsFilterEntry(const QDomNode& node) {
    const QDomElement entry = node.toElement();
    if (entry.isNull() || !entry.hasAttribute(QStringLiteral("Name")))
        return false;
    const QDomElement first = entry.firstChild().toElement();
    return !first.isNull() && first.tagName() == QLatin1String("Extension") &&
           first.hasAttribute(QStringLiteral("Value"));
}

// Qt takes the patterns from the parentheses at the end, so an old list there must go first.
// "Windows Bitmap (*.bmp;*.dib;*.rle)" is cut to "Windows Bitmap" and ends as "Windows Bitmap
// (*.bmp *.dib *.rle)".
QString QtNameFilter(QString description, const QString& patterns) {
    static const QRegularExpression trailingList(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    description.remove(trailingList);
    QStringList list = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& p : list) {
        p = p.trimmed();
        // "*.*" means every file, as it does on Windows; here it would skip
        // names without a dot.
        if (p == QLatin1String("*.*"))
            p = QStringLiteral("*");
    }
    // SkipEmptyParts drops the gap in "*.jpg;;*.gif" but not the blank in "*.jpg; ;*.gif", which
    // becomes empty only when trimmed.
    list.removeAll(QString());
    return description + QStringLiteral(" (") + list.join(QLatin1Char(' ')) + QLatin1Char(')');
}

} // namespace

// Well-formed XML without a qualifying entry gives an empty text, not nullopt, so a caller can
// tell the two cases apart.
std::optional<QString> BuildImageFilter(const QByteArray& xml) {
    QDomDocument doc;
    if (!doc.setContent(xml))
        return std::nullopt;
    QString filter;
    for (QDomNode node = doc.documentElement().firstChild(); !node.isNull();
         node = node.nextSibling()) {
        if (!QualifiesAsFilterEntry(node))
            continue;
        const QDomElement entry = node.toElement();
        filter += entry.attribute(QStringLiteral("Name")) + QLatin1Char('|') +
                  entry.firstChild().toElement().attribute(QStringLiteral("Value")) +
                  QLatin1Char('|');
    }
    return filter;
}

QStringList ToQtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // The closing "|" leaves one empty part at the end: "a|x|b|y|" splits into five, the pairs
    // start at 0 and 2, and the loop stops at 4 because no partner follows.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty())
            continue;
        out << QtNameFilter(parts[i], parts[i + 1]);
    }
    return out;
}

// Each row holds its patterns twice, but ToQtNameFilters replaces the list in the description with
// the second field. A new extension therefore takes effect only when it is added to the second
// field.
QString BuiltInImageFilter() {
    static const char* const kEntries[][2] = {
        {"Common Graphic Files "
         "(*.tif;*.gif;*.jpg;*.pcx;*.bmp;*.ico;*.cur;*.png;*.dcm;*.wmf;*.emf;*.tga;*.pxm;*.wbmp;*."
         "jp2;*.j2k;*.dcx;*.crw;*.psd;*.iev;*.lyr;*.all;*.wdp;*.heic;*.heif;*.hif;*.avif;*.jxl;*."
         "avi;*."
         "mpg;*.wmv)",
         "*.tif;*.gif;*.jpg;*.pcx;*.bmp;*.ico;*.cur;*.png;*.dcm;*.wmf;*.emf;*.tga;*.pxm;*.wbmp;*."
         "jp2;*.j2k;*.dcx;*.crw;*.psd;*.iev;*.lyr;*.all;*.wdp;*.heic;*.heif;*.hif;*.avif;*.jxl;*."
         "avi;*."
         "mpg;*.wmv"},
        {"All Files (*.*)", "*.*"},
        {"TIFF Bitmap (*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif)",
         "*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif"},
        {"CompuServe Bitmap (*.gif)", "*.gif"},
        {"JPEG Bitmap (*.jpg;*.jpeg;*.jpe;*.jif)", "*.jpg;*.jpeg;*.jpe;*.jif"},
        {"PaintBrush (*.pcx)", "*.pcx"},
        {"Windows Bitmap (*.bmp;*.dib;*.rle)", "*.bmp;*.dib;*.rle"},
        {"Windows Icon (*.ico)", "*.ico"},
        {"Windows Cursor (*.cur)", "*.cur"},
        {"Portable Network Graphics (*.png)", "*.png"},
        {"DICOM Bitmap (*.dcm;*.dic;*.dicom;*.v2)", "*.dcm;*.dic;*.dicom;*.v2"},
        {"Windows Metafile (*.wmf)", "*.wmf"},
        {"Enhanced Windows Metafile (*.emf)", "*.emf"},
        {"Targa Bitmap (*.tga;*.targa;*.vda;*.icb;*.vst;*.pix)",
         "*.tga;*.targa;*.vda;*.icb;*.vst;*.pix"},
        {"Portable Pixmap, GrayMap, BitMap (*.pxm;*.ppm;*.pgm;*.pbm)", "*.pxm;*.ppm;*.pgm;*.pbm"},
        {"Wireless Bitmap (*.wbmp)", "*.wbmp"},
        {"JPEG2000 (*.jp2)", "*.jp2"},
        {"JPEG2000 Code Stream (*.j2k;*.jpc;*.j2c)", "*.j2k;*.jpc;*.j2c"},
        {"Multipage PCX (*.dcx)", "*.dcx"},
        {"Camera RAW "
         "(*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr;*.sr2)",
         "*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr;*.sr2"},
        {"Photoshop PSD (*.psd)", "*.psd"},
        {"Vectorial objects (*.iev)", "*.iev"},
        {"Layers (*.lyr)", "*.lyr"},
        {"Layers and objects (*.all)", "*.all"},
        {"Microsoft HD Photo (*.wdp;*.hdp)", "*.wdp;*.hdp"},
        {"Video for Windows (*.avi)", "*.avi"},
        {"Mpeg (*.mpeg;*.mpg)", "*.mpeg;*.mpg"},
        {"Windows Media Video (*.wmv)", "*.wmv"},
    };
    QString filter;
    for (const auto& entry : kEntries)
        filter +=
            QLatin1String(entry[0]) + QLatin1Char('|') + QLatin1String(entry[1]) + QLatin1Char('|');
    return filter;
}
