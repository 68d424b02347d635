/*
 * Reads the product data in two steps: ReadTextLines turns a file into lines, and ParseProgramData
 * puts the value of each known key into its TProgramInfo field, found through a table of member
 * pointers.
 */
#include "app/UnitProgramData.h"

#include "util/UnitUtility.h"

#include <QFile>
#include <QTextStream>

namespace {

// Returns the address of the field inside info, or null for an unknown key. Keys are compared with
// case, and a new one needs just a table row.
QString* FieldOf(TProgramInfo& info, const QString& key) {
    struct Entry {
        const char* key;
        QString TProgramInfo::*field;
    };
    static const Entry kKeys[] = {
        {"AppName", &TProgramInfo::AppName},
        {"AppVerName", &TProgramInfo::AppVerName},
        {"VersionInfo", &TProgramInfo::VersionInfo},
        {"VersionBuild", &TProgramInfo::VersionBuild},
        {"AppCopyright", &TProgramInfo::AppCopyright},
        {"AppPublisher", &TProgramInfo::AppPublisher},
        {"AppPublisherURL", &TProgramInfo::AppPublisherURL},
        {"AppHelpURL", &TProgramInfo::AppHelpURL},
        {"AppSupportURL", &TProgramInfo::AppSupportURL},
        {"AppUpdatesURL", &TProgramInfo::AppUpdatesURL},
        {"SupportMail", &TProgramInfo::SupportMail},
        {"AppfAQUR", &TProgramInfo::FAQUR},
        {"AppDownloadFAQUR", &TProgramInfo::DownloadFAQUR},
        {"AppFeedbackURL", &TProgramInfo::FeedbackURL},
    };
    for (const Entry& e : kKeys) {
        if (key == QLatin1String(e.key))
            return &(info.*e.field);
    }
    return nullptr;
}

} // namespace

void ParseProgramData(const QStringList& lines, TProgramInfo& info) {
    for (const QString& line : lines) {
        if (line == QLatin1String("[Settings]"))
            continue;
        // A field whose key does not occur keeps the value it had.
        if (QString* field = FieldOf(info, GetKeyPart(line)))
            *field = GetValuePart(line);
    }
}

bool ReadTextLines(const QString& path, QStringList& lines) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    // Cleared only after the file has opened, so a failed read leaves the caller's list as it was.
    lines.clear();
    while (!in.atEnd())
        lines << in.readLine();
    return true;
}
