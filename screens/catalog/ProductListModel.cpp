// The products of a grid (catalogue or search results) as a list model for QML.
#include "screens/catalog/ProductListModel.h"

#include "screens/catalog/PictureStore.h"

namespace tarvio::screens {

// Exposes a list of products to QML by role and fills in picture URLs on demand. setProdutos
// replaces the whole list inside a model reset and empties the two picture lists, which run
// parallel to the products by row. The first read of FotoRole for a row registers its picture with
// the shared store and remembers the URL; later reads reuse it.
ProductListModel::ProductListModel(QObject* parent) : QAbstractListModel(parent) {}

void ProductListModel::setProdutos(QList<client::Produto> produtos)
{
    const int before = count();
    beginResetModel();
    // All three lists change within the reset, so a view cannot read a row while their sizes
    // differ.
    m_produtos = std::move(produtos);
    // Pictures are registered lazily: a grid of thousands shows its first cards without hashing them all.
    m_fotos = QList<QString>(m_produtos.size());
    m_fotoPronta = QList<bool>(m_produtos.size(), false);
    endResetModel();
    // Replacing 5 products with 5 others resets the model but does not emit countChanged.
    if (before != count())
        emit countChanged();
}

void ProductListModel::clear()
{
    setProdutos({});
}

QVariant ProductListModel::produtoAt(int row) const
{
    if (row < 0 || row >= count())
        return {};
    return QVariant::fromValue(m_produtos.at(row));
}

int ProductListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ProductListModel::data(const QModelIndex& index, int role) const
{
    Q_ASSERT(checkIndex(index, QAbstractItemModel::CheckIndexOption::IndexIsValid));
    const client::Produto& p = m_produtos.at(index.row());
    switch (role) {
    case ProdutoRole:
        return QVariant::fromValue(p);
    case CodRole:
        return p.cod;
    case Qt::DisplayRole:
    case NomeRole:
        return p.nome;
    case VlrvndRole:
        return p.vlrvnd;
    case CodundRole:
        return p.codundText();
    case FotoRole:
        if (!m_fotoPronta[index.row()]) {
            if (p.img)
                m_fotos[index.row()] = PictureStore::shared().urlFor(*p.img, PictureStore::Kind::Product);
            // Set even for a product without a picture, so its empty URL counts as an answer and
            // is not looked up again.
            m_fotoPronta[index.row()] = true;
        }
        return m_fotos.at(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> ProductListModel::roleNames() const
{
    return {{ProdutoRole, "produto"}, {CodRole, "cod"},       {NomeRole, "nome"},
            {VlrvndRole, "vlrvnd"},   {CodundRole, "codund"}, {FotoRole, "foto"}};
}

} // namespace tarvio::screens

#include "moc_ProductListModel.cpp"
