// The catalogue grid: touch cards of the active group's products, with loading and empty states.
// API: ProductGrid { model: vm.produtos; loading: session.loadingProdutos; loadingProduto: vm.produtoAdicionando;
//                    loadingProdutos: vm.produtosAdicionando; onAdd: (produto) => ... }
//   Columns are at least 130 px wide and share the width; rows are 158 px; 12 px padding, 8 px gaps.
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

Item {
    id: root
    property var model
    property bool loading: false
    property var loadingProduto: null
    // Products whose adds wait their turn behind others: their cards wait too.
    property var loadingProdutos: []
    // Grids of search results use their own minimum width, padding and gap.
    property int minColumnWidth: 130
    property int rowHeight: 158
    property int padding: 12
    property int gap: 8
    // The empty state's text and icon (the search view shows its own).
    property bool showEmpty: true
    readonly property alias grid: grid
    // Touching the singleton installs the picture provider the cards' URLs point to.
    readonly property var pictureService: Fotos
    signal add(var produto)
    signal addAt(int index)

    // A handler of addAt may replace the model at once (a search clears its results after an add), and
    // that destroys the touched card: both signals are sent from here, where nothing is destroyed.
    function tocar(index, produto) {
        root.addAt(index)
        root.add(produto)
    }

    ColumnLayout {
        anchors.centerIn: parent
        visible: root.loading
        spacing: 12
        Spinner { size: "lg"; Layout.alignment: Qt.AlignHCenter }
        Text {
            text: "Carregando produtos..."
            color: Theme.textMuted
            Layout.alignment: Qt.AlignHCenter
        }
    }

    ColumnLayout {
        objectName: "gradeVazia"
        anchors.centerIn: parent
        visible: root.showEmpty && !root.loading && grid.count === 0
        spacing: 12
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 64; height: 64; radius: 16
            color: Theme.bgElevated
            Icon { anchors.centerIn: parent; name: "catalog/icons/package"; size: 30; color: Theme.textMuted }
        }
        Text {
            text: "Nenhum produto encontrado"
            color: Theme.textMuted
            Layout.alignment: Qt.AlignHCenter
        }
    }

    GridView {
        id: grid
        objectName: "gradeProdutos"
        anchors.fill: parent
        anchors.leftMargin: root.padding
        anchors.topMargin: root.padding
        // The last column and row carry a gap that the padding absorbs.
        anchors.rightMargin: root.padding - root.gap
        anchors.bottomMargin: Math.max(0, root.padding - root.gap)
        visible: !root.loading && count > 0
        clip: true
        model: root.loading ? null : root.model
        readonly property int columns: Math.max(1, Math.floor(width / (root.minColumnWidth + root.gap)))
        cellWidth: width / columns
        cellHeight: root.rowHeight + root.gap
        cacheBuffer: 2 * cellHeight
        // Cards scrolled out are pooled and given the next product instead of being made anew: a fling
        // then costs no delegate creation. ProductCard resets what belongs to its previous product.
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        B.ScrollBar.vertical: ThinScrollBar {}

        delegate: Item {
            id: cell
            required property int index
            required property var produto
            required property var cod
            required property string nome
            required property real vlrvnd
            required property string codund
            required property string foto
            width: grid.cellWidth
            height: grid.cellHeight
            ProductCard {
                objectName: "cartaoProduto"
                x: 0; y: 0
                width: cell.width - root.gap
                height: root.rowHeight
                showImage: true
                nome: cell.nome
                vlrvnd: cell.vlrvnd
                codund: cell.codund
                foto: cell.foto
                loading: (root.loadingProduto !== null && root.loadingProduto !== undefined
                          && root.loadingProduto === cell.cod)
                         || (root.loadingProdutos ? root.loadingProdutos.indexOf(cell.cod) >= 0 : false)
                onAdd: root.tocar(cell.index, cell.produto)
            }
        }
    }
}
