// Transient notifications for the shell to show.
#include "client/Notifications.h"

namespace tarvio::client {

Notifications::Notifications(QObject* parent)
    : QAbstractListModel(parent)
{
}

int Notifications::post(Kind kind, const QString& text, int durationMs)
{
    // Ids come from a counter, not from the row, because rows shift when an earlier entry is
    // dismissed.
    const int id = m_nextId++;
    // The new row's index is the size before the insertion, and the model must announce it before
    // the list changes.
    beginInsertRows({}, int(m_entries.size()), int(m_entries.size()));
    m_entries.push_back(Entry{id, kind, text, durationMs});
    endInsertRows();
    // Signals go out once the insertion is complete, so a slot that reads the model, or even
    // dismisses this entry, finds it consistent.
    Q_EMIT countChanged();
    Q_EMIT posted(id, kind, text, durationMs);
    return id;
}

int Notifications::error(const QString& text, int durationMs) { return post(Kind::Error, text, durationMs); }
int Notifications::success(const QString& text, int durationMs) { return post(Kind::Success, text, durationMs); }
int Notifications::warning(const QString& text, int durationMs) { return post(Kind::Warning, text, durationMs); }

void Notifications::dismiss(int id)
{
    // An id that is unknown or already dismissed matches nothing, and no signal is sent.
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries[row].id != id)
            continue;
        beginRemoveRows({}, row, row);
        m_entries.removeAt(row);
        endRemoveRows();
        Q_EMIT countChanged();
        return;
    }
}

int Notifications::rowCount(const QModelIndex& parent) const
{
    // A flat list: entries have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant Notifications::data(const QModelIndex& index, int role) const
{
    Q_ASSERT(checkIndex(index, QAbstractItemModel::CheckIndexOption::IndexIsValid));
    const Entry& e = m_entries.at(index.row());
    switch (role) {
    case IdRole:
        return e.id;
    case KindRole:
        return QVariant::fromValue(e.kind);
    case TextRole:
    case Qt::DisplayRole:
        return e.text;
    case DurationRole:
        return e.durationMs;
    default:
        return {};
    }
}

QHash<int, QByteArray> Notifications::roleNames() const
{
    // QML delegates reach the roles by these names, so renaming one breaks its users.
    return {{IdRole, "id"}, {KindRole, "kind"}, {TextRole, "text"}, {DurationRole, "duration"}};
}

} // namespace tarvio::client

#include "moc_Notifications.cpp"
