#include "engine/ConvertSummary.h"

#include "engine/WrittenSize.h"

namespace engine {

QString ConvertedSummary(const TConvertReturnInfo& result) {
    return QString::number(result.PicturesConverted) + QLatin1Char('/') +
           QString::number(result.PicturesTotal) + QStringLiteral(" image(s) are converted.") +
           WrittenSizeText(result.BytesWritten);
}

} // namespace engine
