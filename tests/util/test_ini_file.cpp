/*
 * Exercises IniFile against real files in a temporary folder: lookup rules and defaults, edits
 * that leave other lines alone, encodings, and updates that fail. Most tests write exact bytes,
 * load them, change values in memory and call UpdateFile, which is what puts the changes on disk.
 * They then compare raw bytes or load the file into a second IniFile, so that a value still held
 * in memory cannot pass for a saved one.
 */
#include "util/IniFile.h"

#include "FileFlagGuard.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString PathOf(const QString& name) const { return m_dir.path() + "/" + name; }

    // The file is opened without text translation, so line ends reach the disk as given. It is
    // closed when the function returns, so the bytes are flushed before a caller loads the path.
    QString Write(const QByteArray& bytes, const QString& name = "config.ini") {
        QFile f(PathOf(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return PathOf(name);
    }

    // The marker text keeps a file that cannot be opened apart from one that is empty.
    QByteArray Read(const QString& name = "config.ini") const {
        QFile f(PathOf(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_dir;
};

TEST_F(IniFileTest, NamesMatchWithoutCaseAndBlanksAroundThem) {
    // Blanks are dropped around section names, keys and values, but those inside them count: "Key
    // With Spaces" is found and "x y" comes back whole.
    const IniFile ini(Write("[Always show when conversion completed]\r\n"
                            "value=0\r\n"
                            "  [ Settings ]  \r\n"
                            "  Author  =  Ann Lee  \r\n"
                            "Title=\r\n"
                            "Key With Spaces=x y\r\n"));
    EXPECT_EQ("Ann Lee", ini.ReadString("settings", "AUTHOR", "def"));
    EXPECT_EQ("", ini.ReadString("Settings", "Title", "def")) << "present but empty is not missing";
    EXPECT_EQ("x y", ini.ReadString("SETTINGS", "key with spaces", "def"));
    EXPECT_FALSE(ini.ReadBool("always SHOW when conversion completed", "Value", true));
    EXPECT_EQ("def", ini.ReadString("Settings", "Subject", "def"));
    EXPECT_EQ("def", ini.ReadString("Missing", "Author", "def"));
}

TEST_F(IniFileTest, IntegersAndBooleansFallBackToTheDefault) {
    const IniFile ini(Write("[S]\n"
                            "a=12\n"
                            "b= -3 \n"
                            "c=+4\n"
                            "d=abc\n"
                            "e=\n"
                            "f=1.5\n"
                            "g=99999999999\n"
                            "h=0x10\n"
                            "i=2\n"
                            "j=0\n"));
    // Only a whole decimal number that fits an int is accepted, with an optional sign and blanks
    // around it. So "1.5" is not cut to 1, "0x10" is not read as hex, and 99999999999 gives the
    // default 77, as does the absent key z.
    const struct {
        const char* key;
        int expected;
    } ints[] = {{"a", 12}, {"b", -3}, {"c", 4},  {"d", 77}, {"e", 77},
                {"f", 77}, {"g", 77}, {"h", 77}, {"z", 77}};
    for (const auto& c : ints)
        EXPECT_EQ(c.expected, ini.ReadInteger("S", c.key, 77)) << c.key;

    // A boolean is read as an integer where any value but 0 is true, hence 2 and -3. The text
    // "abc" is tried with both defaults to show that the default decides.
    const struct {
        const char* key;
        bool def;
        bool expected;
    } bools[] = {{"i", false, true}, {"b", false, true},  {"j", true, false},
                 {"d", true, true},  {"d", false, false}, {"z", true, true}};
    for (const auto& c : bools)
        EXPECT_EQ(c.expected, ini.ReadBool("S", c.key, c.def)) << c.key << " default " << c.def;
}

TEST_F(IniFileTest, RewritesInPlaceAndKeepsEveryOtherLine) {
    // An edit replaces only the value. The indent and the blanks around "=" in the Title line
    // stay, while the blanks after the old value go. The keys keep the case they have in the file,
    // although the writes below spell them differently.
    const QByteArray before = "; written by hand\r\n"
                              "[Sort]\r\n"
                              "SortMode=0\r\n"
                              "Unknown=kept\r\n"
                              "\r\n"
                              "# another comment\r\n"
                              "[Settings]\r\n"
                              "  Title =  Old title  \r\n"
                              "Author=A\r\n";
    IniFile ini(Write(before));
    ini.WriteInteger("SORT", "sortmode", 3);
    ini.WriteString("Settings", "Title", "New");
    // Goes after "Unknown=kept" and before the blank line, so the gap ahead of the next section
    // stays where it was.
    ini.WriteBool("Sort", "SortType", true);      // new key: end of its section
    ini.WriteString("Folder", "Folder0", "/out"); // new section: end of the file
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(QByteArray("; written by hand\r\n"
                         "[Sort]\r\n"
                         "SortMode=3\r\n"
                         "Unknown=kept\r\n"
                         "SortType=1\r\n"
                         "\r\n"
                         "# another comment\r\n"
                         "[Settings]\r\n"
                         "  Title =  New\r\n"
                         "Author=A\r\n"
                         "\r\n"
                         "[Folder]\r\n"
                         "Folder0=/out\r\n"),
              Read());
    EXPECT_EQ(3, IniFile(ini.FileName()).ReadInteger("Sort", "SortMode", 0));
}

TEST_F(IniFileTest, NewFileHasSectionsInTheOrderWritten) {
    IniFile ini(PathOf("new.ini"));
    EXPECT_FALSE(ini.SectionExists("Folder"));
    ini.WriteString("Folder", "Folder0", "/a");
    ini.WriteString("Skin", "SkinName", "skin\\Dorozuv.skn");
    // Joins the Folder section that already exists, although Skin was written in between. A blank
    // line separates sections, none follows the last one, and a new file gets plain LF ends.
    ini.WriteString("Folder", "Folder1", "/b");
    ini.WriteBool("Recursive", "value", false);
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(QByteArray("[Folder]\nFolder0=/a\nFolder1=/b\n\n"
                         "[Skin]\nSkinName=skin\\Dorozuv.skn\n\n"
                         "[Recursive]\nvalue=0\n"),
              Read("new.ini"));
}

TEST_F(IniFileTest, SectionsAndKeysAreListedInFileOrder) {
    // Covers lines that must not be listed: a key ahead of any section, a comment that looks like
    // a key, a line without "=", and keys under a repeated section name.
    const IniFile ini(Write("top=not in a section\n"
                            "[Folder]\nFolder2=c\nfolder0=a\n; Folder9=comment\nno equals sign\n"
                            "[Empty]\n"
                            "[folder]\nFolder5=second section of the same name\n"));
    EXPECT_EQ((QStringList{"Folder2", "folder0"}), ini.ReadSection("FOLDER"));
    EXPECT_TRUE(ini.ValueExists("Folder", "FOLDER0"));
    EXPECT_FALSE(ini.ValueExists("Folder", "Folder9"));
    EXPECT_FALSE(ini.ValueExists("Folder", "Folder5")) << "only the first section of a name counts";
    EXPECT_TRUE(ini.SectionExists("empty"));
    EXPECT_FALSE(ini.SectionExists("top"));
    EXPECT_TRUE(ini.ReadSection("Nowhere").isEmpty());
    // The key above the first header cannot be reached through an empty section name either.
    EXPECT_EQ("def", ini.ReadString("", "top", "def"));
}

TEST_F(IniFileTest, ValuesReadBackAsWritten) {
    IniFile ini(PathOf("values.ini"));
    // Each value holds something the parser could mistake for syntax. With "k2=a=b=c", for
    // instance, only the first "=" may split the line.
    const QString values[] = {
        "\"quoted\"",      "'single'",
        "a=b=c",           "C:\\Users\\Ann\\Pictures\\",
        "; not a comment", "Ünïcödé 写真 \U0001F4F7",
        "[not a section]",
    };
    int i = 0;
    for (const QString& v : values)
        ini.WriteString("V", QString("k%1").arg(i++), v);
    ASSERT_TRUE(ini.UpdateFile());
    const IniFile reread(ini.FileName());
    // Counting restarts so that each value meets the key it was stored under, k0 to k6.
    i = 0;
    for (const QString& v : values)
        EXPECT_EQ(v, reread.ReadString("V", QString("k%1").arg(i++), "def"));
}

TEST_F(IniFileTest, ALineBreakInAValueCannotAddKeys) {
    IniFile ini(PathOf("inject.ini"));
    // Each line break, CRLF or LF, is stored as one space. This is written before the real Skin
    // section because the first section of a name wins: a header that slipped through would come
    // first and change the SkinName read below.
    ini.WriteString("Settings", "Author", "Ann\r\n[Skin]\nSkinName=/tmp/evil.skn");
    ini.WriteString("Skin", "SkinName", "skin/Dorozuv.skn");
    ASSERT_TRUE(ini.UpdateFile());
    const IniFile reread(ini.FileName());
    EXPECT_EQ("skin/Dorozuv.skn", reread.ReadString("Skin", "SkinName", "def"));
    EXPECT_EQ("Ann [Skin] SkinName=/tmp/evil.skn", reread.ReadString("Settings", "Author", "def"));
    EXPECT_EQ((QStringList{"Author"}), reread.ReadSection("Settings"));
}

TEST_F(IniFileTest, LineEndsByteOrderMarkAndEncoding) {
    // The line end and the byte order mark found on loading are kept on saving, and a last line
    // without an end gains one in the file's own style.
    const struct {
        QByteArray input;
        QString author;
        QByteArray output;
    } cases[] = {
        {"[S]\nAuthor=A\n", "A", "[S]\nAuthor=B\n"},
        {"[S]\r\nAuthor=A\r\n", "A", "[S]\r\nAuthor=B\r\n"},
        {"[S]\r\nAuthor=A", "A", "[S]\r\nAuthor=B\r\n"}, // no final line end
        {"\xEF\xBB\xBF[S]\nAuthor=A\n", "A", "\xEF\xBB\xBF[S]\nAuthor=B\n"},
        // Not UTF-8: read as Latin-1 so that nothing is lost, written back as UTF-8.
        {"[S]\nAuthor=A\nName=Jos\xE9\n", "A", "[S]\nAuthor=B\nName=Jos\xC3\xA9\n"},
    };
    for (const auto& c : cases) {
        IniFile ini(Write(c.input));
        EXPECT_EQ(c.author, ini.ReadString("S", "Author", "def")) << c.input.toStdString();
        ini.WriteString("S", "Author", "B");
        ASSERT_TRUE(ini.UpdateFile());
        EXPECT_EQ(c.output, Read()) << c.input.toStdString();
    }
    // Reads what the last case left on disk, so the Latin-1 case has to stay last in the table.
    EXPECT_EQ(QString::fromUtf8("Jos\xC3\xA9"),
              IniFile(PathOf("config.ini")).ReadString("S", "Name", ""));
}

TEST_F(IniFileTest, FailedWriteKeepsTheOldFile) {
    const QByteArray original = "[Settings]\nAuthor=Ann\n";
    const QString folder = PathOf("locked");
    ASSERT_TRUE(QDir().mkdir(folder));
    {
        QFile f(folder + "/config.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    // Loaded before the folder is locked, so only the update meets the flag.
    IniFile ini(folder + "/config.ini");
    ini.WriteString("Settings", "Author", "Bob");
    {
        // An immutable folder refuses to have entries added, renamed or removed, though a file
        // already in it can still be written. The inner scope clears the flag before the retry
        // below and before the temporary folder is deleted.
        ImmutableGuard guard(folder);
        REQUIRE_IMMUTABLE(guard);
        EXPECT_FALSE(ini.UpdateFile());
    }
    EXPECT_EQ(original, Read("locked/config.ini"));
    EXPECT_EQ(QStringList{"config.ini"}, QDir(folder).entryList(QDir::Files | QDir::Hidden))
        << "no temporary file left behind";
    // The failed update did not drop the pending change: "Bob" is saved without being written
    // again.
    EXPECT_TRUE(ini.UpdateFile()) << "works once the folder takes files again";
    EXPECT_EQ("Bob", IniFile(folder + "/config.ini").ReadString("Settings", "Author", ""));
}

TEST_F(IniFileTest, WritingIntoAMissingFolderFails) {
    IniFile ini(PathOf("no/such/folder/config.ini"));
    ini.WriteString("S", "k", "v");
    EXPECT_FALSE(ini.UpdateFile());
    // Not even the topmost missing folder may be created on the way to failing.
    EXPECT_FALSE(QDir(PathOf("no")).exists());
}

} // namespace
