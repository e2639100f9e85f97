// The products of a grid (catalogue or search results) as a list model for QML.
#pragma once

#include "client/Records.h"

#include <QAbstractListModel>
#include <QList>
#include <QQmlEngine>

namespace tarvio::screens {

class ProductListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("given by a view-model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        ProdutoRole = Qt::UserRole + 1, // the whole Produto (a gadget)
        CodRole,
        NomeRole,
        VlrvndRole,
        CodundRole,
        FotoRole, // "image://…" URL of the picture, or "" without one
    };

    explicit ProductListModel(QObject* parent = nullptr);

    void setProdutos(QList<client::Produto> produtos);
    void clear();
    [[nodiscard]] const QList<client::Produto>& produtos() const { return m_produtos; }
    [[nodiscard]] int count() const { return int(m_produtos.size()); }
    Q_INVOKABLE QVariant produtoAt(int row) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<client::Produto> m_produtos;
    mutable QList<QString> m_fotos; // picture URLs, registered on first display only
    mutable QList<bool> m_fotoPronta;
};

} // namespace tarvio::screens
