#include "app/ThumbnailModel.h"

int ThumbnailModel::rowCount(const QModelIndex& parent) const {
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
    default:
        return {};
    }
}

int ThumbnailModel::Append() {
    const int row = static_cast<int>(FEntries.size());
    beginInsertRows(QModelIndex(), row, row);
    FEntries.emplace_back();
    endInsertRows();
    return row;
}

void ThumbnailModel::Remove(int row) {
    if (!IsRow(row))
        return;
    beginRemoveRows(QModelIndex(), row, row);
    FEntries.erase(FEntries.begin() + row);
    endRemoveRows();
}

void ThumbnailModel::Clear() {
    beginResetModel();
    FEntries.clear();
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
    FEntries.insert(FEntries.begin() + to, std::move(moved));
    endMoveRows();
}

void ThumbnailModel::Reorder(const std::vector<int>& order) {
    if (order.size() != FEntries.size())
        return;
    emit layoutAboutToBeChanged();
    std::vector<Entry> sorted;
    sorted.reserve(order.size());
    std::vector<int> newRowOf(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(std::move(FEntries[static_cast<size_t>(order[i])]));
        newRowOf[static_cast<size_t>(order[i])] = static_cast<int>(i);
    }
    FEntries.swap(sorted);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& idx : before)
        after.append(index(newRowOf[static_cast<size_t>(idx.row())], 0));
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
    FEntries[static_cast<size_t>(row)].thumbnail = thumbnail;
    RowChanged(row);
}

void ThumbnailModel::RowChanged(int row) {
    const QModelIndex idx = index(row, 0);
    emit dataChanged(idx, idx);
}
