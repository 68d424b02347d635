/*
 * Checks the packed skin format and how skin files are applied to a window. The codec tests turn
 * style sheet text into bytes and back, then damage the bytes to see them refused. One test
 * compares the built skin with its plain source. The SkinRule tests write files to a temporary
 * folder, apply them through one TSkinData bound to a window, and read the outcome from the style
 * sheet and the stored file name.
 */
#include "WidgetTestSupport.h"

#include "dialogs/SkinCodec.h"
#include "dialogs/UnitSkinData.h"

#include <QTemporaryDir>
#include <QWidget>
#include <QtEndian>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

const QString kSheetA = QStringLiteral("QWidget { color: #123456; }");
const QString kSheetB = QStringLiteral("QWidget { color: #abcdef; } /* \u00e9 */");

} // namespace

TEST(SkinCodec, RoundTripsTextIncludingNonAscii) {
    const QByteArray packed = skin::EncodeSkin(kSheetB);
    EXPECT_TRUE(packed.startsWith("LSKN\x01"));
    EXPECT_EQ(skin::DecodeSkin(packed), kSheetB);
    // An empty sheet must decode to a present but empty text. A refusal carries no value and would
    // not compare equal.
    EXPECT_EQ(skin::DecodeSkin(skin::EncodeSkin(QString())), QString());
}

TEST(SkinCodec, RefusesForeignDamagedAndOversizedData) {
    QByteArray packed = skin::EncodeSkin(kSheetA);
    QByteArray wrongMagic = packed;
    wrongMagic[0] = 'X';
    QByteArray wrongVersion = packed;
    wrongVersion[4] = 2;
    QByteArray truncated = packed.left(packed.size() - 6);
    QByteArray hugeClaim = packed;
    // Overwrites the four bytes after the version byte, at offsets 5 to 8, with a big-endian size
    // of 2147483647 that the short data cannot fill.
    qToBigEndian<quint32>(0x7fffffff, hugeClaim.data() + 5);
    for (const QByteArray& bad : {QByteArray(), QByteArray("LSKN"), wrongMagic, wrongVersion,
                                  truncated, hugeClaim, kSheetA.toUtf8()})
        EXPECT_FALSE(skin::DecodeSkin(bad).has_value()) << bad.toHex().left(40).toStdString();
}

TEST(SkinCodec, BuiltDefaultSkinHoldsThePlainDescription) {
    const QByteArray packed = ReadFile(QStringLiteral(LUMORA_BIN_DIR "/skin/Dorozuv.skn"));
    const QByteArray plain = ReadFile(QStringLiteral(LUMORA_SOURCE_DIR "/skin/Dorozuv.ini"));
    ASSERT_FALSE(packed.isEmpty());
    ASSERT_FALSE(plain.isEmpty());
    // The strict comparison shows that the built file was really compressed and not just wrapped.
    EXPECT_LT(packed.size(), plain.size());
    EXPECT_EQ(skin::DecodeSkin(packed), QString::fromUtf8(plain));
}

class SkinRule : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }
    void WriteCompressed(const QString& name, const QString& sheet) {
        WriteFile(Path(name), skin::EncodeSkin(sheet));
    }
    QTemporaryDir dir;
    // Must stand before skin, which is given its address: members are built in this order and
    // destroyed in reverse.
    QWidget window;
    TSkinData skin{&window};
};

TEST_F(SkinRule, LoadsByLowerCasedExtension) {
    WriteCompressed(QStringLiteral("a.skn"), kSheetA);
    // The upper-case extension must select the same loader as "skn", while FileName keeps the
    // spelling it was given.
    WriteCompressed(QStringLiteral("b.SKN"), kSheetB);
    WriteFile(Path(QStringLiteral("c.Ini")), kSheetA.toUtf8());

    EXPECT_TRUE(ApplySkinFile(skin, Path(QStringLiteral("a.skn"))));
    EXPECT_EQ(window.styleSheet(), kSheetA);
    EXPECT_TRUE(ApplySkinFile(skin, Path(QStringLiteral("b.SKN"))));
    EXPECT_EQ(window.styleSheet(), kSheetB);
    EXPECT_EQ(skin.FileName(), Path(QStringLiteral("b.SKN")));
    EXPECT_TRUE(ApplySkinFile(skin, Path(QStringLiteral("c.Ini"))));
    EXPECT_EQ(skin.StyleSheet(), kSheetA);
}

TEST_F(SkinRule, AnythingElseKeepsTheSkinItHad) {
    WriteCompressed(QStringLiteral("a.skn"), kSheetA);
    ASSERT_TRUE(ApplySkinFile(skin, Path(QStringLiteral("a.skn"))));
    // A missing file, a plain description under the compressed extension,
    // another extension, a folder.
    WriteFile(Path(QStringLiteral("plain.skn")), kSheetB.toUtf8());
    // The content is a usable sheet, so only the extension can cause the refusal. It is sheet B,
    // so applying it by mistake would show against sheet A.
    WriteFile(Path(QStringLiteral("sheet.css")), kSheetB.toUtf8());
    QDir(dir.path()).mkdir(QStringLiteral("folder.skn"));
    for (const QString& name : {QStringLiteral("missing.skn"), QStringLiteral("plain.skn"),
                                QStringLiteral("sheet.css"), QStringLiteral("folder.skn")})
        EXPECT_FALSE(ApplySkinFile(skin, Path(name))) << name.toStdString();
    EXPECT_FALSE(ApplySkinFile(skin, QString()));
    EXPECT_EQ(window.styleSheet(), kSheetA);
    EXPECT_EQ(skin.FileName(), Path(QStringLiteral("a.skn")));
}
