/*
 * Answers the engine's messages, conflict questions and progress calls on a terminal. The dialogs
 * handed to the engine are small adapters: the conflict one passes its question back to
 * AnswerConflict, which settles it from the --if-exists policy or through Ask, while the progress
 * one draws a single line that is overwritten in place. Paths of written files go to the output
 * stream; messages, questions and progress go to the error stream. The counts of written, failed
 * and skipped files build up in TerminalUi over the run, and the interrupt flag set by the signal
 * handler is polled through Interrupted.
 */
#include "cli/TerminalUi.h"

#include "cli/LineQuote.h"
#include "imaging/pdf/ReplacingFile.h"

#include <QDir>

#include <csignal>

namespace cli {

namespace {

// Shared between a signal handler and ordinary code, hence volatile sig_atomic_t. It is not
// cleared again, so one interrupt stays in force until the process ends.
volatile std::sig_atomic_t gInterrupted = 0;

// Ends the program as the signal would, without the file being written.
extern "C" void OnEndingSignal(int sig) {
    imaging::RemoveTemporaryFilesNow();
    // The default action must be restored before raise, or the signal would come back to this
    // handler instead of ending the program. Dying by the signal itself also tells the parent
    // process which one it was.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// The first Ctrl-C stops the run at the next picture; a second one ends it.
extern "C" void OnInterrupt(int sig) {
    if (gInterrupted) {
        OnEndingSignal(sig);
        return;
    }
    gInterrupted = 1;
}

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A dialog's tip in the middle of a terminal line.
QString Lowered(const QString& tip) {
    // Only the first letter changes: "File Exists" becomes "file Exists". An empty tip stays
    // empty, since left and mid both return empty strings then.
    return tip.left(1).toLower() + tip.mid(1);
}

class TerminalProgress : public ports::IProgressDialog {
public:
    TerminalProgress(QTextStream& err, bool draw) : err_(err), draw_(draw) {}
    ~TerminalProgress() override {
        // Return to the line start and erase to its end, but only if something was drawn, so an
        // error stream that had no bar gets no escape codes.
        if (drawn_) {
            err_ << "\r\x1b[K";
            err_.flush();
        }
    }
    void InitDialog(int count, const QString& str, const QString&) override {
        max_ = count;
        value_ = 0;
        text_ = str;
    }
    void ProgressBarStep(int inc) override {
        value_ += inc;
        Draw();
    }
    // A new maximum is not drawn at once; it shows at the next step or Show.
    void SetProgressMaxValue(int max) override { max_ = max; }
    bool IsCancel() const override { return Interrupted(); }
    void Show() override { Draw(); }
    void Hide() override {}

private:
    void Draw() {
        if (!draw_)
            return;
        constexpr int kWidth = 30;
        // With 7 of 20 steps done, 7 * 30 / 20 gives 10 marks and 20 blanks. A maximum of zero
        // draws an empty bar instead of dividing by zero, and the upper bound keeps the number of
        // blanks from going negative when the steps pass the maximum.
        const int filled = max_ > 0 ? std::min(kWidth, value_ * kWidth / max_) : 0;
        err_ << "\r" << text_ << " [" << QString(filled, QLatin1Char('#'))
             << QString(kWidth - filled, QLatin1Char(' ')) << "] " << value_ << "/" << max_;
        err_.flush();
        drawn_ = true;
    }

    QTextStream& err_;
    bool draw_;
    bool drawn_ = false;
    int max_ = 0;
    int value_ = 0;
    QString text_;
};

// Holds the tip and path until ShowModal, where the question is settled. The TerminalUi is kept by
// reference and must outlive the dialog.
class TerminalConflictDialog : public ports::ISameNameDialog {
public:
    explicit TerminalConflictDialog(TerminalUi& ui) : ui_(ui) {}
    void Initialize(const QString&, const QString& tip, bool applyToAll) override {
        tip_ = tip;
        offerAll_ = applyToAll;
        checked_ = false;
    }
    void SetFileName(const QString& fileName) override { path_ = fileName; }
    // The answer also sets checked_ through the reference, so GetApplyToALL must be read after
    // this call.
    int ShowModal() override { return ui_.AnswerConflict(path_, tip_, offerAll_, checked_); }
    bool GetApplyToALL() const override { return checked_; }

private:
    TerminalUi& ui_;
    QString tip_;
    QString path_;
    bool offerAll_ = false;
    bool checked_ = false;
};

// The list engine's can't-add dialog is not used by the batch command.
class NoImageExistDialog : public ports::IImageExistDialog {
public:
    void Initialize(const QString&) override {}
    void FillFileList(const QStringList&, const QStringList&, const QStringList&) override {}
    int ShowModal() override { return ports::mrOk; }
};

} // namespace

void InstallInterruptHandler() {
    std::signal(SIGINT, OnInterrupt);
    // Every signal whose default ends the program, sent by a user, a timer or
    // a limit, removes the file being written first.
    for (const int sig :
         {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU})
        std::signal(sig, OnEndingSignal);
    // A file-size limit then fails the write (EFBIG), which is named and
    // cleaned up like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader of the list of files that goes away (| head -1) does not end
    // the conversion; the lines it did not take are lost, nothing else.
    std::signal(SIGPIPE, SIG_IGN);
}

bool Interrupted() {
    return gInterrupted != 0;
}

// Quiet overrides the progress bar, so progressBar_ alone decides about drawing and line erasing.
// The streams are references and must outlive this object.
TerminalUi::TerminalUi(TerminalStreams streams, IfExists policy, bool quiet, bool progressBar)
    : io_(streams), policy_(policy), quiet_(quiet), progressBar_(progressBar && !quiet) {}

void TerminalUi::Error(const QString& text) {
    if (progressBar_)
        io_.err << "\r\x1b[K"; // the message replaces the progress line
    io_.err << "lumora2pdf: " << PrintableText(text) << "\n";
    io_.err.flush();
}

bool TerminalUi::Cancelled() const {
    return cancelled_ || Interrupted();
}

int TerminalUi::MessageBox(const ports::Message& msg, const QString&) {
    const QString path = Native(msg.path);
    switch (msg.id) {
    case ports::MsgId::OpenFailed:
        ++failures_;
        Error(path + ": cannot open the file");
        return ports::mrOk;
    case ports::MsgId::NoSpace:
        ++failures_;
        Error(path + ": no space left on the device");
        return ports::mrOk;
    case ports::MsgId::SizeLimit:
        ++failures_;
        Error(path + ": larger than the file size limit allows");
        return ports::mrOk;
    case ports::MsgId::OutputIsInput:
        ++failures_;
        Error(path + ": is one of the pictures to convert and is not overwritten");
        return ports::mrOk;
    case ports::MsgId::CreateFailed:
        ++failures_;
        Error(path + ": cannot create the file");
        return ports::mrOk;
    case ports::MsgId::CantOverwrite:
        // Only the Ask policy leads to a question here; with the others, Overwrite and Rename
        // included, the file is reported and skipped. mrYes means rename. Both "s" and the end of
        // the input fall through to the skip below.
        if (policy_ == IfExists::Ask) {
            bool unused = false;
            const QChar c = Ask(path + ": cannot be overwritten (read-only or in use).\n"
                                       "  [r]ename the new file or [s]kip it? ",
                                QStringLiteral("rs"), unused, false);
            if (c == QLatin1Char('r'))
                return ports::mrYes;
        } else {
            Error(path + ": cannot be overwritten (read-only or in use); skipped");
        }
        ++skipped_;
        return ports::mrNo;
    case ports::MsgId::MissingBeforeRun:
        return ports::mrOk; // each missing picture was named before the run
    case ports::MsgId::MissingDuringRun:
        return ports::mrYes; // each one is named as it is met
    case ports::MsgId::EmptyDocumentName:
    case ports::MsgId::EmptyName:
        ++failures_;
        return ports::mrOk; // the batch names the picture whose name came out empty
    case ports::MsgId::NameTooLong:
        Error(msg.detail + "\nThe picture is not converted.");
        return ports::mrOk;
    case ports::MsgId::RenamedTooLong:
        Error(msg.detail + "\nThe file is not written.");
        return ports::mrOk;
    case ports::MsgId::ArchivalLzw:
        Error(QStringLiteral("LZW compression is not allowed in archival PDF (PDF/A-2b): "
                             "Flate compression (lossless) is used instead."));
        return ports::mrOk;
    case ports::MsgId::NoPicturesInFolder:
        Error(path + (msg.recursive ? ": no pictures in this folder or its sub-folders"
                                    : ": no pictures in this folder"));
        return ports::mrOk;
    }
    // A message without a case of its own gets Yes if it offers that button, otherwise OK.
    return (msg.buttons & ports::mbYes) ? ports::mrYes : ports::mrOk;
}

int TerminalUi::AnswerConflict(const QString& path, const QString& tip, bool offerAll,
                               bool& applyToAll) {
    int answer = ports::mrCancel;
    switch (policy_) {
    case IfExists::Rename:
        answer = ports::mrRename;
        break;
    case IfExists::Overwrite:
        answer = ports::mrOk;
        break;
    case IfExists::Skip:
        answer = ports::mrSkip;
        break;
    case IfExists::Cancel:
        answer = ports::mrCancel;
        break;
    case IfExists::Ask: {
        const QChar c = Ask(Native(path) + ": " + Lowered(tip) +
                                ".\n  [r]ename, [o]verwrite, [s]kip or [c]ancel the batch? ",
                            QStringLiteral("rosc"), applyToAll, offerAll);
        // At the end of the input Ask returns a null character, which matches no letter and
        // becomes Cancel. A run with closed input thus stops rather than overwriting a file.
        answer = c == QLatin1Char('r')   ? ports::mrRename
                 : c == QLatin1Char('o') ? ports::mrOk
                 : c == QLatin1Char('s') ? ports::mrSkip
                                         : ports::mrCancel;
        break;
    }
    }
    // A fixed answer is given again for every clash, so each one is reported.
    if (policy_ != IfExists::Ask)
        applyToAll = false;
    // Quiet drops the message, not the count.
    if (answer == ports::mrSkip) {
        ++skipped_;
        if (!quiet_)
            Error(Native(path) + ": " + Lowered(tip) + "; skipped");
    }
    if (answer == ports::mrCancel)
        cancelled_ = true;
    return answer;
}

QChar TerminalUi::Ask(const QString& question, const QString& choices, bool& applyToAll,
                      bool offerAll) {
    for (;;) {
        io_.err << "lumora2pdf: " << PrintableText(question);
        if (offerAll)
            io_.err << "(add a to apply to all, e.g. \"ra\") ";
        io_.err.flush();
        QString line;
        // Without this return the loop would repeat the question forever once the input has ended.
        // applyToAll keeps the caller's value in that case.
        if (!io_.in.readLineInto(&line))
            return QChar();
        line = line.trimmed().toLower();
        // With offerAll, "ra" returns r and sets applyToAll, while "r" returns r and clears it.
        // Without offerAll, "ra" is asked again, as is an empty line; the size test comes first,
        // so line[0] is not read from an empty string.
        const bool all = offerAll && line.size() == 2 && line[1] == QLatin1Char('a');
        if ((line.size() == 1 || all) && choices.contains(line[0])) {
            applyToAll = all;
            return line[0];
        }
    }
}

std::unique_ptr<ports::IProgressDialog> TerminalUi::CreateProgressDialog() {
    return std::make_unique<TerminalProgress>(io_.err, progressBar_);
}

std::unique_ptr<ports::ISameNameDialog> TerminalUi::CreateSameNameDialog() {
    return std::make_unique<TerminalConflictDialog>(*this);
}

std::unique_ptr<ports::IImageExistDialog> TerminalUi::CreateImageExistDialog() {
    return std::make_unique<NoImageExistDialog>();
}

// A terminal has no window events to serve; an interrupt arrives through the signal handler.
void TerminalUi::ProcessMessages() {}

void TerminalUi::FileWritten(const QString& path) {
    ++written_;
    if (!quiet_) {
        io_.out << QuotedForLine(Native(path)) << "\n";
        // Flushed per file, so a program reading the list through a pipe gets each path without
        // waiting for the buffer to fill.
        io_.out.flush();
    }
}

void TerminalUi::ItemFailed(const QString& path, const QString& reason) {
    ++failures_;
    Error(Native(path) + ": " + reason);
}

} // namespace cli
