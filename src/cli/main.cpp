// lumora2pdf: pictures to PDF from the command line.

#include "cli/CliOptions.h"
#include "cli/EngineBatch.h"
#include "cli/LineQuote.h"
#include "imaging/decoders/ImageIO.h"
#include "util/FileNameCodec.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream errors(stderr);
    cli::CliOptions options;
    QString error;
    if (!cli::ParseCliOptions(platform::DecodeArguments(argc, argv), &options, &error)) {
        errors << "lumora2pdf: " << cli::PrintableText(error) << "\nTry 'lumora2pdf --help'.\n";
        return cli::kBatchUsage;
    }
    if (options.help) {
        out << cli::UsageText();
        return cli::kBatchAllWritten;
    }
    if (options.version) {
        out << cli::VersionText();
        return cli::kBatchAllWritten;
    }
    // As in the window: camera-RAW files are read (and found by folder scans)
    // only with the plug-in, which lies beside the program.
    imaging::OfferRawPlugin(QStringLiteral("libdcrawlib.so"));
    QTextStream in(stdin);
    cli::InstallInterruptHandler();
    return cli::RunEngineBatch(options, {in, out, errors}, ::isatty(STDERR_FILENO) != 0);
}
