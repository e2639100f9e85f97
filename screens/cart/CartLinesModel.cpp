// The cart's lines, keyed by their code on the server.
#include "screens/cart/CartLinesModel.h"

namespace tarvio::screens {

CartLinesModel::CartLinesModel(QObject* parent) : QAbstractListModel(parent) {}

int CartLinesModel::linhaDe(qint64 cod) const
{
    for (qsizetype i = 0; i < m_itens.size(); ++i)
        if (m_itens.at(i).cod == cod)
            return int(i);
    return -1;
}

void CartLinesModel::setItens(const QList<client::ItemVenda>& recebidos)
{
    const int antes = count();
    // A line is its code: a code repeated in one answer is shown once.
    QList<client::ItemVenda> itens;
    QSet<qint64> novos;
    for (const auto& item : recebidos) {
        if (!novos.contains(item.cod)) {
            novos.insert(item.cod);
            itens.append(item);
        }
    }

    // Lines the server no longer holds go, with their marks.
    for (qsizetype i = m_itens.size() - 1; i >= 0; --i) {
        if (novos.contains(m_itens.at(i).cod))
            continue;
        beginRemoveRows({}, int(i), int(i));
        m_removendo.remove(m_itens.at(i).cod);
        m_itens.removeAt(i);
        endRemoveRows();
    }

    // Then, position by position, the server's order: a row in place is updated, a row further down is
    // moved up, a new line is inserted.
    for (qsizetype pos = 0; pos < itens.size(); ++pos) {
        const client::ItemVenda& item = itens.at(pos);
        const int atual = linhaDe(item.cod);
        if (atual < 0) {
            beginInsertRows({}, int(pos), int(pos));
            m_itens.insert(pos, item);
            endInsertRows();
            continue;
        }
        if (atual != pos) {
            beginMoveRows({}, atual, atual, {}, int(pos));
            m_itens.move(atual, pos);
            endMoveRows();
        }
        if (!(m_itens.at(pos) == item)) {
            m_itens[pos] = item;
            const QModelIndex i = index(int(pos));
            emit dataChanged(i, i, {LinhaRole});
        }
    }
    if (count() != antes)
        emit countChanged();
}

bool CartLinesModel::marcarRemocao(qint64 cod)
{
    const int row = linhaDe(cod);
    if (row < 0 || m_removendo.contains(cod))
        return false;
    m_removendo.insert(cod);
    const QModelIndex i = index(row);
    emit dataChanged(i, i, {RemovendoRole});
    return true;
}

void CartLinesModel::desmarcarRestantes()
{
    const QSet<qint64> marcados = std::exchange(m_removendo, {});
    for (qint64 cod : marcados) {
        const int row = linhaDe(cod);
        if (row >= 0) {
            const QModelIndex i = index(row);
            emit dataChanged(i, i, {RemovendoRole});
        }
    }
}

int CartLinesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant CartLinesModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const client::ItemVenda& item = m_itens.at(index.row());
    switch (role) {
    case LinhaRole:
        return QVariant::fromValue(item);
    case CodRole:
        return item.cod;
    case RemovendoRole:
        return m_removendo.contains(item.cod);
    default:
        return {};
    }
}

QHash<int, QByteArray> CartLinesModel::roleNames() const
{
    return {{LinhaRole, "linha"}, {CodRole, "cod"}, {RemovendoRole, "removendo"}};
}

} // namespace tarvio::screens

#include "moc_CartLinesModel.cpp"
