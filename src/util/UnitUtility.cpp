/*
 * Turns path texts into the platform's form and answers file and folder questions on top of the
 * platform layer, along with small text and size helpers. A function that takes a path to the disk
 * first converts it with ToPlatformSeparators and passes the result on. CreateEmptyFile relies on
 * ForceFolder for missing parents, as GetSpecialFolder does for its own folder. No state is kept
 * between calls, so an answer about the disk holds only for the moment it is given.
 */
#include "util/UnitUtility.h"

#include "util/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

bool IsSeparator(QChar c) {
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

// Blanks and control characters, the characters a destination text is trimmed
// of.
bool IsBlankOrControl(QChar c) {
    return c.unicode() <= 0x20;
}

QString TrimBlanksAndControls(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlankOrControl(text[begin]))
        ++begin;
    while (end > begin && IsBlankOrControl(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// The counter of free names: at least three digits.
QString CounterText(int n) {
    return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

// The folder part of a file name (without its final separator), or empty.
QString FolderPartOf(const QString& fileName) {
    // "/x" has its only separator at index 0 and gives an empty text; CreateEmptyFile then skips
    // the folder check, as the root needs no making.
    for (qsizetype i = fileName.size() - 1; i >= 0; --i)
        if (IsSeparator(fileName[i]))
            return fileName.left(i);
    return QString();
}

} // namespace

QChar PathSeparator() {
    return platform::NativeSeparator();
}

QString ToPlatformSeparators(const QString& path) {
    QString result = path;
    const QChar sep = PathSeparator();
    for (QChar& c : result)
        if (IsSeparator(c))
            c = sep;
    return result;
}

QString AddPathSeparator(const QString& path) {
    // An empty path stays empty, or an unknown folder would turn into the root.
    if (path.isEmpty() || IsSeparator(path.back()))
        return path;
    return path + PathSeparator();
}

QString RemoveTrailingSeparators(const QString& path) {
    qsizetype end = path.size();
    while (end > 0 && IsSeparator(path[end - 1]))
        --end;
    return path.left(end);
}

bool IsInList(const QString& text, const QStringList& list) {
    return list.contains(text, Qt::CaseSensitive);
}

bool CanOverwriteFile(const QString& fileName) {
    return platform::CanReplaceFile(ToPlatformSeparators(fileName));
}

QString FindFreeName(const QString& folder, const QString& ext, const QString& name,
                     int firstNumber, const QStringList& list) {
    const QString diskFolder = ToPlatformSeparators(folder) + PathSeparator();
    for (int n = firstNumber;; ++n) {
        // With img_001.png on disk and img_002.png in the list, a start at 1 returns img_003,
        // without folder or extension. The list is compared with the folder as passed,
        // unconverted, so its items need the same separators and letter case.
        const QString candidate = name + QLatin1Char('_') + CounterText(n);
        // A folder or link of that name blocks the file as much as a file does.
        if (platform::EntryExists(diskFolder + ToPlatformSeparators(candidate + ext)))
            continue;
        if (IsInList(folder + candidate + ext, list))
            continue;
        return candidate;
    }
}

QString GetBaseName(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return QString();
    // a/b.c/d has its last dot inside a folder name and gives b; photo.tar.gz gives photo.tar.
    qsizetype start = dot;
    while (start > 0 && !IsSeparator(path[start - 1]))
        --start;
    return path.mid(start, dot - start);
}

QString DestinationText(const QString& typed) {
    QString text = ToPlatformSeparators(TrimBlanksAndControls(typed));
    const QChar sep = PathSeparator();
    // Only a lone ~ or one followed by a separator is expanded: ~/out becomes the home folder plus
    // /out, while ~out stays a plain name.
    if (text == QLatin1String("~") || text.startsWith(QLatin1Char('~') + QString(sep)))
        text = QDir::homePath() + text.mid(1);
    return text;
}

int CheckDestFolder(const QString& path) {
    const QString folder = ToPlatformSeparators(TrimBlanksAndControls(path));
    if (folder.isEmpty())
        return dfEmpty;
    if (!platform::IsFolderPath(folder))
        return dfMissing;
    // Names already taken are stepped over by adding zeros, since the probe must be a new entry:
    // CanCreateNewFile deletes what it made.
    QString probe = folder + PathSeparator() + QStringLiteral("0.a@m0");
    while (platform::EntryExists(probe))
        probe += QLatin1Char('0');
    return platform::CanCreateNewFile(probe) ? dfUsable : dfNotWritable;
}

bool CreateEmptyFile(const QString& fileName) {
    const QString nativeName = ToPlatformSeparators(fileName);
    if (nativeName.isEmpty())
        return false;
    const QString folder = FolderPartOf(nativeName);
    if (!folder.isEmpty() && !platform::IsFolderPath(folder) && !ForceFolder(folder))
        return false;
    return platform::CreateEmptyFileAt(nativeName);
}

bool ForceFolder(const QString& path) {
    const QString nativePath = ToPlatformSeparators(path);
    if (nativePath.isEmpty())
        return false;
    const QChar sep = PathSeparator();
    // For /a//b the root / is taken as given, then /a and /a//b are checked or made in turn. For
    // out/a the root is out/, so a missing out is not created and making out/a fails.
    qsizetype pos = platform::RootLength(nativePath);
    QString built = nativePath.left(pos);
    while (pos < nativePath.size()) {
        qsizetype next = nativePath.indexOf(sep, pos);
        if (next < 0)
            next = nativePath.size();
        if (next > pos) { // doubled separators name no level
            built += nativePath.mid(pos, next - pos);
            if (!platform::IsFolderPath(built) && !platform::MakeFolder(built))
                return false;
        }
        if (next < nativePath.size())
            built += sep;
        pos = next + 1;
    }
    return platform::IsFolderPath(built);
}

QString GetKeyPart(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? line : line.left(eq);
}

QString GetValuePart(const QString& line) {
    // Only the first sign splits the line: a=b=c has the key a and the value b=c.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

QString ShortenText(const QString& text, int maxLength, int mode) {
    if (text.size() <= maxLength || maxLength < 3)
        return text;
    const QLatin1StringView ellipsis("...");
    if (mode == 2) {
        // At maxLength 10 four units and the dots remain, seven in all; from 3 to 6 only the dots
        // do.
        qsizetype keep = std::max(maxLength - 6, 0); // left() of a negative count is everything
        if (keep > 0 && text[keep - 1].isHighSurrogate())
            ++keep; // move the cut past the pair
        return text.left(keep) + ellipsis;
    }
    if (mode == 0) {
        // At maxLength 10 a text of 12 units is kept from index 5: seven units after the dots, ten
        // in all.
        qsizetype start = text.size() - (maxLength - 3);
        if (start < text.size() && text[start].isLowSurrogate())
            ++start; // move the cut past the pair
        return ellipsis + text.mid(start);
    }
    return text;
}

QString GetAppFolder() {
    QString folder;
    if (QCoreApplication::instance() != nullptr)
        folder = QCoreApplication::applicationDirPath();
    else
        folder = QFileInfo(platform::ExecutablePath()).absolutePath();
    if (folder.isEmpty() || folder == QLatin1String("."))
        return QString();
    return AddPathSeparator(QDir::toNativeSeparators(folder));
}

QString GetSpecialFolder(int folderNumber) {
    const QString folder = platform::SpecialFolderPath(folderNumber);
    if (folder.isEmpty() || !ForceFolder(folder))
        return QString();
    return AddPathSeparator(folder);
}

QDateTime GetFileModifiedTime(const QString& fileName) {
    return platform::ModifiedTime(ToPlatformSeparators(fileName));
}

int64_t GetFileSizeBytes(const QString& fileName) {
    return std::max<int64_t>(platform::RegularFileSize(ToPlatformSeparators(fileName)), 0);
}

void FitSize(int width, int height, int boxWidth, int boxHeight, int& outWidth, int& outHeight) {
    if (width == 0 || height == 0)
        return;
    // The smaller ratio makes both sides fit: 400 x 300 in a 100 x 100 box scales by 0.25 to 100 x
    // 75. A 1000 x 2 strip scales by 0.1, and its height of 0.2 would become 0 without the floor
    // of 1.
    const double scale =
        std::min(static_cast<double>(boxWidth) / width, static_cast<double>(boxHeight) / height);
    outWidth = std::max(1, static_cast<int>(width * scale));
    outHeight = std::max(1, static_cast<int>(height * scale));
}
