/*
 * Formats the run's counts as one line, such as "3/5 image(s) are converted." for five pictures.
 */
#include "engine/ConvertSummary.h"

namespace engine {

QString ConvertedSummary(const TConvertReturnInfo& result) {
    return QString::number(result.PicturesConverted) + QLatin1Char('/') +
           QString::number(result.PicturesTotal) + QStringLiteral(" image(s) are converted.");
}

} // namespace engine
