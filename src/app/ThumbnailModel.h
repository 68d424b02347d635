#pragma once

// The entries of the image list: a file name (the entry's identity), the
// caption shown under the picture and a thumbnail of the cell size. Full
// pictures are never held.
//
// Every entry also carries a number that stays with it through moves and
// sorts, so that a thumbnail made elsewhere finds its entry, and a request
// count, so that only the newest thumbnail asked for is kept.

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <vector>

class ThumbnailModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        FileNameRole = Qt::UserRole + 1,
        // The size of a thumbnail still being made; invalid otherwise.
        PendingSizeRole,
    };

    // A thumbnail asked for: which entry, and which of its requests.
    struct Ticket {
        quint64 id = 0;
        quint64 request = 0;
    };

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

    // Drops the entry's thumbnail and notes that one of `size` is on its way.
    Ticket AwaitThumbnail(int row, const QSize& size);
    quint64 IdAt(int row) const;
    // The entry's position; -1 when it is no longer listed.
    int RowOf(quint64 id) const;
    // The ticket's thumbnail, kept only when its entry is still listed and
    // nothing newer was asked for. Must run on the user-interface thread.
    bool Deliver(const Ticket& ticket, const QImage& image);

private:
    struct Entry {
        QString fileName;
        QString caption;
        QPixmap thumbnail;
        quint64 id = 0;
        quint64 request = 0; // of the thumbnail awaited; 0 when none
        QSize pendingSize;
    };
    bool IsRow(int row) const { return row >= 0 && row < static_cast<int>(FEntries.size()); }
    void RowChanged(int row);
    void PositionsChanged() { FRowOfValid = false; }

    std::vector<Entry> FEntries;
    quint64 FNextId = 1;
    quint64 FNextRequest = 1;
    // id -> position, rebuilt on demand after entries were removed or moved.
    mutable QHash<quint64, int> FRowOf;
    mutable bool FRowOfValid = true;
};
