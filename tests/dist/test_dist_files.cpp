// The manual page, the desktop entry, the bash completion and the version
// text, checked against what the built programs say of themselves.

#include "app/UnitProgramData.h"
#include "cli/CliOptions.h"
#include "dialogs/UnitAboutDlg.h"
#include "imaging/decoders/ImageIO.h"
#include "model/PageSizes.h"

#include <QFile>
#include <QLabel>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

const QString kProgram = QStringLiteral(LUMORA_BIN_DIR "/lumora2pdf");
const QString kSource = QStringLiteral(LUMORA_SOURCE_DIR);

struct Result {
    int exitCode = -1;
    QString out;
};

Result RunProgram(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    Result r;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = process.exitCode();
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    return r;
}

QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every option named in a text: a dash or two and a letter, at the start of
// a word (so "sub-folders" and "tabloid-large" are not options).
QSet<QString> OptionsIn(const QString& text) {
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--?[A-Za-z][\\w-]*"));
    QSet<QString> found;
    for (const auto& match : option.globalMatch(text))
        found.insert(match.captured());
    return found;
}

// A manual page's source as a reader sees it: "\-" is a dash, font changes
// and the "\&" separator are gone.
QString ManText(const QString& page) {
    QString text = ReadText(kSource + QStringLiteral("/dist/man/") + page);
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    text.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]|\\\\&")));
    return text;
}

QStringList Sorted(const QSet<QString>& set) {
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

// Lists compare as one readable line each.
std::string Words(const QStringList& list) {
    return list.join(' ').toStdString();
}

} // namespace

TEST(Version, OneVersionInTheProgramTheProductDataAndTheAppStreamRelease) {
    const QString version = QStringLiteral(LUMORA_VERSION);
    ASSERT_TRUE(
        QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch())
        << version.toStdString();

    for (const QStringList& args : {QStringList{"--version"}, QStringList{"-q", "--version"}}) {
        const Result r = RunProgram(kProgram, args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, QStringLiteral("lumora2pdf ") + version + QStringLiteral("\n"));
    }
    EXPECT_TRUE(RunProgram(kProgram, {"--help"}).out.contains(QStringLiteral("--version")));

    // The About box shows the version of the product data file beside the
    // program.
    QStringList lines;
    ASSERT_TRUE(ReadTextLines(QStringLiteral(LUMORA_BIN_DIR "/data/const.dat"), lines));
    TProgramInfo info;
    ParseProgramData(lines, info);
    TFormAboutDlg about(nullptr);
    ASSERT_TRUE(about.Initialize(&info, QString()));
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("lbl_version"))->text(),
              QStringLiteral("Version ") + version + QStringLiteral(" (Build ") +
                  info.VersionBuild + ')');

    EXPECT_TRUE(ReadText(QStringLiteral(LUMORA_METAINFO_FILE))
                    .contains(QStringLiteral("<release version=\"") + version + '"'));
}

TEST(ManPage, NamesEveryOptionAndPageSizeOfHelpAndNoOther) {
    const Result help = RunProgram(kProgram, {"--help"});
    ASSERT_EQ(help.exitCode, 0);
    const QSet<QString> helpOptions = OptionsIn(help.out);
    ASSERT_TRUE(helpOptions.contains(QStringLiteral("--output")));
    ASSERT_TRUE(helpOptions.contains(QStringLiteral("-r")));

    const QString man = ManText(QStringLiteral("lumora2pdf.1"));
    const QSet<QString> manOptions = OptionsIn(man);
    EXPECT_EQ(Words(Sorted(helpOptions - manOptions)), "") << "in --help, not in the page";
    EXPECT_EQ(Words(Sorted(manOptions - helpOptions)), "") << "in the page, not in --help";

    for (const TPageSize& size : kPageSizes)
        EXPECT_TRUE(man.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(size.name))))
            << size.name;

    // The window's page describes its settings file where it really is.
    const QString window = ManText(QStringLiteral("lumora-jpg2pdf.1"));
    EXPECT_TRUE(window.contains(QStringLiteral("Lumora JPG to PDF Converter/config/config.ini")));
}

