// The list of contingency sales this terminal keeps: waiting to be sent, sent (with the back office's
// number) and on the attention list (with the refusal), newest first; one on the attention list can be
// tried again, and sending can be asked for at once.
//
// QML: ContingencyListViewModel { context: AppContext }  then abrir(), tentarNovamente(id), fechar()
#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("screens/shell/AppContext.h")

namespace tarvio::client {
class ContingencySender;
}

namespace tarvio::screens {

class AppContext;

class ContingencyListViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tarvio::screens::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(bool aberto READ aberto NOTIFY abertoChanged)
    // Rows: {id, numero, quando, estado ("aguardando", "enviando", "enviada", "atencao"), textoEstado, total,
    // itens, venda ("#123" once the back office holds it, else ""), motivo, podeTentar, and what the row
    // shows: rotuloEstado, detalhe ("17/12 10:28 · 2 itens · R$ 41,12"), nomeAcessivel}.
    Q_PROPERTY(QVariantList vendas READ vendas NOTIFY vendasChanged)
    // "2 a enviar · 5 enviadas · 1 com atenção"; what the list holds at a glance.
    Q_PROPERTY(QString resumo READ resumo NOTIFY vendasChanged)
    // Why the list cannot be read (no record on this terminal, a read failure); empty otherwise.
    Q_PROPERTY(QString erro READ erro NOTIFY vendasChanged)
    Q_PROPERTY(bool enviando READ enviando NOTIFY enviandoChanged)
    Q_PROPERTY(bool disponivel READ disponivel NOTIFY contextChanged)

public:
    explicit ContingencyListViewModel(QObject* parent = nullptr);

    [[nodiscard]] AppContext* context() const;
    void setContext(AppContext* context);
    [[nodiscard]] bool aberto() const { return m_aberto; }
    [[nodiscard]] QVariantList vendas() const { return m_vendas; }
    [[nodiscard]] QString resumo() const { return m_resumo; }
    [[nodiscard]] QString erro() const { return m_erro; }
    [[nodiscard]] bool enviando() const;
    [[nodiscard]] bool disponivel() const;

    Q_INVOKABLE void abrir();
    Q_INVOKABLE void fechar();
    // Reads the journal again.
    Q_INVOKABLE void atualizar();
    // "Tentar novamente" on a sale of the attention list: back to waiting, and sending is asked for.
    Q_INVOKABLE void tentarNovamente(qint64 id);
    // "Enviar agora": a run starts now (it waits for the connection and the session like any run).
    Q_INVOKABLE void enviarAgora();

Q_SIGNALS:
    void contextChanged();
    void abertoChanged();
    void vendasChanged();
    void enviandoChanged();

private:
    [[nodiscard]] client::ContingencySender* envio() const;
    void seguirEnvio();

    QPointer<AppContext> m_context;
    QPointer<client::ContingencySender> m_envio;
    bool m_aberto = false;
    QVariantList m_vendas;
    QString m_resumo;
    QString m_erro;
};

} // namespace tarvio::screens
