#pragma once

// The engine: converts a list of pictures into PDF documents, one per picture
// or one multipage document. It reaches the user only through the ports.

#include "engine/ports.h"
#include "model/UnitDataRecord.h"
#include "model/UnitImageMask.h"

#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace imaging {
class WorkingPicture;
enum class WriteStatus;
enum class LoadStatus;
enum class ExistingFile;
} // namespace imaging

namespace engine {
class ConflictMemory;
} // namespace engine

class TQVImageManager {
public:
    // `appTitle` captions the engine's own message boxes.
    explicit TQVImageManager(ports::IEngineUi& ui,
                             QString appTitle = QStringLiteral("Lumora JPG to PDF Converter"));
    ~TQVImageManager();
    TQVImageManager(const TQVImageManager&) = delete;
    TQVImageManager& operator=(const TQVImageManager&) = delete;

    // Remembers the skin file for the engine's dialogs when the file exists;
    // always true.
    bool Initialize(const QString& skinName);
    bool Shutdown() { return true; }

    TManagerStatus Status() const { return FStatus; }
    QString SkinName() const { return FSkinName; }
    const QString& AppTitle() const { return FAppTitle; }

    // The only conversion entry. Takes over info.DesFiles: the list is
    // released (reset) on every way out.
    TConvertReturnInfo ConvertImages(TConvertInfo& info);

    // Called repeatedly by the working picture during loads and writes: keeps
    // the front end responsive and stops the running load or write once the
    // user has cancelled.
    void IOProgress(int percent);

    // The progress dialog of a list operation, so that IOProgress can stop a
    // running load when it is cancelled. Cleared by passing nullptr.
    void SetLoadProgressDialog(ports::IProgressDialog* dlg) { FLoadDlg = dlg; }

    // Reasons handed to IEngineUi::ItemFailed.
    static const QString kUnreadableReason;
    static const QString kNoFrameReason;
    static const QString kTooManyScansReason;
    static const QString kTimedOutReason;
    static const QString kWriteFailedReason;
    static const QString kOutOfMemoryReason;
    static const QString kChangedReason;
    static const QString kDisappearedReason;
    static const QString kNoPageReason;
    static const QString kTextTooLargeReason;
    static const QString kTextFailedReason;

private:
    // Drops missing sources after one question; false when the user cancelled.
    bool CheckSourceFiles(QStringList& srcFiles, std::optional<QStringList>& desFiles);
    void ConvertSeparateDocs(TConvertInfo& info, TConvertReturnInfo& result);
    void ConvertOneDoc(TConvertInfo& info, TConvertReturnInfo& result);
    void ConvertOneDocPdf(TConvertInfo& info, TConvertReturnInfo& result);

    // How the frames of one source of the one-document-per-picture loop
    // ended.
    enum class FramesEnd { Written, NothingWritten, RunCancelled };
    FramesEnd ConvertMultiFrame(const TConvertInfo& info, const QString& src, const QString& des,
                                imaging::ExistingFile existing, engine::ConflictMemory& clashes);
    std::optional<std::pair<QString, imaging::ExistingFile>>
    FrameDestination(const QString& numbered, engine::ConflictMemory& clashes);
    // Whether the picture's file was written.
    bool ConvertSingle(const TConvertInfo& info, const QString& src, const QString& des,
                       imaging::ExistingFile existing, bool cameraRaw);
    // How the page loop of the multipage document ended: stopped by the
    // user's No, or the document failed (failure other than Ok).
    struct PagesEnd {
        bool stopped = false;
        imaging::WriteStatus failure{};
        int pictures = 0; // sources that gave at least one page
    };
    struct PageOutcome {
        bool added = false;
        imaging::WriteStatus failure{};
    };
    // Adds the sources' pictures as pages of the open document.
    PagesEnd AddPages(const TConvertInfo& info);
    PageOutcome AddOnePage(const TConvertInfo& info, imaging::LoadStatus loaded, const QString& src,
                           const QString& frameText);

    void ProcessImage(const TConvertInfo& info);
    void ApplyFormatParams(const TConvertInfo& info);
    imaging::WriteStatus SavePdf(const QString& path, imaging::ExistingFile existing);

    void OpenConvertDialog(int count);
    // Releases the conversion progress dialog on every way out.
    struct ConvertDialogRelease {
        TQVImageManager& manager;
        ~ConvertDialogRelease() { manager.FConvertDlg.reset(); }
    };
    bool Cancelled() const;

    // Names a GIF or TIFF whose frames after the `frames` read are lost to damage.
    void ReportLostFrames(const QString& src, int frames);

    // Tell the user about a failed load or write; true when it succeeded.
    bool LoadedOrReported(imaging::LoadStatus loaded, const QString& src, const QString& frameText);
    bool SavedOrReported(const QString& path, imaging::ExistingFile existing, const QString& des,
                         const QString& src, const QString& frameText);
    // True (after telling the user) when replacing `path` would overwrite
    // one of the run's pictures.
    bool RefusedAsInput(const TConvertInfo& info, const QString& path);
    // A picture that could not go into its page (WriteStatus::PictureFailed).
    void ReportPictureFailed(const QString& src, const QString& frameText);
    // A page written without the text layer asked for is named.
    void ReportTextSkipped(const QString& src, const QString& frameText);
    // A file that could not be created or written (a full disk told apart).
    void ReportDocumentFailed(imaging::WriteStatus status, const QString& des);

    int Message(const ports::Message& msg);
    void ShowOpenFailed(const QString& src);
    void ShowCreateFailed(const QString& des);

    ports::IEngineUi& FUi;
    QString FAppTitle;
    TManagerStatus FStatus = msIdle;
    QString FSkinName;
    std::unique_ptr<imaging::WorkingPicture> FIevt;
    ports::IProgressDialog* FLoadDlg = nullptr;
    std::unique_ptr<ports::IProgressDialog> FConvertDlg;

    // ---- Image list operations (UnitTImageManagerList.cpp) ----
    // Each does nothing when `view` is null. The list lives in the view; the
    // engine keeps no copy of it.
public:
    void AddImages(const TAddImageInfo& info, ports::IThumbnailView* view);
    void RemoveImages(TRemoveImagesMode mode, ports::IThumbnailView* view);
    void MoveImage(int srcIdx, int desIdx, ports::IThumbnailView* view);
    void SortImages(TSortMode sortMode, TSortType sortType, ports::IThumbnailView* view);
    bool ImageExists(const QString& fileName, ports::IThumbnailView* view) const;

private:
    bool AddingCancelled() const;
    void ShowRefusedFiles(const QStringList& existFiles, const QStringList& invalidFiles,
                          const QStringList& invalidTypes);
    int CompareByName(int first, int second) const;
    int CompareByDateModified(int first, int second) const;
    int CompareByType(int first, int second) const;
    int CompareBySize(int first, int second) const;
    int Ordered(int ascendingResult) const;

    ports::IThumbnailView* FIem = nullptr; // the view the sort comparisons read
    TSortMode FSortMode = smByName;
    TSortType FSortType = stAscend;
    // ---- end of image list operations ----
};
