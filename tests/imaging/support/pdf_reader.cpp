/*
 * Runs qpdf, pdfinfo, pdftoppm and pdfimages as child processes and turns what they print or write
 * into plain values the tests can compare. Each reader goes through RunTool and starts its tool
 * afresh, so no state is shared and the calls can come in any order. ReadPages gathers the most:
 * it takes one JSON dump of the file, follows object references inside it, and calls DecodedStream
 * for page contents.
 */
#include "support/pdf_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

namespace testpdf {
namespace {

// A reference such as "12 0 R" gives 12, the part before the first space.
int ObjectNumber(const QString& ref) {
    return ref.section(' ', 0, 0).toInt();
}

// In qpdf's JSON an object sits under a key such as "obj:12 0 R", and a stream keeps its
// dictionary one level deeper than a plain object does. A reference that is not found gives an
// empty object.
QJsonObject ObjectValue(const QJsonObject& objects, const QString& ref) {
    const QJsonObject entry = objects.value("obj:" + ref).toObject();
    if (entry.contains("stream"))
        return entry.value("stream").toObject().value("dict").toObject();
    return entry.value("value").toObject();
}

} // namespace

ToolResult RunTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    ToolResult result;
    // A tool that cannot start or runs past 60 seconds leaves the result at its defaults: exit
    // code -1 and no output.
    if (!process.waitForFinished(60000))
        return result;
    // A crashed tool is given -1 too, so a test for 0 covers every way of failing.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

bool QpdfCheckClean(const QString& path, QString* report) {
    const ToolResult r = RunTool("qpdf", {"--check", path});
    const QString text = QString::fromUtf8(r.out + r.err);
    if (report)
        *report = text;
    return r.exitCode == 0 && text.contains("No syntax or stream encoding errors found") &&
           !text.contains("WARNING", Qt::CaseInsensitive);
}

std::vector<PageInfo> ReadPages(const QString& path, bool withContent) {
    const ToolResult r = RunTool("qpdf", {"--json=2", path});
    std::vector<PageInfo> pages;
    if (r.exitCode != 0)
        return pages;
    const QJsonObject root = QJsonDocument::fromJson(r.out).object();
    // In version 2 of the JSON, element 0 of "qpdf" is a header and element 1 maps the objects.
    const QJsonObject objects = root.value("qpdf").toArray().at(1).toObject();
    for (const QJsonValue& pv : root.value("pages").toArray()) {
        const QJsonObject page = pv.toObject();
        PageInfo info;
        const QJsonObject dict = ObjectValue(objects, page.value("object").toString());
        for (const QJsonValue& v : dict.value("/MediaBox").toArray())
            info.mediaBox.push_back(v.toDouble());
        for (const QJsonValue& c : page.value("contents").toArray())
            if (withContent)
                info.content += DecodedStream(path, ObjectNumber(c.toString()));
        for (const QJsonValue& iv : page.value("images").toArray()) {
            const QJsonObject image = iv.toObject();
            ImageInfo im;
            im.object = ObjectNumber(image.value("object").toString());
            im.width = image.value("width").toInt();
            im.height = image.value("height").toInt();
            const QJsonArray filters = image.value("filter").toArray();
            im.filter = filters.isEmpty() ? QString() : filters.at(0).toString();
            im.colorSpace = image.value("colorspace").toString();
            im.bits = image.value("bitspercomponent").toInt();
            im.dict = ObjectValue(objects, image.value("object").toString());
            info.images.push_back(im);
        }
        pages.push_back(info);
    }
    return pages;
}

QByteArray RawStream(const QString& path, int object) {
    return RunTool("qpdf", {"--show-object=" + QString::number(object), "--raw-stream-data", path})
        .out;
}

QByteArray DecodedStream(const QString& path, int object) {
    return RunTool("qpdf",
                   {"--show-object=" + QString::number(object), "--filtered-stream-data", path})
        .out;
}

QString PdfInfoField(const QString& path, const QString& field) {
    const ToolResult r = RunTool("pdfinfo", {"-enc", "UTF-8", path});
    // The colon is part of the match, so "Page" does not pick up the "Pages:" line.
    for (const QString& line : QString::fromUtf8(r.out).split('\n'))
        if (line.startsWith(field + ":"))
            return line.mid(field.size() + 1).trimmed();
    return QString();
}

QImage RenderPage(const QString& path, int page) {
    // The folder goes away on return, so the image must be loaded before that. If pdftoppm writes
    // nothing, the result is a null image.
    QTemporaryDir dir;
    const QString base = dir.filePath("page");
    const QString n = QString::number(page);
    // With -singlefile the output is exactly base + ".png", with no page number added to the name.
    RunTool("pdftoppm", {"-r", "72", "-f", n, "-l", n, "-singlefile", "-png", path, base});
    return QImage(base + ".png").convertToFormat(QImage::Format_RGB888);
}

std::vector<QStringList> PdfImagesList(const QString& path) {
    const ToolResult r = RunTool("pdfimages", {"-list", path});
    std::vector<QStringList> rows;
    const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    for (int i = 2; i < lines.size(); ++i)
        rows.push_back(lines[i].split(' ', Qt::SkipEmptyParts));
    return rows;
}

} // namespace testpdf
