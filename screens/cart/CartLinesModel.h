// The lines of the cart as a list model keyed by the line's code on the server (`coditm`): a refresh of
// the sale updates, inserts, moves and removes rows in place, so a line's delegate lives as long as the
// line, and a line the operator is removing stays marked while the sale is refreshed around it.
#pragma once

#include "client/Records.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace tarvio::screens {

class CartLinesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("given by the cart panel's view-model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        LinhaRole = Qt::UserRole + 1, // the whole ItemVenda (a gadget)
        CodRole,
        RemovendoRole, // the operator asked to remove it; it fades out until the server's sale drops it
    };

    explicit CartLinesModel(QObject* parent = nullptr);

    // The sale's lines in the server's order. Rows are matched by `cod`: the same line keeps its row.
    void setItens(const QList<client::ItemVenda>& recebidos);
    // Marks a line as being removed; false when no such line is shown or it is already marked.
    bool marcarRemocao(qint64 cod);
    // Clears every mark of the lines still shown: their removals are over, and the server kept them.
    void desmarcarRestantes();

    [[nodiscard]] int count() const { return int(m_itens.size()); }
    [[nodiscard]] const QList<client::ItemVenda>& itens() const { return m_itens; }
    [[nodiscard]] bool removendo(qint64 cod) const { return m_removendo.contains(cod); }
    [[nodiscard]] int linhaDe(qint64 cod) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<client::ItemVenda> m_itens;
    QSet<qint64> m_removendo;
};

} // namespace tarvio::screens
