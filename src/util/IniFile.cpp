/*
 * Keeps an INI file as a list of text lines and edits those lines, with no separate table of
 * sections and keys. The constructor loads the lines and notes the byte order mark, the line end
 * and whether reading failed. Each read or write finds its section's range by scanning from the
 * top, then looks for the key inside it. Writes change only the lines in memory; UpdateFile must
 * be called to store them, and it puts back the noted mark and line end.
 */
#include "util/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

// A section header: "[" name "]" after optional blanks. Text after "]" is
// ignored, as the profile functions do.
bool ParseSectionHeader(const QString& line, QString* name) {
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    // A header without "]" takes the rest of the line as its name, so "[Main" and "[ Main ] x"
    // both give "Main".
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    *name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    return true;
}

bool IsComment(const QString& line) {
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
}

// A key line: key "=" value; both trimmed. Comments and lines without "=" are
// not keys.
bool ParseKeyLine(const QString& line, QString* key, QString* value) {
    if (IsComment(line))
        return false;
    // The first "=" splits the line, so "a=b=c" is key "a" with value "b=c".
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    *key = line.left(eq).trimmed();
    if (value != nullptr)
        *value = line.mid(eq + 1).trimmed();
    // A line such as "=5" has no name and is not a key, though the outputs have been set by then.
    return !key->isEmpty();
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A value must stay on its own line.
QString OneLine(QString value) {
    // The pair is replaced first, so that CR LF becomes one blank and not two.
    value.replace(QLatin1String("\r\n"), QLatin1String(" "));
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

// The original line up to the "=" and the blanks after it, with a new value.
QString ReplaceValue(const QString& line, const QString& value) {
    // `line` must hold a "=", which FindKeyLine ensures for the line it returns. "Size =  10" with
    // the value "12" becomes "Size =  12", with the spacing around "=" kept.
    qsizetype start = line.indexOf(QLatin1Char('=')) + 1;
    while (start < line.size() &&
           (line[start] == QLatin1Char(' ') || line[start] == QLatin1Char('\t')))
        ++start;
    return line.left(start) + value;
}

QString DecodeText(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end of the input count as an error instead of
    // being held for a later call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so hasError means something only after
    // it.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

} // namespace

IniFile::IniFile(const QString& path) : m_path(path) {
    QFile file(path);
    // A missing file is no failure: the object starts empty and UpdateFile may create the file.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // Reads then give the caller's defaults, and the flag makes UpdateFile refuse to write.
        m_readFailed = true;
        return;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_readFailed = true;
        return;
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        m_hasBom = true;
        bytes.remove(0, 3);
    }
    const QString text = DecodeText(bytes);
    // The first line end decides for the whole file; one with mixed line ends is written back with
    // that one throughout.
    const qsizetype firstLf = text.indexOf(QLatin1Char('\n'));
    if (firstLf > 0 && text[firstLf - 1] == QLatin1Char('\r'))
        m_lineEnd = QStringLiteral("\r\n");
    m_lines = text.split(QLatin1Char('\n'));
    for (QString& line : m_lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // Splitting "a\n" gives "a" and "", and splitting empty text gives one empty string. Without
    // this, each save would add a blank line, since UpdateFile ends every line itself.
    if (!m_lines.isEmpty() && m_lines.back().isEmpty())
        m_lines.removeLast(); // the final line end, not an empty line
}

IniFile::SectionRange IniFile::FindSection(const QString& section) const {
    SectionRange range;
    QString name;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (!ParseSectionHeader(m_lines[i], &name))
            continue;
        // Any header ends the section, even one of the same name. The test must come before the
        // name is compared, or a repeated header would restart the range.
        if (range.header >= 0) {
            range.end = i;
            return range;
        }
        if (SameName(name, section)) {
            range.header = i;
            range.first = i + 1;
        }
    }
    // The last section has no header after it and runs to the end of the file.
    if (range.header >= 0)
        range.end = m_lines.size();
    return range;
}

qsizetype IniFile::FindKeyLine(const SectionRange& range, const QString& key) const {
    QString name;
    // An absent section has first == -1, which the i >= 0 test turns into "not found". Of
    // duplicate keys the first one counts, for reading and writing alike.
    for (qsizetype i = range.first; i >= 0 && i < range.end; ++i)
        if (ParseKeyLine(m_lines[i], &name, nullptr) && SameName(name, key))
            return i;
    return -1;
}

bool IniFile::FindValue(const QString& section, const QString& key, QString* value) const {
    // Callers pass the section already trimmed; the key is trimmed here.
    const qsizetype line = FindKeyLine(FindSection(section), key.trimmed());
    if (line < 0)
        return false;
    QString name;
    return ParseKeyLine(m_lines[line], &name, value);
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    QString value;
    return FindValue(section.trimmed(), key, &value) ? value : def;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    QString text;
    if (!FindValue(section.trimmed(), key, &text))
        return def;
    bool ok = false;
    // Text after the number or a value outside the range of int also clears `ok`, so "12px" reads
    // as the default.
    const int value = text.toInt(&ok, 10);
    return ok ? value : def;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    // Words such as "true" are not integers and give `def`.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    const QString text = OneLine(value);
    const SectionRange range = FindSection(sectionName);
    if (range.header < 0) {
        // A blank line sets the new section apart, unless the file is empty or already ends in
        // one.
        if (!m_lines.isEmpty() && !m_lines.back().trimmed().isEmpty())
            m_lines.append(QString());
        m_lines.append(QLatin1Char('[') + sectionName + QLatin1Char(']'));
        m_lines.append(keyName + QLatin1Char('=') + text);
        return;
    }
    const qsizetype line = FindKeyLine(range, keyName);
    if (line >= 0) {
        m_lines[line] = ReplaceValue(m_lines[line], text);
        return;
    }
    // After the section's last key, so that blank lines and comments that lead
    // into the next section stay with it.
    qsizetype insertAt = range.first;
    QString name;
    for (qsizetype i = range.first; i < range.end; ++i)
        if (ParseKeyLine(m_lines[i], &name, nullptr))
            insertAt = i + 1;
    m_lines.insert(insertAt, keyName + QLatin1Char('=') + text);
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::SectionExists(const QString& section) const {
    return FindSection(section.trimmed()).header >= 0;
}

bool IniFile::ValueExists(const QString& section, const QString& key) const {
    return FindKeyLine(FindSection(section.trimmed()), key.trimmed()) >= 0;
}

QStringList IniFile::ReadSection(const QString& section) const {
    QStringList keys;
    const SectionRange range = FindSection(section.trimmed());
    QString name;
    // Duplicate keys are listed as often as they occur, although reads see only the first.
    for (qsizetype i = range.first; i >= 0 && i < range.end; ++i)
        if (ParseKeyLine(m_lines[i], &name, nullptr))
            keys.append(name);
    return keys;
}

bool IniFile::UpdateFile() {
    if (m_readFailed || m_path.isEmpty())
        return false;
    QString text;
    // Every line gets a line end, so a file whose last line had none gains one.
    for (const QString& line : m_lines)
        text += line + m_lineEnd;
    QByteArray bytes = text.toUtf8();
    if (m_hasBom)
        bytes.prepend("\xEF\xBB\xBF");
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write counts as failure; cancelling discards the temporary file and leaves the old
    // one in place.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    // The old file is replaced only here, so the result of commit decides whether the save worked.
    return file.commit();
}
