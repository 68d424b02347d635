/*
 * Stands in for the dialogs and the thumbnail list that the engine works with. FakeEngineUi hands
 * out dialogs and keeps what they were told, so a test can still read it after a dialog is
 * destroyed. Questions are answered from queues that the test fills beforehand; an empty queue
 * fails the test and gives a fallback answer. The thumbnail view is a plain vector of entries
 * addressed by position.
 */
#include "support/FakePorts.h"

#include "engine/ListSortOrder.h"
#include "engine/MessageText.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fake {

namespace {

class FakeProgressDialog : public ports::IProgressDialog {
public:
    explicit FakeProgressDialog(std::shared_ptr<ProgressRecord> rec) : rec_(std::move(rec)) {}
    // The record is shared with FakeEngineUi and outlives the dialog, so a test can see that the
    // engine let the dialog go.
    ~FakeProgressDialog() override { rec_->released = true; }
    // Starts a fresh round: steps and the cancel flag are reset, so a cancel set before this call
    // is lost. The maximum and the shown state are left alone.
    void InitDialog(int count, const QString& str, const QString& skinName) override {
        rec_->count = count;
        rec_->text = str;
        rec_->skinName = skinName;
        rec_->steps = 0;
        rec_->cancel = false;
    }
    void ProgressBarStep(int inc) override { rec_->steps += inc; }
    void SetProgressMaxValue(int max) override { rec_->maxValue = max; }
    bool IsCancel() const override { return rec_->cancel; }
    void Show() override { rec_->shown = true; }
    void Hide() override { rec_->shown = false; }

private:
    std::shared_ptr<ProgressRecord> rec_;
};

// Keeps a reference to the FakeEngineUi that made it, which must therefore outlive the dialog.
class FakeSameNameDialog : public ports::ISameNameDialog {
public:
    FakeSameNameDialog(FakeEngineUi& ui, std::shared_ptr<SameNameRecord> rec)
        : ui_(ui), rec_(std::move(rec)) {}
    void Initialize(const QString& skinName, const QString& tip, bool applyToAll) override {
        rec_->skinName = skinName;
        rec_->tip = tip;
        rec_->applyToAll = applyToAll;
        checked_ = false;
    }
    void SetFileName(const QString& fileName) override { fileName_ = fileName; }
    // Runs no event loop. The queued answer comes back at once and sets checked_, so GetApplyToALL
    // tells something new only after this call.
    int ShowModal() override {
        return ui_.AnswerSameName(rec_->tip, rec_->applyToAll, fileName_, checked_);
    }
    bool GetApplyToALL() const override { return checked_; }

private:
    FakeEngineUi& ui_;
    std::shared_ptr<SameNameRecord> rec_;
    QString fileName_;
    bool checked_ = false;
};

class FakeImageExistDialog : public ports::IImageExistDialog {
public:
    explicit FakeImageExistDialog(FakeEngineUi& ui) : ui_(ui) {}
    void Initialize(const QString&) override {}
    void FillFileList(const QStringList& existFiles, const QStringList& invalidFiles,
                      const QStringList& invalidTypes) override {
        // Adds one pair for each call, whereas the invalid types keep only the latest list.
        ui_.imageExistLists.emplace_back(existFiles, invalidFiles);
        ui_.invalidTypes = invalidTypes;
    }
    int ShowModal() override { return ports::mrOk; }

private:
    FakeEngineUi& ui_;
};

} // namespace

int FakeEngineUi::MessageBox(const ports::Message& msg, const QString& caption) {
    const QString text = engine::WindowText(msg);
    // Recorded before the queue is looked at, so an unexpected box also appears in messages.
    messages.push_back({msg.id, msg.path, msg.kind, text, msg.buttons, caption});
    if (messageAnswers.empty()) {
        // ADD_FAILURE marks the test as failed but does not stop it, so the engine still needs a
        // return value.
        ADD_FAILURE() << "unexpected message box: " << text.toStdString();
        return ports::mrNone;
    }
    const int answer = messageAnswers.front();
    messageAnswers.pop_front();
    return answer;
}

