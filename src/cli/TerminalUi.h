#pragma once

// The engine's ports on a terminal: questions are settled by the command's
// options (or asked on the terminal with --if-exists ask), failures are named
// on standard error with the file and the reason, and the progress bar is
// drawn on standard error when that is a terminal.

#include "cli/NamingOptions.h"
#include "engine/ports.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace cli {

struct TerminalStreams {
    QTextStream& in;  // answers when asking
    QTextStream& out; // the files written
    QTextStream& err; // messages, questions, progress
};

class TerminalUi : public ports::IEngineUi {
public:
    TerminalUi(TerminalStreams streams, IfExists policy, bool quiet, bool progressBar);

    int MessageBox(const ports::Message& msg, const QString& caption) override;
    std::unique_ptr<ports::IProgressDialog> CreateProgressDialog() override;
    std::unique_ptr<ports::ISameNameDialog> CreateSameNameDialog() override;
    std::unique_ptr<ports::IImageExistDialog> CreateImageExistDialog() override;
    void ProcessMessages() override;
    void FileWritten(const QString& path) override;
    void ItemFailed(const QString& path, const QString& reason) override;

    // Prints "lumora2pdf: <text>" on standard error (also when quiet).
    void Error(const QString& text);

    int Written() const { return written_; }
    int Failures() const { return failures_; }
    int Skipped() const { return skipped_; }
    // The user chose Cancel in a conflict or stopped the run (Ctrl-C).
    bool Cancelled() const;

    // The answer of a conflict for `path` (a modal result of the dialog).
    int AnswerConflict(const QString& path, const QString& tip, bool offerAll, bool& applyToAll);

private:
    // Asks a question until one of `choices` (first letters) is typed;
    // returns the letter, or 0 at the end of the input.
    QChar Ask(const QString& question, const QString& choices, bool& applyToAll, bool offerAll);

    TerminalStreams io_;
    IfExists policy_;
    bool quiet_;
    bool progressBar_;
    int written_ = 0;
    int failures_ = 0;
    int skipped_ = 0;
    bool cancelled_ = false;
};

// Ctrl-C asks the running conversion to stop; a second one, SIGTERM, SIGHUP
// and the other signals that end a program end it at once, without leaving
// the file being written. SIGPIPE and SIGXFSZ are ignored.
void InstallInterruptHandler();
bool Interrupted();

} // namespace cli
