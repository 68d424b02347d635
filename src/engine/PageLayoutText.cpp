/*
 * Turns page-layout settings typed as text into stored values and back again. The parsers return
 * false on bad text and write their output argument only once the whole text has been accepted, so
 * a caller's earlier setting survives a refusal. Lengths are held in points: LengthFromText
 * converts into them for the margins, and MmText converts back to millimetres for display.
 * LayoutSummary sits on top and reuses the name and margin writers to describe what differs from
 * the default.
 */
#include "engine/PageLayoutText.h"

#include <QStringList>

#include <cmath>

namespace engine {
namespace {

// 72 points and 25.4 mm both make one inch, so a millimetre is about 2.8346 points.
constexpr double kPointsPerMm = 72 / 25.4;

// Rounds to hundredths of a millimetre, which hides the noise of the conversion: 10 mm is held as
// 28.3464... points and still prints as "10". The 'g' format drops trailing zeros.
QString MmText(double points) {
    return QString::number(std::round(points / kPointsPerMm * 100) / 100, 'g', 8);
}

} // namespace

bool LengthFromText(const QString& text, double* points) {
    QString t = text.trimmed().toLower();
    double unit = kPointsPerMm;
    // Every suffix must be two characters long, because chop(2) below removes exactly two. A bare
    // number matches none and keeps the millimetre factor set above.
    const std::pair<const char*, double> suffixes[] = {
        {"mm", kPointsPerMm}, {"cm", 10 * kPointsPerMm}, {"in", 72}, {"pt", 1}};
    for (const auto& [suffix, factor] : suffixes)
        if (t.endsWith(QLatin1String(suffix))) {
            t.chop(2);
            unit = factor;
            break;
        }
    bool ok = false;
    const double value = t.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0 || t.trimmed().isEmpty())
        return false;
    *points = value * unit;
    return true;
}

bool MarginsFromText(const QString& text, std::array<double, 4>* margins, QString* problem) {
    const QStringList parts = text.split(',');
    // split keeps empty entries, so "10," counts as two parts and is refused here, while "1,2,3,"
    // counts as four and fails below on its empty last length. A decimal comma, as in "0,5", is
    // also read as two parts.
    if (parts.size() != 1 && parts.size() != 4) {
        *problem = QStringLiteral("give one length for all sides or four (top,right,bottom,left)");
        return false;
    }
    std::array<double, 4> values{};
    for (int i = 0; i < parts.size(); ++i) {
        if (!LengthFromText(parts[i], &values[i])) {
            *problem = QStringLiteral("%1 is not a length of 0 or more (a number of millimetres, "
                                      "or with in or pt)")
                           .arg(parts[i].trimmed());
            return false;
        }
    }
    // A single length was parsed into values[0] only; the other three sides are still zero until
    // this copies it to them.
    if (parts.size() == 1)
        values.fill(values[0]);
    *margins = values;
    return true;
}

QString MarginsToText(const std::array<double, 4>& m) {
    // The sides are compared as stored points, before rounding, so sides that differ by less than
    // a hundredth of a millimetre are still written as four numbers.
    if (m[0] == m[1] && m[1] == m[2] && m[2] == m[3])
        return MmText(m[0]);
    return MmText(m[0]) + "," + MmText(m[1]) + "," + MmText(m[2]) + "," + MmText(m[3]);
}

bool OrientationFromText(const QString& text, TPageOrientation* orientation) {
    const QString t = text.trimmed().toLower();
    if (t == "portrait")
        *orientation = TPageOrientation::Portrait;
    else if (t == "landscape")
        *orientation = TPageOrientation::Landscape;
    else if (t == "auto")
        *orientation = TPageOrientation::Auto;
    else
        return false;
    return true;
}

bool AlignFromText(const QString& text, TPageAlign* align) {
    const QString t = text.trimmed().toLower();
    // Both spellings "center" and "centre" are read, but AlignName writes only "center".
    if (t == "top-left")
        *align = TPageAlign::TopLeft;
    else if (t == "center" || t == "centre")
        *align = TPageAlign::Center;
    else
        return false;
    return true;
}

bool FitFromText(const QString& text, TPageFit* fit) {
    const QString t = text.trimmed().toLower();
    if (t == "fit")
        *fit = TPageFit::Fit;
    else if (t == "shrink")
        *fit = TPageFit::Shrink;
    else if (t == "fill")
        *fit = TPageFit::Fill;
    else
        return false;
    return true;
}

QString OrientationName(TPageOrientation orientation) {
    // Portrait, and any value outside the listed ones, leaves the switch and gets the name after
    // it.
    switch (orientation) {
    case TPageOrientation::Landscape:
        return QStringLiteral("landscape");
    case TPageOrientation::Auto:
        return QStringLiteral("auto");
    case TPageOrientation::Portrait:
        break;
    }
    return QStringLiteral("portrait");
}

QString AlignName(TPageAlign align) {
    return align == TPageAlign::Center ? QStringLiteral("center") : QStringLiteral("top-left");
}

QString FitName(TPageFit fit) {
    switch (fit) {
    case TPageFit::Shrink:
        return QStringLiteral("shrink");
    case TPageFit::Fill:
        return QStringLiteral("fill");
    case TPageFit::Fit:
        break;
    }
    return QStringLiteral("fit");
}

bool PerPageFromText(const QString& text, int* perPage) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        return false;
    // Only counts that have an entry in kPerPageGrids are accepted; the first element of an entry
    // is its number of pictures per page.
    for (const auto& grid : kPerPageGrids)
        if (grid[0] == n) {
            *perPage = n;
            return true;
        }
    return false;
}

bool GridFromText(const QString& text, int* cols, int* rows) {
    const QStringList parts = text.trimmed().toLower().split('x');
    if (parts.size() != 2)
        return false;
    bool okCols = false, okRows = false;
    const int c = parts[0].toInt(&okCols);
    const int r = parts[1].toInt(&okRows);
    // "3X2" was lower-cased before the split, so it passes as 3 columns and 2 rows, while "0x2"
    // and "17x1" are out of range.
    if (!okCols || !okRows || c < 1 || r < 1 || c > 16 || r > 16)
        return false;
    *cols = c;
    *rows = r;
    return true;
}

QString LayoutSummary(const TPageLayout& layout, const QString& pageSize) {
    if (layout.IsDefault())
        return QString();
    QStringList parts;
    parts << (layout.pictureSize ? QStringLiteral("Picture size") : pageSize);
    if (layout.orientation != TPageOrientation::Portrait)
        parts << OrientationName(layout.orientation);
    // The comparison is with four zeros, so one side above zero is enough to list the margins.
    if (layout.margins != std::array<double, 4>{})
        parts << MarginsToText(layout.margins) + " mm";
    if (layout.align == TPageAlign::Center)
        parts << QStringLiteral("centred");
    if (layout.fit != TPageFit::Fit)
        parts << FitName(layout.fit);
    // A per-page count takes precedence over columns and rows, which are shown only when perPage
    // is 0 or less.
    if (layout.Cells() > 1)
        parts << (layout.perPage > 0
                      ? QStringLiteral("%1 per page").arg(layout.perPage)
                      : QStringLiteral("%1x%2 grid").arg(layout.cols).arg(layout.rows));
    return parts.join(QStringLiteral(" \u00b7 "));
}

} // namespace engine