// The completion's option and page-size lists come from --help; its fixed
// value lists must name exactly what the program accepts, which each
// "unknown ..." message lists in parentheses.
TEST(BashCompletion, OffersWhatTheProgramAccepts) {
    const QString script = kSource + QStringLiteral("/dist/completion/lumora2pdf");
    const auto complete = [&](const QString& function, const QString& argument) {
        const Result r = RunProgram(
            QStringLiteral("bash"),
            {"-c", QStringLiteral("source \"$0\" && %1 \"$1\"").arg(function), script, argument});
        EXPECT_EQ(r.exitCode, 0) << function.toStdString();
        QStringList words =
            r.out.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        words.sort();
        return words;
    };

    EXPECT_EQ(Words(complete(QStringLiteral("_lumora2pdf_options"), kProgram)),
              Words(Sorted(OptionsIn(RunProgram(kProgram, {"--help"}).out))));
    QStringList sizes;
    for (const TPageSize& size : kPageSizes)
        sizes << QString::fromLatin1(size.name);
    sizes << QStringLiteral("picture");
    sizes.sort();
    EXPECT_EQ(Words(complete(QStringLiteral("_lumora2pdf_page_sizes"), kProgram)), Words(sizes));

    for (const char* option : {"--compression", "--if-exists", "--prefix", "--suffix",
                               "--orientation", "--align", "--fit", "--per-page"}) {
        cli::CliOptions parsed;
        QString error;
        ASSERT_FALSE(
            cli::ParseCliOptions({"-d", "out", option, "no-such-value", "a.jpg"}, &parsed, &error));
        const auto listed =
            QRegularExpression(QStringLiteral("\\(([^()]*)\\)$")).match(error.trimmed());
        ASSERT_TRUE(listed.hasMatch()) << error.toStdString();
        QStringList accepted = listed.captured(1).split(
            QRegularExpression(QStringLiteral(",? or |, ")), Qt::SkipEmptyParts);
        accepted.sort();
        EXPECT_EQ(Words(complete(QStringLiteral("_lumora2pdf_values"), option)), Words(accepted))
            << option;
    }
}

// File managers offer the program for exactly the types it reads: every
// extension with a reader maps to a listed type (where the shared MIME
// database knows it), and every listed type has a readable extension.
TEST(DesktopEntry, MimeTypesAreThePictureTypesWithAReader) {
    ASSERT_TRUE(imaging::InstallRawPlugin(QStringLiteral(LUMORA_BIN_DIR "/libdcrawlib.so")));
    const QString entry =
        ReadText(kSource + QStringLiteral("/src/app/resources/lumora-jpg2pdf.desktop"));
    const auto line =
        QRegularExpression(QStringLiteral("^MimeType=(.*)$"), QRegularExpression::MultilineOption)
            .match(entry);
    ASSERT_TRUE(line.hasMatch());
    const QStringList listedList = line.captured(1).split(';', Qt::SkipEmptyParts);
    const QSet<QString> listed(listedList.begin(), listedList.end());
    EXPECT_EQ(listed.size(), listedList.size()) << "a type listed twice";
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Exec=lumora-jpg2pdf %F$"),
                                   QRegularExpression::MultilineOption)
                    .match(entry)
                    .hasMatch());

    const QMimeDatabase db;
    QSet<QString> missing;
    for (const QString& ext : imaging::ReadableExtensions()) {
        ASSERT_TRUE(imaging::HasImageReader(QStringLiteral("x") + ext));
        QSet<QString> types;
        for (const QMimeType& type : db.mimeTypesForFileName(QStringLiteral("x") + ext))
            if (!type.isDefault())
                types.insert(type.name());
        if (!types.isEmpty() && !types.intersects(listed))
            missing += types;
    }
    EXPECT_EQ(Words(Sorted(missing)), "") << "read by the program, not in MimeType=";

    for (const QString& name : listed) {
        const QMimeType type = db.mimeTypeForName(name);
        ASSERT_TRUE(type.isValid()) << name.toStdString();
        bool readable = false;
        for (const QString& suffix : type.suffixes())
            readable = readable || imaging::HasImageReader(QStringLiteral("x.") + suffix);
        EXPECT_TRUE(readable) << name.toStdString() << " has no extension the program reads";
    }
}
