// The search view's rules: waiting for the cashier to stop typing, Enter, quantity-first entry, and
// answers that belong to the text now in the field (an older answer never replaces a newer one).
//
// QML: ProductSearchViewModel { context: AppContext; qtdPrimeiro: ...; abreDialogo: ... }
#pragma once

#include "client/Records.h"
#include "screens/common/Debounce.h"

#include <qcoro/qcorotask.h>
#include "screens/catalog/ProductListModel.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>

#include <functional>
#include <memory>

namespace tarvio::client {
class DataLoaders;
}

Q_MOC_INCLUDE("screens/shell/AppContext.h")

namespace tarvio::screens {

class AppContext;

class ProductSearchViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The terminal's services: searches go to its loaders.
    Q_PROPERTY(tarvio::screens::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(bool qtdPrimeiro READ qtdPrimeiro WRITE setQtdPrimeiro NOTIFY qtdPrimeiroChanged)
    // True when the host opens the item dialog for a touched result instead of adding it at once.
    Q_PROPERTY(bool abreDialogo READ abreDialogo WRITE setAbreDialogo NOTIFY abreDialogoChanged)
    Q_PROPERTY(QString textoBusca READ textoBusca WRITE setTextoBusca NOTIFY textoBuscaChanged)
    Q_PROPERTY(QString textoQuantidade READ textoQuantidade WRITE setTextoQuantidade NOTIFY textoQuantidadeChanged)
    Q_PROPERTY(bool buscando READ buscando NOTIFY buscandoChanged)
    Q_PROPERTY(tarvio::screens::ProductListModel* resultados READ resultados CONSTANT)
    Q_PROPERTY(bool dicaVisivel READ dicaVisivel NOTIFY estadoChanged)
    Q_PROPERTY(QString dica READ dica NOTIFY estadoChanged)
    // "vazio" (no text: the prompt), "nenhum" (nothing found), "falha" (the search failed: the server did
    // not answer, so nothing is known about the text), "lista" (the result grid).
    Q_PROPERTY(QString estado READ estado NOTIFY estadoChanged)
    Q_PROPERTY(QString mensagemNenhum READ mensagemNenhum NOTIFY estadoChanged)
    // The failure's own text while the state is "falha".
    Q_PROPERTY(QString mensagemFalha READ mensagemFalha NOTIFY estadoChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY qtdPrimeiroChanged)
    Q_PROPERTY(QString convite READ convite NOTIFY qtdPrimeiroChanged)

public:
    using Buscador = std::function<QCoro::Task<QList<client::Produto>>(QString)>;
    static constexpr int kEsperaMs = 350;

    explicit ProductSearchViewModel(QObject* parent = nullptr);

    // Tests answer the searches themselves, in any order, to see an older answer dropped.
    void setBuscador(Buscador buscador);
    // How the typing pause is timed (tests give a manual clock).
    void setScheduler(DebounceScheduler scheduler);

    [[nodiscard]] AppContext* context() const;
    void setContext(AppContext* context);
    [[nodiscard]] bool qtdPrimeiro() const { return m_qtdPrimeiro; }
    void setQtdPrimeiro(bool on);
    [[nodiscard]] bool abreDialogo() const { return m_abreDialogo; }
    void setAbreDialogo(bool on);
    [[nodiscard]] QString textoBusca() const { return m_texto; }
    void setTextoBusca(const QString& texto);
    [[nodiscard]] QString textoQuantidade() const { return m_textoQtd; }
    void setTextoQuantidade(const QString& texto);
    [[nodiscard]] bool buscando() const { return m_pendentes.contains(m_seq); }
    [[nodiscard]] ProductListModel* resultados() { return &m_resultados; }
    [[nodiscard]] bool dicaVisivel() const;
    [[nodiscard]] QString dica() const;
    [[nodiscard]] QString estado() const;
    [[nodiscard]] QString mensagemNenhum() const;
    [[nodiscard]] QString mensagemFalha() const;
    [[nodiscard]] QString placeholder() const;
    [[nodiscard]] QString convite() const;

    // The quantity an add uses now.
    [[nodiscard]] Q_INVOKABLE double quantidade() const;

    // The box was shown: focus goes where the mode wants it.
    Q_INVOKABLE void mostrar();
    Q_INVOKABLE void enter();
    // Enter or Tab in the quantity field.
    Q_INVOKABLE void enterQuantidade();
    Q_INVOKABLE void tocarResultado(int row);
    Q_INVOKABLE void limpar();

Q_SIGNALS:
    void contextChanged();
    void qtdPrimeiroChanged();
    void abreDialogoChanged();
    void textoBuscaChanged();
    void textoQuantidadeChanged();
    void buscandoChanged();
    void estadoChanged();
    // Add at once, with the box's quantity.
    void adicionar(const QVariant& produto, double quantidade);
    // A touched result for the host's item dialog.
    void produtoTocado(const QVariant& produto);
    void focarBusca();
    void focarQuantidade();

private:
    QCoro::Task<> buscar(QString termo, bool porEnter);
    void buscaAgendada();
    void setResultados(QList<client::Produto> produtos, const QString& doTexto, QString falha = {});
    void adicionarEResetar(const client::Produto& produto);
    void focarConformeModo();
    [[nodiscard]] bool resultadosDoTextoAtual() const;
    void esquecerBuscas();

    Buscador m_buscador;
    QPointer<AppContext> m_context;
    std::unique_ptr<Debounce<>> m_espera;
    bool m_qtdPrimeiro = false;
    bool m_abreDialogo = false;
    QString m_texto;
    QString m_textoQtd = QStringLiteral("1");
    ProductListModel m_resultados;
    QString m_resultadosDe;        // the text the shown results were found for
    QString m_falha;               // why the search for m_resultadosDe failed, or empty after an answer
    quint64 m_seq = 0;             // the newest search asked (or forgotten)
    quint64 m_aplicada = 0;        // the newest search whose answer was shown
    QSet<quint64> m_pendentes;     // searches whose answers have not come back yet
};

} // namespace tarvio::screens
