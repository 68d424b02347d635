#include "app/ThumbnailView.h"

#include "app/ThumbnailDelegate.h"
#include "app/ThumbnailModel.h"
#include "engine/ListSortOrder.h"
#include "imaging/decoders/ImageIO.h"
#include "imaging/decoders/Thumbnail.h"
#include "util/FileNameCodec.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <QUrl>

#include <algorithm>

namespace {

const QColor kGround(233, 236, 241);
const QColor kHighlight(193, 220, 252);
const QColor kAccent(37, 99, 235);

// The thumbnail box of a cell: the cell without its caption line.
QSize ThumbnailBox() {
    return {ThumbnailView::kCellWidth, ThumbnailView::kCellHeight - ThumbnailView::kCaptionHeight};
}

// Kept at no more than the box size, whatever the loader returned.
QImage FittedToBox(const QImage& image, const QSize& box) {
    return image.width() > box.width() || image.height() > box.height()
               ? image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
               : image;
}

QStringList LocalFiles(const QMimeData* mime) {
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            paths.append(platform::LocalFileOfUrl(url));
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
    pal.setColor(QPalette::Base, kGround);
    pal.setColor(QPalette::Highlight, kHighlight);
    setPalette(pal);

    // A selection change may come before the current entry follows it, so
    // both report, and the last report carries the final current entry.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit ImageSelect(currentIndex().row()); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { emit ImageSelect(currentIndex().row()); });

    FPool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    connect(FModel, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { ForgetJobs(first, last); });
    connect(FModel, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { ForgetJobs(0, FModel->rowCount() - 1); });
}

ThumbnailView::~ThumbnailView() {
    // Jobs not started are dropped; running ones finish before the view goes,
    // and what they post to it is discarded with it.
    FQueue.clear();
    FQueued.clear();
    FPool.clear();
    FPool.waitForDone();
}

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

// Thumbnails are made at the screen's pixel density, so that they stay sharp
// at any scale; they keep the box's size in layout units.
QSize ThumbnailView::PixelBox() const {
    return (QSizeF(ThumbnailBox()) * devicePixelRatioF()).toSize();
}

void ThumbnailView::LoadThumbnail(int idx) {
    if (!MakeThumbnail(idx)) {
        FLoadFailed = true;
        emit WrongImage(idx);
    }
}

bool ThumbnailView::MakeThumbnail(int idx) {
    const QSize box = PixelBox();
    const qreal ratio = devicePixelRatioF();
    const imaging::ThumbnailCheck check =
        imaging::CheckThumbnail(FModel->FileName(idx), box.width(), box.height());
    if (check.status != imaging::LoadStatus::Ok || (!check.deferred && check.image.isNull()))
        return false;
    if (check.deferred) {
        Enqueue(FModel->AwaitThumbnail(idx, (QSizeF(check.size) / ratio).toSize()));
    } else {
        QPixmap thumbnail = QPixmap::fromImage(FittedToBox(check.image, box));
        thumbnail.setDevicePixelRatio(ratio);
        FModel->SetThumbnail(idx, thumbnail);
    }
    return true;
}

void ThumbnailView::RemakeThumbnails() {
    for (int idx = 0; idx < ImageCount(); ++idx)
        MakeThumbnail(idx);
}

void ThumbnailView::Enqueue(const ThumbnailModel::Ticket& ticket) {
    if (ticket.id == 0)
        return;
    FQueued.insert(ticket.id, ticket.request);
    FQueue.push_back(ticket);
    StartJobs();
}

void ThumbnailView::StartJobs() {
    // Twice the workers, so that none waits while this thread is busy.
    const int limit = 2 * FPool.maxThreadCount();
    ThumbnailModel::Ticket ticket;
    while (FRunning < limit && TakeNextJob(ticket)) {
        const QString path = FModel->FileName(FModel->RowOf(ticket.id));
        const QSize box = PixelBox();
        ++FRunning;
        FPool.start([this, ticket, path, box] {
            const QImage image = imaging::DecodeThumbnailPixels(path, box.width(), box.height());
            // QPixmap belongs to this thread only: the image goes back as it is.
            QMetaObject::invokeMethod(
                this, [this, ticket, image] { ThumbnailArrived(ticket, image); },
                Qt::QueuedConnection);
        });
    }
}

bool ThumbnailView::TakeNextJob(ThumbnailModel::Ticket& ticket) {
    if (FQueued.isEmpty()) {
        FQueue.clear();
        return false;
    }
    if (TakeVisibleJob(ticket))
        return true;
    while (!FQueue.empty()) {
        ticket = FQueue.front();
        FQueue.pop_front();
        const auto it = FQueued.constFind(ticket.id);
        if (it != FQueued.cend() && it.value() == ticket.request) {
            FQueued.erase(it);
            return true;
        }
    }
    return false;
}

// The cells on screen go first. Cells are laid out on a fixed grid, so the
// first visible entry and the size of the viewport say which ones they are.
bool ThumbnailView::TakeVisibleJob(ThumbnailModel::Ticket& ticket) {
    if (!updatesEnabled() || !isVisible())
        return false;
    const QSize grid = gridSize();
    int first = -1;
    for (const int y : {2, grid.height() / 2, grid.height()}) {
        const QModelIndex idx = indexAt(QPoint(grid.width() / 2, y));
        if (idx.isValid() && (first < 0 || idx.row() < first))
            first = idx.row();
    }
    if (first < 0)
        return false;
    const int columns = std::max(1, viewport()->width() / grid.width());
    const int lines = viewport()->height() / grid.height() + 2;
    const int last = std::min(FModel->rowCount(), first + columns * lines);
    for (int row = first; row < last; ++row) {
        const auto it = FQueued.constFind(FModel->IdAt(row));
        if (it != FQueued.cend()) {
            ticket = {it.key(), it.value()};
            FQueued.erase(it);
            return true;
        }
    }
    return false;
}

void ThumbnailView::ForgetJobs(int first, int last) {
    for (int row = first; row <= last; ++row)
        FQueued.remove(FModel->IdAt(row));
}

void ThumbnailView::ThumbnailArrived(const ThumbnailModel::Ticket& ticket, QImage image) {
    --FRunning;
    image.setDevicePixelRatio(devicePixelRatioF());
    FModel->Deliver(ticket, image);
    StartJobs();
    if (PendingThumbnails() == 0)
        emit ThumbnailsReady();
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

void ThumbnailView::resizeEvent(QResizeEvent* event) {
    PlaceGrid();
    QListView::resizeEvent(event);
}

// The columns are those that fit beside the scroll bar, so they never change
// when the bar comes or goes, and the cards are centred in the width left
// beside it: as much room on the left of the first card as on the right of
// the last one up to the bar. The first row starts one gap down, as far as
// the last one ends above the bottom (the gap under every row) when the list
// is scrolled to its end.
void ThumbnailView::PlaceGrid() {
    const QScrollBar* bar = verticalScrollBar();
    // The list keeps room for the bar in its layout, as wide as the style
    // says for the bar; the bar shows as wide as it asks to be.
    const int kept = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
    const int shown = bar->sizeHint().width();
    const int inner = width() - 2 * frameWidth();
    const int grid = gridSize().width();
    // One pixel of slack keeps the last column from wrapping.
    const int fit = inner - kept - 1;
    const int columns = std::max(1, fit / grid);
    const int spare = inner - shown - columns * grid;
    const int left = std::clamp(spare / 2, 0, std::max(0, fit - columns * grid));
    const int right = std::max(0, fit - columns * grid - left);
    setViewportMargins(left, kCellGap, right, 0);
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

// A drag is welcome when it carries a picture the list would take; anything
// else shows the no-drop cursor.
void ThumbnailView::dragEnterEvent(QDragEnterEvent* event) {
    const QStringList paths = LocalFiles(event->mimeData());
    const bool welcome = std::any_of(paths.cbegin(), paths.cend(), imaging::HasImageReader);
    SetDropHint(welcome);
    if (welcome)
        event->acceptProposedAction();
    else
        event->ignore();
}

void ThumbnailView::dragMoveEvent(QDragMoveEvent* event) {
    if (FDropHint)
        event->acceptProposedAction();
    else
        event->ignore();
}

void ThumbnailView::dragLeaveEvent(QDragLeaveEvent* event) {
    SetDropHint(false);
    QListView::dragLeaveEvent(event);
}

void ThumbnailView::SetDropHint(bool shown) {
    if (FDropHint == shown)
        return;
    FDropHint = shown;
    viewport()->update();
}

void ThumbnailView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (!FDropHint)
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kAccent, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(viewport()->rect()).adjusted(2, 2, -2, -2), 6, 6);
    const QString hint = tr("Drop to add");
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    QRect pill(QPoint(), QSize(metrics.horizontalAdvance(hint) + 32, metrics.height() + 16));
    pill.moveCenter(viewport()->rect().center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(kAccent);
    painter.drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
    painter.setPen(Qt::white);
    painter.drawText(pill, Qt::AlignCenter, hint);
}

void ThumbnailView::dropEvent(QDropEvent* event) {
    SetDropHint(false);
    const QStringList paths = LocalFiles(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit FilesDropped(paths);
}
