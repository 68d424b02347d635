/*
 * Holds the list's entries in row order and reports each change to the attached views. Rows shift,
 * so work done elsewhere is tied to an entry by its id: AwaitThumbnail hands out a ticket of id
 * and request number, and Deliver turns the id back into a row and accepts the image only if that
 * request is still the current one. The id-to-row table is shared by these paths; removing,
 * clearing, moving and reordering mark it stale, and RowOf rebuilds it at the next lookup.
 */
#include "app/ThumbnailModel.h"

int ThumbnailModel::rowCount(const QModelIndex& parent) const {
    // A flat list: entries have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(FEntries.size());
}

QVariant ThumbnailModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !IsRow(index.row()))
        return {};
    const Entry& entry = FEntries[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return entry.caption;
    case Qt::DecorationRole:
        return entry.thumbnail;
    case Qt::ToolTipRole:
    case FileNameRole:
        return entry.fileName;
    case PendingSizeRole:
        return entry.request != 0 ? QVariant(entry.pendingSize) : QVariant();
    default:
        return {};
    }
}

int ThumbnailModel::Append() {
    const int row = static_cast<int>(FEntries.size());
    beginInsertRows(QModelIndex(), row, row);
    FEntries.emplace_back();
    FEntries.back().id = FNextId++;
    // A new last row shifts no other entry, so a valid table needs just this one insertion; a
    // stale one is rebuilt in full later anyway.
    if (FRowOfValid)
        FRowOf.insert(FEntries.back().id, row);
    endInsertRows();
    return row;
}

void ThumbnailModel::Remove(int row) {
    if (!IsRow(row))
        return;
    // Announced before the erase because listeners still need the entry: ThumbnailView reads the
    // ids of the rows about to go to drop their queued jobs.
    beginRemoveRows(QModelIndex(), row, row);
    FEntries.erase(FEntries.begin() + row);
    PositionsChanged();
    endRemoveRows();
}

void ThumbnailModel::Clear() {
    // The id counter is not reset, so a ticket from before the clear can't match an entry added
    // after it.
    beginResetModel();
    FEntries.clear();
    PositionsChanged();
    endResetModel();
}

void ThumbnailModel::Move(int from, int to) {
    if (!IsRow(from) || !IsRow(to) || from == to)
        return;
    // Qt names the destination as the row before which the entry lands.
    const int destination = to > from ? to + 1 : to;
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), destination);
    Entry moved = std::move(FEntries[static_cast<size_t>(from)]);
    FEntries.erase(FEntries.begin() + from);
    // `to` is the final position, counted after the erase. Moving 1 to 3 in A B C D leaves A C D,
    // then gives A C D B, while Qt is told destination 4.
    FEntries.insert(FEntries.begin() + to, std::move(moved));
    PositionsChanged();
    endMoveRows();
}

// `order` must name each position exactly once, since entries are moved out of the old vector;
// just its length is checked here.
void ThumbnailModel::Reorder(const std::vector<int>& order) {
    if (order.size() != FEntries.size())
        return;
    emit layoutAboutToBeChanged();
    std::vector<Entry> sorted;
    sorted.reserve(order.size());
    std::vector<int> newRowOf(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(std::move(FEntries[static_cast<size_t>(order[i])]));
        // The inverse of `order`: for {2, 0, 1} it becomes {1, 2, 0}, so the entry once at row 0
        // is now at row 1.
        newRowOf[static_cast<size_t>(order[i])] = static_cast<int>(i);
    }
    FEntries.swap(sorted);
    PositionsChanged();
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& idx : before)
        after.append(index(newRowOf[static_cast<size_t>(idx.row())], 0));
    // Persistent indexes, such as those behind the selection, are remapped so that they follow
    // their entries instead of staying on the old rows.
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

QString ThumbnailModel::FileName(int row) const {
    return IsRow(row) ? FEntries[static_cast<size_t>(row)].fileName : QString();
}

void ThumbnailModel::SetFileName(int row, const QString& fileName) {
    if (!IsRow(row))
        return;
    FEntries[static_cast<size_t>(row)].fileName = fileName;
    RowChanged(row);
}

void ThumbnailModel::SetCaption(int row, const QString& caption) {
    if (!IsRow(row))
        return;
    FEntries[static_cast<size_t>(row)].caption = caption;
    RowChanged(row);
}

void ThumbnailModel::SetThumbnail(int row, const QPixmap& thumbnail) {
    if (!IsRow(row))
        return;
    Entry& entry = FEntries[static_cast<size_t>(row)];
    entry.thumbnail = thumbnail;
    entry.request = 0; // a thumbnail still on its way is out of date now
    RowChanged(row);
}

ThumbnailModel::Ticket ThumbnailModel::AwaitThumbnail(int row, const QSize& size) {
    if (!IsRow(row))
        return {};
    Entry& entry = FEntries[static_cast<size_t>(row)];
    entry.thumbnail = QPixmap();
    // A fresh number makes any earlier ticket for this entry out of date.
    entry.request = FNextRequest++;
    entry.pendingSize = size;
    RowChanged(row);
    return {entry.id, entry.request};
}

quint64 ThumbnailModel::IdAt(int row) const {
    return IsRow(row) ? FEntries[static_cast<size_t>(row)].id : 0;
}

int ThumbnailModel::RowOf(quint64 id) const {
    if (!FRowOfValid) {
        FRowOf.clear();
        FRowOf.reserve(static_cast<qsizetype>(FEntries.size()));
        for (size_t i = 0; i < FEntries.size(); ++i)
            FRowOf.insert(FEntries[i].id, static_cast<int>(i));
        FRowOfValid = true;
    }
    // Ids start at 1, so 0, which IdAt returns for a bad row, gives -1 here.
    return FRowOf.value(id, -1);
}

bool ThumbnailModel::Deliver(const Ticket& ticket, const QImage& image) {
    const int row = RowOf(ticket.id);
    if (row < 0)
        return false;
    Entry& entry = FEntries[static_cast<size_t>(row)];
    // Zero means nothing is awaited, so a default ticket must not match an idle entry.
    if (entry.request != ticket.request || ticket.request == 0)
        return false;
    // A picture that could not be made keeps its placeholder.
    if (image.isNull())
        return false;
    // QPixmap belongs to the user-interface thread, so the conversion waits until here.
    entry.thumbnail = QPixmap::fromImage(image);
    entry.request = 0;
    RowChanged(row);
    return true;
}

void ThumbnailModel::RowChanged(int row) {
    const QModelIndex idx = index(row, 0);
    emit dataChanged(idx, idx);
}
