/*
 * Checks two text parsers: the one that fills a TProgramInfo from "key=value" lines, and the one
 * that turns an XML list of picture types into a filter string. That string is a flat run of
 * "description|patterns|" pairs, which ToQtNameFilters then converts to the form Qt's file dialogs
 * take. The early tests feed small handwritten inputs, mostly as tables of cases. The last test
 * runs the same functions over the data files found under LUMORA_BIN_DIR, so it needs those files
 * in place.
 */
#include "app/UnitImageFilter.h"
#include "app/UnitProgramData.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(ProgramData, KeysAndValuesAreTakenExactly) {
    // Preset in AppName before each parse, so that a key that isn't recognised (the value stays)
    // can be told from a key with an empty value (the field is emptied).
    const QString unchanged = QStringLiteral("unchanged");
    const struct {
        // A list, because the last case needs two lines: when a key is repeated, the later line
        // wins.
        QStringList lines;
        QString appName;
    } cases[] = {
        {{QStringLiteral("AppName=Lumora")}, QStringLiteral("Lumora")},
        {{QStringLiteral("AppName =Lumora")}, unchanged},             // the key ends in a blank
        {{QStringLiteral("AppName=")}, QString()},                    // empty value
        {{QStringLiteral("AppName= a=b ")}, QStringLiteral(" a=b ")}, // nothing trimmed
        {{QStringLiteral("appname=x")}, unchanged},                   // letter case counts
        {{QStringLiteral("AppName")}, QString()},                     // no "=": empty value
        {{QStringLiteral("AppName=1"), QStringLiteral("AppName=2")}, QStringLiteral("2")},
    };
    for (const auto& c : cases) {
        TProgramInfo info;
        info.AppName = unchanged;
        ParseProgramData(c.lines, info);
        EXPECT_EQ(info.AppName, c.appName) << c.lines.join('|').toStdString();
    }
}

TEST(ProgramData, SectionLineAndEveryKeyOfTheTable) {
    TProgramInfo info;
    // The last entry uses the field's name FAQUR as a key. The key that really fills that field is
    // "AppfAQUR", so the value must stay "faq"; were "FAQUR" accepted, "wrong" would overwrite it,
    // coming later. "[settings]=odd" has a "=" but matches no key, and the empty line is harmless.
    ParseProgramData({QStringLiteral("[Settings]"), QStringLiteral("[settings]=odd"),
                      QStringLiteral("AppVerName=v"), QStringLiteral("VersionInfo=1.0.1"),
                      QStringLiteral("VersionBuild=1"), QStringLiteral("VersionBuild=1024"),
                      QStringLiteral("AppCopyright=c"), QStringLiteral("AppPublisher=p"),
                      QStringLiteral("AppPublisherURL=pu"), QStringLiteral("AppHelpURL=hu"),
                      QStringLiteral("AppSupportURL=su"), QStringLiteral("AppUpdatesURL=uu"),
                      QStringLiteral("SupportMail=m"), QStringLiteral("AppfAQUR=faq"),
                      QStringLiteral("AppDownloadFAQUR=dfaq"), QStringLiteral("AppFeedbackURL=fb"),
                      QString(), QStringLiteral("FAQUR=wrong")},
                     info);
    // No line above names AppName, so the section lines and the empty line must not have reached
    // it.
    EXPECT_EQ(info.AppName, QString());
    EXPECT_EQ(info.AppVerName, QStringLiteral("v"));
    EXPECT_EQ(info.VersionInfo, QStringLiteral("1.0.1"));
    // VersionBuild is given twice, 1 and then 1024.
    EXPECT_EQ(info.VersionBuild, QStringLiteral("1024"));
    EXPECT_EQ(info.AppCopyright, QStringLiteral("c"));
    EXPECT_EQ(info.AppPublisher, QStringLiteral("p"));
    EXPECT_EQ(info.AppPublisherURL, QStringLiteral("pu"));
    EXPECT_EQ(info.AppHelpURL, QStringLiteral("hu"));
    EXPECT_EQ(info.AppSupportURL, QStringLiteral("su"));
    EXPECT_EQ(info.AppUpdatesURL, QStringLiteral("uu"));
    EXPECT_EQ(info.SupportMail, QStringLiteral("m"));
    EXPECT_EQ(info.FAQUR, QStringLiteral("faq"));
    EXPECT_EQ(info.DownloadFAQUR, QStringLiteral("dfaq"));
    EXPECT_EQ(info.FeedbackURL, QStringLiteral("fb"));
}

