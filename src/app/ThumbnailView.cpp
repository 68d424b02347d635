#include "app/ThumbnailView.h"

#include "app/ThumbnailDelegate.h"
#include "app/ThumbnailModel.h"
#include "engine/ListSortOrder.h"
#include "imaging/ImageIO.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <algorithm>

namespace {

const QColor kSilver(192, 192, 192);
const QColor kHighlight(193, 220, 252);

// The thumbnail box of a cell: the cell without its caption line.
QSize ThumbnailBox() {
    return {ThumbnailView::kCellWidth, ThumbnailView::kCellHeight - ThumbnailView::kCaptionHeight};
}

QStringList LocalFiles(const QMimeData* mime) {
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

} // namespace

ThumbnailView::ThumbnailView(QWidget* parent)
    : QListView(parent), FModel(new ThumbnailModel(this)) {
    setModel(FModel);
    setItemDelegate(new ThumbnailDelegate(this));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setGridSize(QSize(kCellWidth + kCellGap, kCellHeight + kCellGap));
    setIconSize(ThumbnailBox());
    setTextElideMode(Qt::ElideLeft);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionRectVisible(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::DropOnly);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, kSilver);
    pal.setColor(QPalette::Highlight, kHighlight);
    setPalette(pal);

    // A selection change may come before the current entry follows it, so
    // both report, and the last report carries the final current entry.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit ImageSelect(currentIndex().row()); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { emit ImageSelect(currentIndex().row()); });
}

ThumbnailView::~ThumbnailView() = default;

QList<int> ThumbnailView::SelectedPositions() const {
    QList<int> rows;
    for (const QModelIndex& idx : selectionModel()->selectedIndexes())
        rows.append(idx.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ThumbnailView::SelectOnly(int idx) {
    const QModelIndex index = FModel->index(idx, 0);
    if (!index.isValid())
        return;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void ThumbnailView::ClearSelection() {
    selectionModel()->clearSelection();
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

int ThumbnailView::ImageCount() const {
    return FModel->rowCount();
}

int ThumbnailView::AppendImage() {
    return FModel->Append();
}

void ThumbnailView::DeleteImage(int idx) {
    FModel->Remove(idx);
}

void ThumbnailView::SetImageFileName(int idx, const QString& fileName) {
    FModel->SetFileName(idx, fileName);
}

QString ThumbnailView::ImageFileName(int idx) const {
    return FModel->FileName(idx);
}

void ThumbnailView::SetImageCaption(int idx, const QString& caption) {
    FModel->SetCaption(idx, caption);
}

void ThumbnailView::LoadThumbnail(int idx) {
    const QSize box = ThumbnailBox();
    imaging::LoadStatus status = imaging::LoadStatus::Failed;
    const QImage image =
        imaging::LoadThumbnail(FModel->FileName(idx), box.width(), box.height(), &status);
    if (status != imaging::LoadStatus::Ok || image.isNull()) {
        FLoadFailed = true;
        emit WrongImage(idx);
        return;
    }
    // Kept at no more than the box size, whatever the loader returned.
    const QImage fitted = image.width() > box.width() || image.height() > box.height()
                              ? image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              : image;
    FModel->SetThumbnail(idx, QPixmap::fromImage(fitted));
}

void ThumbnailView::MoveImage(int srcIdx, int desIdx) {
    FModel->Move(srcIdx, desIdx);
}

void ThumbnailView::Sort(const std::function<int(int, int)>& compare) {
    FModel->Reorder(engine::SortedOrder(ImageCount(), compare));
}

void ThumbnailView::DeleteSelectedImages() {
    const QList<int> rows = SelectedPositions();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        FModel->Remove(*it);
}

void ThumbnailView::Clear() {
    FModel->Clear();
}

void ThumbnailView::LockPaint() {
    if (FPaintLocks++ == 0)
        setUpdatesEnabled(false);
}

void ThumbnailView::UnLockPaint() {
    if (FPaintLocks == 0)
        return;
    if (--FPaintLocks == 0) {
        setUpdatesEnabled(true);
        viewport()->update();
    }
}

void ThumbnailView::mousePressEvent(QMouseEvent* event) {
    FPressHeld =
        event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid();
    if (!FPressHeld) {
        QListView::mousePressEvent(event); // empty area: starts the selection rectangle
        return;
    }
    FHeldPressPos = event->position().toPoint();
    FHeldModifiers = event->modifiers();
}

void ThumbnailView::mouseMoveEvent(QMouseEvent* event) {
    if (!FPressHeld)
        QListView::mouseMoveEvent(event);
}

void ThumbnailView::mouseReleaseEvent(QMouseEvent* event) {
    if (FPressHeld) {
        FPressHeld = false;
        const QPoint pos = event->position().toPoint();
        if (indexAt(pos) == indexAt(FHeldPressPos)) {
            QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->globalPosition(),
                              Qt::LeftButton, Qt::LeftButton, FHeldModifiers);
            QListView::mousePressEvent(&press);
        }
    }
    QListView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit Click();
}

void ThumbnailView::keyPressEvent(QKeyEvent* event) {
    emit KeyDown(event->key(), event->modifiers());
    QListView::keyPressEvent(event);
}

void ThumbnailView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    emit Exit();
}

void ThumbnailView::dragEnterEvent(QDragEnterEvent* event) {
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ThumbnailView::dragMoveEvent(QDragMoveEvent* event) {
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ThumbnailView::dropEvent(QDropEvent* event) {
    const QStringList paths = LocalFiles(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit FilesDropped(paths);
}
