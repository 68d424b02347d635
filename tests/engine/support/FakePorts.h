#pragma once

// Scripted stand-ins for the engine's ports: every message, dialog and
// progress call is recorded, and every question is answered from a script.
// A question that the script does not expect fails the running test.

#include "engine/ports.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace fake {

struct ShownMessage {
    ports::MsgId id;
    QString path;
    ports::MsgKind kind;
    QString text;
    unsigned buttons;
    QString caption;
};

struct ProgressRecord {
    int count = -1;
    QString text;
    QString skinName;
    int steps = 0;
    int maxValue = -1;
    bool shown = false;
    bool released = false;
    bool cancel = false; // what IsCancel reports
};

// One answer of a name-conflict dialog.
struct SameNameAnswer {
    int code;
    bool applyToAll = false;
};

struct SameNameShown {
    QString tip;
    bool applyToAllShown;
    QString fileName;
};

struct SameNameRecord {
    QString skinName;
    QString tip;
    bool applyToAll = false;
};

class FakeEngineUi : public ports::IEngineUi {
public:
    // Answers of message boxes and name-conflict dialogs, in the order asked.
    std::deque<int> messageAnswers;
    std::deque<SameNameAnswer> sameNameAnswers;

    // Runs on every ProcessMessages call, after it has been counted.
    std::function<void(FakeEngineUi&)> onProcessMessages;

    std::vector<ShownMessage> messages;
    std::vector<std::shared_ptr<ProgressRecord>> progressDialogs;
    std::vector<std::shared_ptr<SameNameRecord>> sameNameDialogs;
    std::vector<SameNameShown> sameNameShown;
    std::vector<std::pair<QStringList, QStringList>> imageExistLists;
    QStringList invalidTypes; // of the last can't-add list
    int processMessagesCalls = 0;
    QStringList written;  // FileWritten, in order
    QStringList failures; // ItemFailed as "path: reason"

    // Records the message as the window words it.
    int MessageBox(const ports::Message& msg, const QString& caption) override;
    std::unique_ptr<ports::IProgressDialog> CreateProgressDialog() override;
    std::unique_ptr<ports::ISameNameDialog> CreateSameNameDialog() override;
    std::unique_ptr<ports::IImageExistDialog> CreateImageExistDialog() override;
    void ProcessMessages() override;
    void FileWritten(const QString& path) override { written << path; }
    void ItemFailed(const QString& path, const QString& reason) override {
        failures << path + QStringLiteral(": ") + reason;
    }

    // The progress dialog created last (nullptr when none was).
    ProgressRecord* LastProgress() const;
    QStringList MessageTexts() const;

    // Answering a same-name dialog (called by the fake dialog).
    int AnswerSameName(const QString& tip, bool applyToAllShown, const QString& fileName,
                       bool& applyToAll);
};

// A thumbnail view over a plain list; LoadThumbnail fails for the names in
// `unreadable`.
class FakeThumbnailView : public ports::IThumbnailView {
public:
    struct Entry {
        QString fileName;
        QString caption;
        bool selected = false;
    };
    std::vector<Entry> entries;
    std::set<QString> unreadable;
    int lockDepth = 0;

    int ImageCount() const override { return static_cast<int>(entries.size()); }
    int AppendImage() override;
    void DeleteImage(int idx) override;
    void SetImageFileName(int idx, const QString& fileName) override;
    QString ImageFileName(int idx) const override;
    void SetImageCaption(int idx, const QString& caption) override;
    void LoadThumbnail(int idx) override;
    bool LoadFailed() const override { return loadFailed_; }
    void ClearLoadFailed() override { loadFailed_ = false; }
    void MoveImage(int srcIdx, int desIdx) override;
    void Sort(const std::function<int(int, int)>& compare) override;
    void DeleteSelectedImages() override;
    void Clear() override { entries.clear(); }
    void LockPaint() override { ++lockDepth; }
    void UnLockPaint() override { --lockDepth; }

    QStringList FileNames() const;

private:
    bool loadFailed_ = false;
};

} // namespace fake
