/*
 * Finds Tesseract's language data and passes pictures to the OCR plug-in. ReadPageText fills in
 * the result's size and languages, turns away pictures that cannot be read, and only then opens
 * the plug-in, which does the recognition. The language functions just look at the data folder and
 * never load it.
 */
#include "imaging/ocr/TextRecognition.h"

#include "imaging/ImagingLog.h"
#include "imaging/Orientation.h"
#include "imaging/decoders/PluginLibrary.h"
#include "imaging/ocr/OcrPluginApi.h"

#include <QDir>
#include <QFileInfo>

namespace imaging {
namespace {

// Tesseract keeps coordinates in 16 bits.
constexpr int kMaxOcrSide = 32767;

// The sizes catch a plug-in compiled against other versions of the structures, which would
// otherwise read and write them at wrong offsets.
bool Usable(const detail::OcrPluginApi& api) {
    return api.abi == detail::kOcrPluginAbi && api.pictureSize == sizeof(Picture) &&
           api.ioControlSize == sizeof(IOControl) && api.pageTextSize == sizeof(PageText) &&
           api.read;
}

// Opened at the first page read and kept for the whole run; null when it is
// missing or from another build (the reason logged once).
const detail::OcrPluginApi* OcrPlugin() {
    // A null is kept like any other result, so a plug-in that failed to open is not tried again in
    // this run.
    static const detail::OcrPluginApi* api = detail::OpenPluginInterface(
        QStringLiteral("liblumora-ocr.so"), LUMORA_OCR_PLUGIN_ENTRY, &Usable);
    return api;
}

} // namespace

// Both sides have the same limit, so the picture's orientation makes no difference.
bool OcrTakesSize(const Picture& picture) {
    return picture.width <= kMaxOcrSide && picture.height <= kMaxOcrSide;
}

QString OcrDataFolder() {
    const QByteArray prefix = qgetenv("TESSDATA_PREFIX");
    // Taken as given, without looking whether the folder exists.
    if (!prefix.isEmpty())
        return QFile::decodeName(prefix);
    for (const char* folder : {"/usr/share/tesseract-ocr/5/tessdata",
                               "/usr/share/tesseract-ocr/4.00/tessdata", "/usr/share/tessdata"})
        if (QFileInfo(QString::fromLatin1(folder)).isDir())
            return QString::fromLatin1(folder);
    return {};
}

QStringList InstalledOcrLanguages() {
    const QString folder = OcrDataFolder();
    if (folder.isEmpty())
        return {};
    QStringList languages;
    for (const QFileInfo& file :
         QDir(folder).entryInfoList({QStringLiteral("*.traineddata")}, QDir::Files, QDir::Name)) {
        const QString name = file.completeBaseName();
        // osd holds orientation and script detection data, not a language.
        if (name != QLatin1String("osd") && file.size() > 0)
            languages << name;
    }
    return languages;
}

QStringList MissingOcrLanguages(const QString& languages) {
    const QStringList installed = InstalledOcrLanguages();
    QStringList missing;
    // Several languages are joined by a plus sign, as in eng+deu.
    const QStringList asked = languages.split('+');
    for (const QString& language : asked)
        if (!installed.contains(language))
            missing << language;
    return missing;
}

QString OcrLanguagePackage(const QString& language) {
    // chi_sim becomes tesseract-ocr-chi-sim.
    return QStringLiteral("tesseract-ocr-") + language.toLower().replace('_', '-');
}

OcrStatus ReadPageText(const Picture& picture, const QString& languages, IOControl& io,
                       PageText* out) {
    *out = PageText();
    out->languages = languages;
    // The size is that of the page as shown: 3000 by 2000 stored on its side is given as 2000 by
    // 3000. It is set before the checks, so failed results carry it too.
    const bool swap = SwapsSides(ValidOrientation(picture.orientation));
    out->width = swap ? picture.height : picture.width;
    out->height = swap ? picture.width : picture.height;
    if (!OcrTakesSize(picture)) {
        out->tooLarge = true;
        return OcrStatus::TooLarge;
    }
    if (!picture.HasPixels() || picture.IsEmpty())
        return OcrStatus::Failed;
    if (io.Aborted())
        return OcrStatus::Aborted;
    const detail::OcrPluginApi* plugin = OcrPlugin();
    if (!plugin)
        return OcrStatus::Failed;
    return plugin->read(picture, languages, io, out);
}

} // namespace imaging
