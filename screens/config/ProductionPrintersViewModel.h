// The production printers of the station (kitchen, bar) on the configuration screen: a working copy of
// the stored set-up, edited here and stored with the screen's "Salvar". A stored text that cannot be
// read is shown as an error and never overwritten unless the operator chooses to start over.
//
// QML: ProductionPrintersViewModel { context: AppContext }
#pragma once

#include "printing/OrderTickets.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>

namespace tarvio::screens {

class AppContext;

class ProductionPrintersViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tarvio::screens::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    // Each a map: nome, fila, largura ("80mm"/"58mm"), grupos (the codes as text, "1, 4").
    Q_PROPERTY(QVariantList impressoras READ impressoras NOTIFY mudou)
    Q_PROPERTY(bool enviarAoSair READ enviarAoSair WRITE setEnviarAoSair NOTIFY mudou)
    // The stored set-up could not be read: editing waits for recomecar().
    Q_PROPERTY(bool danificada READ danificada NOTIFY mudou)
    // Why the stored set-up could not be read, or why it cannot be saved; empty when neither.
    Q_PROPERTY(QString erro READ erro NOTIFY mudou)
    // The groups the session knows, "1 Bebidas · 2 Pratos", to help type the codes; empty before login.
    Q_PROPERTY(QString gruposConhecidos READ gruposConhecidos NOTIFY contextChanged)

public:
    explicit ProductionPrintersViewModel(QObject* parent = nullptr);

    [[nodiscard]] AppContext* context() const { return m_context; }
    // Takes the stored set-up now.
    void setContext(AppContext* context);

    [[nodiscard]] QVariantList impressoras() const;
    [[nodiscard]] bool enviarAoSair() const { return m_cfg.enviarAoSair; }
    void setEnviarAoSair(bool on);
    [[nodiscard]] bool danificada() const { return m_danificada; }
    [[nodiscard]] QString erro() const { return m_erro; }
    [[nodiscard]] QString gruposConhecidos() const;
    [[nodiscard]] const printing::ProducaoConfig& config() const { return m_cfg; }

    Q_INVOKABLE void adicionar();
    Q_INVOKABLE void remover(int indice);
    Q_INVOKABLE void setNome(int indice, const QString& nome);
    Q_INVOKABLE void setFila(int indice, const QString& fila);
    Q_INVOKABLE void setLargura(int indice, const QString& largura);
    // Group codes separated by commas or blanks; anything else is reported and keeps the last good list.
    Q_INVOKABLE void setGrupos(int indice, const QString& texto);
    // Drops a damaged stored set-up (at the next save) and starts from none.
    Q_INVOKABLE void recomecar();
    // Stores the working copy when it is sound; false (with `erro` set and an error notification) when
    // it is not, and then nothing is stored. A damaged set-up not started over is left as it is (true).
    Q_INVOKABLE bool salvar();

Q_SIGNALS:
    void contextChanged();
    void mudou();

private:
    void setErro(const QString& erro);

    QPointer<AppContext> m_context;
    printing::ProducaoConfig m_cfg;
    QList<QString> m_textosGrupos; // as typed, per printer
    bool m_danificada = false;
    QString m_erro;
};

} // namespace tarvio::screens
