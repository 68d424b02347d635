#pragma once

// The entries of the image list: a file name (the entry's identity), the
// caption shown under the picture and a thumbnail of the cell size. Full
// pictures are never held.

#include <QAbstractListModel>
#include <QPixmap>
#include <QString>

#include <vector>

class ThumbnailModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { FileNameRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    int Append();
    void Remove(int row);
    void Clear();
    // Moves the entry at `from` to position `to`; those between shift by one.
    void Move(int from, int to);
    // order[i] is the position before the change of the entry that goes to i.
    void Reorder(const std::vector<int>& order);

    QString FileName(int row) const;
    void SetFileName(int row, const QString& fileName);
    void SetCaption(int row, const QString& caption);
    void SetThumbnail(int row, const QPixmap& thumbnail);

private:
    struct Entry {
        QString fileName;
        QString caption;
        QPixmap thumbnail;
    };
    bool IsRow(int row) const { return row >= 0 && row < static_cast<int>(FEntries.size()); }
    void RowChanged(int row);

    std::vector<Entry> FEntries;
};
