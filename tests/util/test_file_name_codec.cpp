/*
 * Checks that file names which are not valid UTF-8 survive the trip from bytes to QString and
 * back, first on bare byte strings, then through dropped URLs, then against real files. The last
 * test makes its folder and file with POSIX calls on raw bytes, so the setup does not rely on the
 * codec, and then reaches them only through decoded names.
 */
#include "util/FileNameCodec.h"
#include "util/Platform.h"
#include "util/UnitUtility.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct NameCase {
    const char* what;
    QByteArray bytes;
    bool validUtf8;
};

// Every byte string comes back as itself; valid UTF-8 reads as ordinary text.
TEST(FileNameCodec, EveryNameComesBackAsItsOwnBytes) {
    // The overlong slash is split into two literals because a hex escape takes every hex digit
    // after it: "\xafb" would be read as one escape.
    const NameCase cases[] = {
        {"ASCII", "photo 01.jpg", true},
        {"two-, three- and four-byte UTF-8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7.jpg", true},
        {"Latin-1 byte", "caf\xe9.jpg", false},
        {"byte 0x80 alone", "\x80", false},
        {"byte 0xFF at the end", "x\xff", false},
        {"overlong slash",
         "a\xc0\xaf"
         "b",
         false},
        {"encoded surrogate", "\xed\xa0\x80.jpg", false},
        {"cut three-byte sequence", "\xe2\x82", false},
        {"above U+10FFFF", "\xf4\x90\x80\x80", false},
        {"lead byte F5", "\xf5\x80\x80\x80", false},
        {"valid after invalid", "\xe9\xc3\xa9\xe9", false},
        // U+10080: its low surrogate is DC80, the same unit a carried 0x80 uses.
        {"pair whose low half looks carried", "\xf0\x90\x82\x80", true},
    };
    for (const NameCase& c : cases) {
        const QString name = platform::DecodeFileName(c.bytes);
        // U+10080 is the pair D800 DC80 in UTF-16, so encoding has to take a whole pair as one
        // character before it treats a low surrogate as a carried byte.
        EXPECT_EQ(platform::EncodeFileName(name), c.bytes) << c.what;
        if (c.validUtf8)
            EXPECT_EQ(name, QString::fromUtf8(c.bytes)) << c.what;
        else
            EXPECT_NE(platform::ReadableFileName(name), name) << c.what;
        // The replacement character marks exactly the names that could not be read as UTF-8, which
        // is why no valid case may contain U+FFFD itself.
        EXPECT_EQ(platform::ReadableFileName(name).contains(QChar::ReplacementCharacter),
                  !c.validUtf8)
            << c.what;
    }
}

// A file manager's drop percent-encodes a name's bytes; they are kept.
TEST(FileNameCodec, DroppedFileUrlsGiveTheNamesBytes) {
    // Escapes are decoded once only: "%2523" becomes "%23", not "#". A URL that is not a local
    // file gives an empty name.
    const struct {
        QUrl url;
        QByteArray bytes;
    } cases[] = {
        {QUrl("file:///tmp/caf%E9.jpg"), "/tmp/caf\xe9.jpg"},
        {QUrl("file:///tmp/caf%C3%A9%20%2523.jpg"), "/tmp/caf\xc3\xa9 %23.jpg"},
        {QUrl::fromLocalFile("/tmp/a b#c%.jpg"), "/tmp/a b#c%.jpg"},
        {QUrl("https://example.com/x.jpg"), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::EncodeFileName(platform::LocalFileOfUrl(c.url)), c.bytes)
            << c.url.toString().toStdString();
}

// What the program asks of the file system works on such names too, where
// Qt's own file classes cannot even spell them.
TEST(FileNameCodec, FilesAndFoldersOfSuchNamesAreFoundReadAndWrittenIn) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray root = QFile::encodeName(tmp.path());
    const QByteArray folderBytes = root + "/dossier\xe9";
    const QByteArray fileBytes = folderBytes + "/caf\xe9.jpg";
    ASSERT_EQ(::mkdir(folderBytes.constData(), 0777), 0);
    const int fd = ::open(fileBytes.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "12345", 5), 5);
    ::close(fd);

    const QString folder = platform::DecodeFileName(folderBytes);
    const QString file = platform::DecodeFileName(fileBytes);
    EXPECT_TRUE(platform::IsFolderPath(folder));
    EXPECT_TRUE(platform::IsRegularFile(file));
    EXPECT_EQ(platform::RegularFileSize(file), 5);
    EXPECT_TRUE(platform::ModifiedTime(file).isValid());
    // The temporary folder may itself lie behind a symbolic link, so its canonical form is the
    // expected prefix. Qt can resolve that part because only the names below it hold the odd byte.
    EXPECT_EQ(
        platform::CanonicalPath(file),
        platform::DecodeFileName(QFile::encodeName(QFileInfo(tmp.path()).canonicalFilePath()) +
                                 "/dossier\xe9/caf\xe9.jpg"));
    QFile in;
    ASSERT_TRUE(platform::OpenForReading(in, file));
    EXPECT_EQ(in.readAll(), QByteArray("12345"));
    // Starts at -1 so that the 0 expected below must have been stored by the call.
    int failure = -1;
    // The entry is the part of the decoded path after the folder and its slash.
    EXPECT_EQ(platform::FolderEntryNames(folder, &failure),
              QStringList{file.mid(folder.size() + 1)});
    EXPECT_EQ(failure, 0);

    // A destination inside it is created and usable.
    const QString sub = folder + platform::DecodeFileName("/out\xe9");
    EXPECT_TRUE(ForceFolder(sub));
    EXPECT_EQ(CheckDestFolder(sub), dfUsable);
    // Asks the system by raw bytes, so a folder created under a differently encoded name would not
    // pass.
    struct stat st {};
    EXPECT_EQ(::stat((folderBytes + "/out\xe9").constData(), &st), 0);
}

} // namespace
