// The customer and seller pickers: searching while the operator types, and reporting the choice.
//
// QML: CustomerPickerViewModel { context: AppContext }  /  SellerPickerViewModel { context: AppContext }
#pragma once

#include "client/Records.h"
#include "screens/common/Debounce.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace tarvio::client {
class ServerClient;
}

Q_MOC_INCLUDE("screens/shell/AppContext.h")

namespace tarvio::screens {

class AppContext;

// The employee search both sale screens give the seller picker: the reply's `data.funcionarios` (an empty
// list when a successful reply has none). A refused reply or a failed request throws client::HostError
// with the reply's message or the failure's text: a failure never reads as "nobody found".
QCoro::Task<QList<client::Funcionario>> buscarFuncionarios(client::ServerClient& client, QString termo);

// Search plumbing shared by both pickers: a typing pause, one answer per text, a searching flag.
class PickerSearchBase : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    // The terminal's services the search goes to.
    Q_PROPERTY(tarvio::screens::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(QString texto READ texto WRITE setTexto NOTIFY textoChanged)
    Q_PROPERTY(QVariantList resultados READ resultados NOTIFY resultadosChanged)
    Q_PROPERTY(bool buscando READ buscando NOTIFY buscandoChanged)
    Q_PROPERTY(bool mostrarNenhum READ mostrarNenhum NOTIFY estadoChanged)
    // The text of the last search's failure, or empty after an answer.
    Q_PROPERTY(QString falha READ falha NOTIFY estadoChanged)
    // Why no choice can be made now (the sale is open on the server), or empty. While set the picker
    // searches nothing and reports no choice; it shows the current person and this text.
    Q_PROPERTY(QString bloqueio READ bloqueio WRITE setBloqueio NOTIFY bloqueioChanged)

public:
    using Consulta = std::function<QCoro::Task<QVariantList>(QString)>;

    [[nodiscard]] AppContext* context() const;
    void setContext(AppContext* context);
    [[nodiscard]] QString texto() const { return m_texto; }
    void setTexto(const QString& texto);
    [[nodiscard]] QVariantList resultados() const { return m_resultados; }
    [[nodiscard]] bool buscando() const { return m_buscando; }
    [[nodiscard]] virtual bool mostrarNenhum() const = 0;
    [[nodiscard]] QString falha() const { return m_falha; }
    [[nodiscard]] QString bloqueio() const { return m_bloqueio; }
    void setBloqueio(const QString& bloqueio);
    [[nodiscard]] bool bloqueado() const { return !m_bloqueio.isEmpty(); }

    // Tests answer the searches themselves, in any order, to see an older answer dropped.
    void setConsulta(Consulta consulta) { m_consulta = std::move(consulta); }
    void setScheduler(DebounceScheduler scheduler);

    Q_INVOKABLE void fechar() { emit fechado(); }

Q_SIGNALS:
    void contextChanged();
    void textoChanged();
    void resultadosChanged();
    void buscandoChanged();
    void estadoChanged();
    void fechado();
    void bloqueioChanged();

protected:
    PickerSearchBase(int esperaMs, QObject* parent);
    // What the pause leads to once it is over.
    virtual void esperaTerminou() = 0;
    // The search this picker makes through the context's services.
    [[nodiscard]] virtual Consulta consultaDe(AppContext& context) const = 0;
    void agendar();
    void cancelarEspera();
    QCoro::Task<> buscar(QString termo);
    void setResultados(QVariantList resultados);
    void esquecerBuscas();
    void setTextoSemBusca(const QString& texto);

    void setFalha(const QString& falha);

private:
    void setBuscando(bool on);

    QPointer<AppContext> m_context;
    int m_esperaMs;
    std::unique_ptr<Debounce<>> m_espera;
    Consulta m_consulta;
    QString m_texto;
    QVariantList m_resultados;
    bool m_buscando = false;
    quint64 m_seq = 0;
    QString m_falha;
    QString m_bloqueio;
};

class CustomerPickerViewModel : public PickerSearchBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant clienteAtual READ clienteAtual WRITE setClienteAtual NOTIFY clienteAtualChanged)
    Q_PROPERTY(bool consumidorFinalMarcado READ consumidorFinalMarcado NOTIFY clienteAtualChanged)

public:
    static constexpr int kEsperaMs = 350;

    explicit CustomerPickerViewModel(QObject* parent = nullptr);

    [[nodiscard]] QVariant clienteAtual() const { return m_clienteAtual; }
    void setClienteAtual(const QVariant& cliente);
    [[nodiscard]] bool consumidorFinalMarcado() const;
    [[nodiscard]] bool mostrarNenhum() const override;

    // Every opening starts empty.
    Q_INVOKABLE void abrir();
    [[nodiscard]] Q_INVOKABLE bool marcado(qint64 cod) const;
    Q_INVOKABLE void escolher(int row);
    Q_INVOKABLE void escolherConsumidorFinal();
    // The capital first letter of a name, for the row's square.
    [[nodiscard]] Q_INVOKABLE static QString inicial(const QString& nome);

Q_SIGNALS:
    void clienteAtualChanged();
    // A Cliente, or null for "Consumidor Final".
    void escolhido(const QVariant& cliente);

protected:
    void esperaTerminou() override;
    [[nodiscard]] Consulta consultaDe(AppContext& context) const override;

private:
    QVariant m_clienteAtual;
};

class SellerPickerViewModel : public PickerSearchBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 codAtual READ codAtual WRITE setCodAtual NOTIFY codAtualChanged)
    // The current seller's name, shown while the choice is locked.
    Q_PROPERTY(QString nomeAtual READ nomeAtual WRITE setNomeAtual NOTIFY codAtualChanged)

public:
    static constexpr int kEsperaMs = 300;

    explicit SellerPickerViewModel(QObject* parent = nullptr);

    [[nodiscard]] qint64 codAtual() const { return m_codAtual; }
    void setCodAtual(qint64 cod);
    [[nodiscard]] QString nomeAtual() const { return m_nomeAtual; }
    void setNomeAtual(const QString& nome);
    [[nodiscard]] bool mostrarNenhum() const override;

    // Every opening lists what the server gives for an empty term; earlier results stay until then.
    Q_INVOKABLE void abrir();
    Q_INVOKABLE void escolher(int row);

Q_SIGNALS:
    void codAtualChanged();
    void escolhido(const QVariant& funcionario);

protected:
    void esperaTerminou() override;
    [[nodiscard]] Consulta consultaDe(AppContext& context) const override;

private:
    qint64 m_codAtual = 0;
    QString m_nomeAtual;
};

} // namespace tarvio::screens
