#pragma once

// The small interfaces through which the engine reaches the user. The window
// implements them with real widgets, the batch command with terminal
// policies, and tests with scripted fakes; the engine never includes a
// widget header.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace ports {

enum class MsgKind { Error, Warning, Information, Confirmation };

// Buttons a message box offers, combined with |.
enum MsgButton : unsigned {
    mbOK = 1u << 0,
    mbCancel = 1u << 1,
    mbYes = 1u << 2,
    mbNo = 1u << 3,
};

// What the engine tells or asks the user, passed as data: each front end
// words it (the window with engine::WindowText), so no front end depends on
// the wording of another.
enum class MsgId {
    OpenFailed,         // `path`: a picture that cannot be opened
    CreateFailed,       // `path`: a document that cannot be created
    NoSpace,            // `path`: a document that met a full disk
    SizeLimit,          // `path`: a document that met the file size limit
    OutputIsInput,      // `path`: an output that is one of the run's pictures; not written
    CantOverwrite,      // `path` may not be replaced: Yes renames the new file, No skips it
    MissingBeforeRun,   // pictures are gone before the run: OK skips them all, Cancel stops
    MissingDuringRun,   // a picture went during the run: Yes skips all such, No stops
    EmptyDocumentName,  // the one document's name is empty
    EmptyName,          // a picture's generated name came out empty; the batch stops
    NameTooLong,        // `detail` says which name and limit; the picture is not converted
    RenamedTooLong,     // `detail`: a clash's numbered name is too long; the file is not written
    ArchivalLzw,        // LZW was asked under PDF/A: Flate is used instead
    NoPicturesInFolder, // `path` (a folder, with sub-folders when `recursive`) holds none
};

struct Message {
    MsgId id;
    MsgKind kind;
    unsigned buttons; // the answers offered (MsgButton)
    QString path = {};
    QString detail = {};
    bool recursive = false;
};

// Modal result codes.
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrRename = 4,
    mrSkip = 5,
    mrYes = 6,
    mrNo = 7,
};

class IProgressDialog {
public:
    virtual ~IProgressDialog() = default;
    virtual void InitDialog(int count, const QString& str, const QString& skinName) = 0;
    virtual void ProgressBarStep(int inc) = 0;
    virtual void SetProgressMaxValue(int max) = 0;
    virtual bool IsCancel() const = 0;
    virtual void Show() = 0; // modeless
    virtual void Hide() = 0;
};

class ISameNameDialog {
public:
    virtual ~ISameNameDialog() = default;
    virtual void Initialize(const QString& skinName, const QString& tip, bool applyToAll) = 0;
    virtual void SetFileName(const QString& fileName) = 0;
    virtual int ShowModal() = 0; // mrRename, mrOk (Overwrite), mrSkip, mrCancel
    virtual bool GetApplyToALL() const = 0;
};

class IImageExistDialog {
public:
    virtual ~IImageExistDialog() = default;
    virtual void Initialize(const QString& skinName) = 0;
    // `invalidTypes` names why each invalid file was refused; an empty or
    // missing entry is an unreadable picture.
    virtual void FillFileList(const QStringList& existFiles, const QStringList& invalidFiles,
                              const QStringList& invalidTypes) = 0;
    virtual int ShowModal() = 0;
};

// What the list engine needs of the thumbnail view. Positions run from 0.
class IThumbnailView {
public:
    virtual ~IThumbnailView() = default;
    virtual int ImageCount() const = 0;
    virtual int AppendImage() = 0;
    virtual void DeleteImage(int idx) = 0;
    virtual void SetImageFileName(int idx, const QString& fileName) = 0;
    virtual QString ImageFileName(int idx) const = 0;
    virtual void SetImageCaption(int idx, const QString& caption) = 0;
    // Loads the entry's thumbnail now; a failure sets the load-failure flag
    // before this returns.
    virtual void LoadThumbnail(int idx) = 0;
    virtual bool LoadFailed() const = 0;
    virtual void ClearLoadFailed() = 0;
    virtual void MoveImage(int srcIdx, int desIdx) = 0;
    // Sorts in place; compare(a, b) < 0 puts entry a before entry b.
    virtual void Sort(const std::function<int(int, int)>& compare) = 0;
    virtual void DeleteSelectedImages() = 0;
    virtual void Clear() = 0;
    virtual void LockPaint() = 0;
    virtual void UnLockPaint() = 0;
};

// Everything the engine asks of its front end.
class IEngineUi {
public:
    virtual ~IEngineUi() = default;
    // A modal result among `msg.buttons`; `caption` titles a box ("" gives
    // the front end's default title).
    virtual int MessageBox(const Message& msg, const QString& caption) = 0;
    virtual std::unique_ptr<IProgressDialog> CreateProgressDialog() = 0;
    virtual std::unique_ptr<ISameNameDialog> CreateSameNameDialog() = 0;
    virtual std::unique_ptr<IImageExistDialog> CreateImageExistDialog() = 0;
    // "Process pending window messages".
    virtual void ProcessMessages() = 0;

    // Outcomes the desktop shows no box for; a terminal front end names the
    // file and the reason. Both do nothing unless overridden.
    virtual void FileWritten(const QString& path) { (void)path; }
    virtual void ItemFailed(const QString& path, const QString& reason) {
        (void)path;
        (void)reason;
    }
};

} // namespace ports
