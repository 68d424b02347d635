#pragma once

// Reading produced PDFs back with independent tools (qpdf, poppler), never
// with our own writer's view of what it wrote.

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace testpdf {

struct ToolResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ToolResult RunTool(const QString& program, const QStringList& args);

// qpdf --check: true only when it reports no error and no warning; `report`
// receives its output.
bool QpdfCheckClean(const QString& path, QString* report = nullptr);

struct ImageInfo {
    int object = 0;
    int width = 0;
    int height = 0;
    QString filter; // "" when unfiltered
    QString colorSpace;
    int bits = 0;
    QJsonObject dict; // the image dictionary as qpdf shows it
};

struct PageInfo {
    std::vector<double> mediaBox;
    QByteArray content; // the decoded content stream
    std::vector<ImageInfo> images;
};

// The pages as qpdf reads them; empty when qpdf cannot read the file. The
// content streams (one qpdf run per page) only when asked for.
std::vector<PageInfo> ReadPages(const QString& path, bool withContent = true);

// The stream data of object `object`: as stored, or decoded by qpdf.
QByteArray RawStream(const QString& path, int object);
QByteArray DecodedStream(const QString& path, int object);

// One field of pdfinfo's report ("Title", "Pages", ...), trimmed; empty when absent.
QString PdfInfoField(const QString& path, const QString& field);

// The page rendered by pdftoppm at 72 dpi (one pixel per point), as RGB.
QImage RenderPage(const QString& path, int page = 1);

// pdfimages -list rows (without the two header lines), split on spaces.
std::vector<QStringList> PdfImagesList(const QString& path);

} // namespace testpdf
