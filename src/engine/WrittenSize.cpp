#include "engine/WrittenSize.h"

namespace engine {

QString WrittenSizeText(int64_t bytes) {
    if (bytes <= 0)
        return {};
    if (bytes < 1024)
        return QStringLiteral(" %1 bytes written").arg(bytes);
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    // 1023.96 KB would read "1024.0 KB": the next unit takes it.
    while (value >= 1023.95 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral(" %1 %2 written").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

} // namespace engine