// An entry counts when it has a Name and its first child node is an Extension with a Value;
// whitespace used for indenting is not taken as that first node. Later children such as More are
// ignored, and attributes that are present but empty still count, giving "||".
TEST(ImageFilter, QualifyingEntriesOnly) {
    const struct {
        const char* name;
        QByteArray xml;
        QString filter;
    } cases[] = {
        {"two entries, indented",
         "<f>\n  <a Name=\"JPEG\">\n    <Extension Value=\"*.jpg;*.jpeg\"/>\n  </a>\n"
         "  <b Name=\"PNG\"><Extension Value=\"*.png\"/><More/></b>\n</f>",
         QStringLiteral("JPEG|*.jpg;*.jpeg|PNG|*.png|")},
        {"comment first", "<f><a Name=\"A\"><!-- c --><Extension Value=\"*.a\"/></a></f>",
         QString()},
        {"text first", "<f><a Name=\"A\">x<Extension Value=\"*.a\"/></a></f>", QString()},
        {"name differs in case", "<f><a Name=\"A\"><extension Value=\"*.a\"/></a></f>", QString()},
        {"no Name", "<f><a name=\"A\"><Extension Value=\"*.a\"/></a></f>", QString()},
        {"no Value", "<f><a Name=\"A\"><Extension value=\"*.a\"/></a></f>", QString()},
        {"no children", "<f><a Name=\"A\"/></f>", QString()},
        {"comment between entries", "<f><!-- x --><a Name=\"A\"><Extension Value=\"*.a\"/></a></f>",
         QStringLiteral("A|*.a|")},
        {"empty attributes", "<f><a Name=\"\"><Extension Value=\"\"/></a></f>",
         QStringLiteral("||")},
    };
    // The expected text is wrapped in an optional because well-formed XML without a qualifying
    // entry gives an empty filter, not a missing one.
    for (const auto& c : cases)
        EXPECT_EQ(BuildImageFilter(c.xml), std::optional<QString>(c.filter)) << c.name;
}

TEST(ImageFilter, MalformedXmlIsRefused) {
    for (const QByteArray& xml : {QByteArray(), QByteArray("<f><a Name=\"A\">"),
                                  QByteArray("not xml"), QByteArray("<f></g>")})
        EXPECT_FALSE(BuildImageFilter(xml).has_value()) << xml.toStdString();
}

TEST(ImageFilter, TurnedIntoQtNameFilters) {
    // "PNG" has no patterns in its description, yet gets "(*.png)" from the second half of its
    // pair. Semicolons become blanks, the separator Qt expects.
    EXPECT_EQ(
        ToQtNameFilters(QStringLiteral("JPEG Bitmap (*.jpg;*.jpeg)|*.jpg;*.jpeg|PNG|*.png|")),
        (QStringList{QStringLiteral("JPEG Bitmap (*.jpg *.jpeg)"), QStringLiteral("PNG (*.png)")}));
    // "*.*" takes names without a dot too.
    EXPECT_EQ(ToQtNameFilters(QStringLiteral("All Files (*.*)|*.*|")),
              QStringList{QStringLiteral("All Files (*)")});
    EXPECT_EQ(ToQtNameFilters(QString()), QStringList());
    // A description without its patterns yields no filter.
    EXPECT_EQ(ToQtNameFilters(QStringLiteral("Dangling")), QStringList());
}

TEST(ImageFilter, BuiltInFilterHasItsTwentyEightEntries) {
    const QString filter = BuiltInImageFilter();
    const QStringList parts = filter.split('|');
    // Must stop the test on failure, since the fixed indexes below would run past a shorter list.
    ASSERT_EQ(parts.size(), 57); // 28 pairs and the empty text after the last "|"
    EXPECT_TRUE(parts[0].startsWith(QStringLiteral("Common Graphic Files (*.tif;*.gif;")));
    // The photo formats of today are offered among the common ones.
    EXPECT_TRUE(parts[1].contains(QStringLiteral("*.heic;*.heif;*.hif;*.avif;*.jxl")));
    EXPECT_EQ(parts[2], QStringLiteral("All Files (*.*)"));
    // Entry n, counted from 0, has its description at 2n and its patterns at 2n + 1: 39 is the
    // patterns of entry 19, and 54 below is the description of entry 27, the last.
    EXPECT_EQ(parts[39], QStringLiteral("*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;"
                                        "*.srf;*.mrw;*.dcr;*.sr2"));
    EXPECT_EQ(parts[54], QStringLiteral("Windows Media Video (*.wmv)"));
    EXPECT_EQ(ToQtNameFilters(filter).size(), 28);
}

// The files installed beside the program read as intended.
TEST(InstalledData, ProductDataAndFilterFileAreComplete) {
    QStringList lines;
    ASSERT_TRUE(ReadTextLines(QStringLiteral(LUMORA_BIN_DIR "/data/const.dat"), lines));
    TProgramInfo info;
    ParseProgramData(lines, info);
    EXPECT_EQ(info.AppName, QStringLiteral("Lumora JPG to PDF Converter"));
    // Only presence is checked, so a new version number in the data file doesn't break the test.
    EXPECT_FALSE(info.VersionInfo.isEmpty());
    EXPECT_FALSE(info.VersionBuild.isEmpty());
    EXPECT_FALSE(info.AppCopyright.isEmpty());
    for (const QString& url : {info.AppPublisherURL, info.AppHelpURL, info.AppSupportURL})
        EXPECT_TRUE(url.startsWith(QStringLiteral("https://"))) << url.toStdString();

    QFile file(QStringLiteral(LUMORA_BIN_DIR "/data/filter.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto filter = BuildImageFilter(file.readAll());
    // The filter is dereferenced next, which needs a value.
    ASSERT_TRUE(filter.has_value());
    const QStringList qtFilters = ToQtNameFilters(*filter);
    // Also guards first() and last(), which must not be called on an empty list.
    ASSERT_GE(qtFilters.size(), 10);
    // The blank after "*.jpg" shows that the separators were converted and that more patterns
    // follow.
    EXPECT_TRUE(qtFilters.first().startsWith(QStringLiteral("All Supported Pictures (*.jpg ")));
    EXPECT_EQ(qtFilters.last(), QStringLiteral("All Files (*)"));
}
