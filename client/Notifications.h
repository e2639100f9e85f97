// Transient notifications (toasts): posted by loaders and screens, listed for the shell to show.
#pragma once

#include <QAbstractListModel>
#include <QString>

namespace tarvio::client {

// A list model of the notifications on screen, newest last. The shell shows each for its duration
// and then calls dismiss(id); the service itself keeps no timers.
class Notifications : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum class Kind { Error, Success, Warning };
    Q_ENUM(Kind)
    enum Role { IdRole = Qt::UserRole + 1, KindRole, TextRole, DurationRole };

    static constexpr int kDefaultDurationMs = 4000;

    struct Entry {
        int id = 0;
        Kind kind = Kind::Error;
        QString text;
        int durationMs = kDefaultDurationMs;
    };

    explicit Notifications(QObject* parent = nullptr);

    // Returns the new entry's id.
    Q_INVOKABLE int post(Kind kind, const QString& text, int durationMs = kDefaultDurationMs);
    Q_INVOKABLE int error(const QString& text, int durationMs = kDefaultDurationMs);
    Q_INVOKABLE int success(const QString& text, int durationMs = kDefaultDurationMs);
    Q_INVOKABLE int warning(const QString& text, int durationMs = kDefaultDurationMs);
    Q_INVOKABLE void dismiss(int id);

    [[nodiscard]] int count() const { return int(m_entries.size()); }
    [[nodiscard]] const QList<Entry>& entries() const { return m_entries; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void posted(int id, tarvio::client::Notifications::Kind kind, const QString& text, int durationMs);
    void countChanged();

private:
    QList<Entry> m_entries;
    int m_nextId = 1;
};

} // namespace tarvio::client
