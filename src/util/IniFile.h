#pragma once

// An INI file with the semantics of the Windows profile functions, which the
// settings file relies on:
// - section and key names are matched without regard to letter case;
// - blanks around names and values are not part of them;
// - a missing key, or an integer key whose value is not a decimal integer,
//   reads as the caller's default;
// - writing a key changes its value in place and keeps every other line
//   (comments, blank lines, unknown keys) where it was; a new key goes after
//   the last key of its section, a new section at the end of the file;
// - nothing is ever deleted.
// Only the first section of a name counts when a file holds it twice.
//
// Values are stored as written, quotes included (unlike Windows, which strips
// one pair of enclosing quotes), so every value this class writes reads back
// the same apart from surrounding blanks. Line breaks inside a value are
// written as blanks: a value cannot spill into lines of its own.
//
// The file is read as UTF-8 (a byte order mark is kept); a file that is not
// valid UTF-8 is read as Latin-1 so that no character is lost, and written
// back as UTF-8. CR LF and LF files both read; the file's own line end is kept
// when writing, and a new file gets LF.

#include <QString>
#include <QStringList>

class IniFile {
public:
    // Reads the file when it exists.
    explicit IniFile(const QString& path);

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // Any integer other than 0 is true; default when missing or not a number.
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    // Writes "1" or "0".
    void WriteBool(const QString& section, const QString& key, bool value);

    // True when a header of that section is in the file, even without keys.
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    // The section's keys in file order, as spelt in the file.
    QStringList ReadSection(const QString& section) const;

    // Writes the whole text back through a temporary file in the same folder
    // that replaces the old one, so a failed write leaves the old file whole.
    // Creates the file (not its folder). False when it cannot write, and when
    // an existing file could not be read at construction: writing then would
    // lose its contents.
    bool UpdateFile();

    QString FileName() const { return m_path; }

private:
    // Line range [first, end) of a section's body; first == -1 when absent.
    struct SectionRange {
        qsizetype header = -1;
        qsizetype first = -1;
        qsizetype end = -1;
    };

    SectionRange FindSection(const QString& section) const;
    qsizetype FindKeyLine(const SectionRange& range, const QString& key) const;
    bool FindValue(const QString& section, const QString& key, QString* value) const;

    QString m_path;
    QStringList m_lines;
    QString m_lineEnd = QStringLiteral("\n");
    bool m_hasBom = false;
    bool m_readFailed = false;
};
