#pragma once

// The image list on screen: a grid of thumbnail cells with captions, several
// entries selectable by click, modifier keys or a dragged rectangle, and the
// operations the list engine needs (ports::IThumbnailView).

#include "app/ThumbnailModel.h"
#include "engine/ports.h"

#include <QHash>
#include <QListView>
#include <QPoint>
#include <QStringList>
#include <QThreadPool>

#include <deque>

class ThumbnailView : public QListView, public ports::IThumbnailView {
    Q_OBJECT
public:
    // One cell: the thumbnail box with the caption under it.
    static constexpr int kCellWidth = 118;
    static constexpr int kCellHeight = 128;
    static constexpr int kCellGap = 12;
    static constexpr int kCaptionHeight = 20;

    explicit ThumbnailView(QWidget* parent = nullptr);
    ~ThumbnailView() override;

    ThumbnailModel* Model() const { return FModel; }
    // Positions of the selected entries, in ascending order.
    QList<int> SelectedPositions() const;
    // Makes `idx` the only selected and the current entry.
    void SelectOnly(int idx);
    void ClearSelection();
    // Thumbnails still being made on the worker threads. Until one arrives
    // its cell shows a plain placeholder of the thumbnail's size.
    int PendingThumbnails() const { return FRunning + static_cast<int>(FQueued.size()); }

    // ports::IThumbnailView
    int ImageCount() const override;
    int AppendImage() override;
    void DeleteImage(int idx) override;
    void SetImageFileName(int idx, const QString& fileName) override;
    QString ImageFileName(int idx) const override;
    void SetImageCaption(int idx, const QString& caption) override;
    void LoadThumbnail(int idx) override;
    // Makes every thumbnail again (after the way pictures are shown changed);
    // a picture that cannot be read any more keeps the thumbnail it has.
    void RemakeThumbnails();
    bool LoadFailed() const override { return FLoadFailed; }
    void ClearLoadFailed() override { FLoadFailed = false; }
    void MoveImage(int srcIdx, int desIdx) override;
    void Sort(const std::function<int(int, int)>& compare) override;
    void DeleteSelectedImages() override;
    void Clear() override;
    void LockPaint() override;
    void UnLockPaint() override;

signals:
    void Click(); // any left click in the view
    void KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void Exit();                                 // the view lost the input focus
    void ImageSelect(int idx);                   // selection changed; idx is current
    void WrongImage(int idx);                    // a thumbnail could not be made
    void FilesDropped(const QStringList& paths); // local files, in drop order
    void ThumbnailsReady();                      // the last pending thumbnail arrived

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool MakeThumbnail(int idx); // false when the picture cannot be read
    void Enqueue(const ThumbnailModel::Ticket& ticket);
    void StartJobs();
    bool TakeNextJob(ThumbnailModel::Ticket& ticket);
    bool TakeVisibleJob(ThumbnailModel::Ticket& ticket);
    void ForgetJobs(int first, int last);
    void ThumbnailArrived(const ThumbnailModel::Ticket& ticket, QImage image);
    void PlaceGrid();
    // The thumbnail box in device pixels.
    QSize PixelBox() const;
    // The accent frame and "Drop to add" while a welcome drag is over the list.
    void SetDropHint(bool shown);

    ThumbnailModel* FModel;
    // Thumbnail pixels are made here; results come back as queued calls.
    QThreadPool FPool;
    // Waiting jobs in the order asked; FQueued (id -> request) says which of
    // them still count, so that removed entries and replaced requests are
    // passed over.
    std::deque<ThumbnailModel::Ticket> FQueue;
    QHash<quint64, quint64> FQueued;
    int FRunning = 0;
    bool FLoadFailed = false;
    bool FDropHint = false;
    int FPaintLocks = 0;
    // A press on an entry is held back and replayed on release, so that the
    // selection changes on mouse-up.
    bool FPressHeld = false;
    QPoint FHeldPressPos;
    Qt::KeyboardModifiers FHeldModifiers;
};
