#include "cli/FolderScan.h"

#include "imaging/ImageIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace cli {

namespace {

// QDir lists an unreadable folder as empty; opening it tells the two apart.
QString ListingFailure(const QString& dir) {
    DIR* handle = ::opendir(QFile::encodeName(dir).constData());
    if (handle) {
        ::closedir(handle);
        return QString();
    }
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A name as a POSIX shell reads it back, $'...', every byte outside printable
// ASCII escaped: the name's own bytes, whatever they are.
QString ShellQuotedBytes(const QByteArray& bytes) {
    QString out = QStringLiteral("$'");
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '\'')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return out + QLatin1Char('\'');
}

// Names that are not valid UTF-8 do not survive Qt's decoding, so QDir does
// not even list them; each picture or sub-folder of such a name is named
// here instead of being dropped unseen.
void NameUndecodable(const QString& dir, bool recursive, QStringList& unreadable) {
    DIR* handle = ::opendir(QFile::encodeName(dir).constData());
    if (!handle)
        return;
    const QByteArray folder = QFile::encodeName(dir);
    while (const dirent* entry = ::readdir(handle)) {
        const QByteArray raw(entry->d_name);
        if (QFile::encodeName(QFile::decodeName(raw)) == raw)
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(handle), entry->d_name, &st, 0) != 0)
            continue;
        const QString shown = ShellQuotedBytes(folder + '/' + raw);
        if (S_ISDIR(st.st_mode) && recursive)
            unreadable << shown + ": the folder name is not valid UTF-8; its pictures are not "
                                  "converted";
        else if (S_ISREG(st.st_mode) && imaging::HasImageReader(QFile::decodeName(raw)))
            unreadable << shown + ": the name is not valid UTF-8; the picture is not converted";
    }
    ::closedir(handle);
}

void ScanInto(const QString& dir, bool recursive, QSet<QString>& visited,
              FolderScanResult& result) {
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited.insert(canonical);
    const QString failure = ListingFailure(dir);
    if (!failure.isEmpty()) {
        result.unreadable << QDir::toNativeSeparators(dir) + ": the folder cannot be read (" +
                                 failure + "); its pictures are not converted";
        return;
    }
    NameUndecodable(dir, recursive, result.unreadable);
    const QDir folder(dir);
    const QDir::Filters all = QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& name : folder.entryList(QDir::Files | all, QDir::Name)) {
        if (imaging::HasImageReader(name))
            result.pictures << folder.filePath(name);
    }
    if (!recursive)
        return;
    for (const QString& name : folder.entryList(QDir::Dirs | all, QDir::Name))
        ScanInto(folder.filePath(name), true, visited, result);
}

} // namespace

FolderScanResult ScanFolder(const QString& dir, bool recursive) {
    QSet<QString> visited;
    FolderScanResult result;
    ScanInto(dir, recursive, visited, result);
    return result;
}

} // namespace cli