std::unique_ptr<ports::IProgressDialog> FakeEngineUi::CreateProgressDialog() {
    progressDialogs.push_back(std::make_shared<ProgressRecord>());
    return std::make_unique<FakeProgressDialog>(progressDialogs.back());
}

std::unique_ptr<ports::ISameNameDialog> FakeEngineUi::CreateSameNameDialog() {
    sameNameDialogs.push_back(std::make_shared<SameNameRecord>());
    return std::make_unique<FakeSameNameDialog>(*this, sameNameDialogs.back());
}

std::unique_ptr<ports::IImageExistDialog> FakeEngineUi::CreateImageExistDialog() {
    return std::make_unique<FakeImageExistDialog>(*this);
}

void FakeEngineUi::ProcessMessages() {
    ++processMessagesCalls;
    // The hook lets a test step in during a run, for example by setting cancel on the record from
    // LastProgress.
    if (onProcessMessages)
        onProcessMessages(*this);
}

// The record stays owned by the list; the result is null until a first progress dialog has been
// created.
ProgressRecord* FakeEngineUi::LastProgress() const {
    return progressDialogs.empty() ? nullptr : progressDialogs.back().get();
}

QStringList FakeEngineUi::MessageTexts() const {
    QStringList texts;
    for (const auto& m : messages)
        texts << m.text;
    return texts;
}

int FakeEngineUi::AnswerSameName(const QString& tip, bool applyToAllShown, const QString& fileName,
                                 bool& applyToAll) {
    sameNameShown.push_back({tip, applyToAllShown, fileName});
    if (sameNameAnswers.empty()) {
        ADD_FAILURE() << "unexpected name-conflict dialog for " << fileName.toStdString();
        return ports::mrCancel;
    }
    const SameNameAnswer answer = sameNameAnswers.front();
    sameNameAnswers.pop_front();
    // A queued tick counts only if the box was offered: applyToAll true with applyToAllShown false
    // gives false.
    applyToAll = applyToAllShown && answer.applyToAll;
    return answer.code;
}

int FakeThumbnailView::AppendImage() {
    entries.push_back({});
    return static_cast<int>(entries.size()) - 1;
}

// Later entries move down by one, so indices held above idx go stale. idx must be in range, as
// erase does not check it.
void FakeThumbnailView::DeleteImage(int idx) {
    entries.erase(entries.begin() + idx);
}

void FakeThumbnailView::SetImageFileName(int idx, const QString& fileName) {
    entries.at(idx).fileName = fileName;
}

QString FakeThumbnailView::ImageFileName(int idx) const {
    return entries.at(idx).fileName;
}

void FakeThumbnailView::SetImageCaption(int idx, const QString& caption) {
    entries.at(idx).caption = caption;
}

void FakeThumbnailView::LoadThumbnail(int idx) {
    // A readable file does not clear the flag, so one failure stays noted through later loads.
    if (unreadable.count(entries.at(idx).fileName))
        loadFailed_ = true;
}

void FakeThumbnailView::MoveImage(int srcIdx, int desIdx) {
    Entry moved = entries.at(srcIdx);
    entries.erase(entries.begin() + srcIdx);
    // desIdx counts in the list after the removal: moving 0 to 2 in A B C D gives B C A D. A
    // larger value is cut to the end.
    entries.insert(entries.begin() + std::min<int>(desIdx, ImageCount()), moved);
}

void FakeThumbnailView::Sort(const std::function<int(int, int)>& compare) {
    // The order the real view uses, so the engine's comparisons meet the
    // same sort here.
    std::vector<Entry> sorted;
    // The order lists old positions, so 2, 0, 1 turns A B C into C A B. entries must stay
    // untouched until all are copied.
    for (int i : engine::SortedOrder(ImageCount(), compare))
        sorted.push_back(entries[i]);
    entries = std::move(sorted);
}

void FakeThumbnailView::DeleteSelectedImages() {
    // remove_if keeps the remaining entries in their order and erase cuts off the leftover tail.
    entries.erase(
        std::remove_if(entries.begin(), entries.end(), [](const Entry& e) { return e.selected; }),
        entries.end());
}

QStringList FakeThumbnailView::FileNames() const {
    QStringList names;
    for (const auto& e : entries)
        names << e.fileName;
    return names;
}

} // namespace fake
