// The sale completion dialog: totals of the finished sale, voucher and receipt printing, print settings.
#pragma once

#include "client/Records.h"
#include "printing/PrintConfig.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tarvio::client {
class ConfigStore;
class FinishedSales;
class SessionStore;
}

Q_MOC_INCLUDE("screens/payment/SaleFinalizer.h")

namespace tarvio::screens {

class SaleFinalizer;

// What the dialog asks of the printing engine. The real one prints through the voucher printer and the
// system print dialog; tests record the calls.
class ImpressaoVenda {
public:
    virtual ~ImpressaoVenda() = default;
    // Completes when every voucher was handed over; throws with the failure's text. A non-empty
    // `contingencia` marks every voucher with that contingency number.
    virtual QCoro::Task<> imprimirVales(printing::ThermalConfig thermal, printing::PrintConfig print,
                                        client::Venda venda, QString empresa, QString contingencia) = 0;
    // The receipt through the system print dialog; reports nothing.
    virtual void imprimirHtml(const QString& html) = 0;
    // One raw ESC/POS job (the receipt on the thermal printer, the drawer kick); throws with the
    // failure's text.
    virtual QCoro::Task<> imprimirRaw(QString printerName, std::vector<std::uint8_t> bytes) = 0;
};

class SaleCompletionViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The finished sale comes from the sale screen's finaliser; "Nova Venda" goes back to it.
    Q_PROPERTY(tarvio::screens::SaleFinalizer* finalizer READ finalizer WRITE setFinalizer NOTIFY finalizerChanged)
    Q_PROPERTY(bool open READ open NOTIFY vendaChanged)
    Q_PROPERTY(double totalVenda READ totalVenda NOTIFY vendaChanged)
    Q_PROPERTY(double totalPago READ totalPago NOTIFY vendaChanged)
    Q_PROPERTY(double troco READ troco NOTIFY vendaChanged)
    Q_PROPERTY(bool mostrarTroco READ mostrarTroco NOTIFY vendaChanged)
    Q_PROPERTY(QString textoCodigo READ textoCodigo NOTIFY vendaChanged)
    Q_PROPERTY(int quantidadeVales READ quantidadeVales NOTIFY vendaChanged)
    Q_PROPERTY(QString textoVales READ textoVales NOTIFY impressaoChanged)
    Q_PROPERTY(QString textoCupom READ textoCupom NOTIFY impressaoChanged)
    Q_PROPERTY(bool imprimindoVales READ imprimindoVales NOTIFY impressaoChanged)
    Q_PROPERTY(bool imprimindoCupom READ imprimindoCupom NOTIFY impressaoChanged)
    Q_PROPERTY(QString erro READ erro NOTIFY impressaoChanged)
    Q_PROPERTY(QString textoModo READ textoModo NOTIFY configuracaoChanged)
    Q_PROPERTY(bool painelConfig READ painelConfig WRITE setPainelConfig NOTIFY painelConfigChanged)
    Q_PROPERTY(QString largura READ largura WRITE setLargura NOTIFY configuracaoChanged)
    Q_PROPERTY(QString cab1 READ cab1 WRITE setCab1 NOTIFY configuracaoChanged)
    Q_PROPERTY(QString cab2 READ cab2 WRITE setCab2 NOTIFY configuracaoChanged)
    Q_PROPERTY(bool autoVale READ autoVale WRITE setAutoVale NOTIFY configuracaoChanged)
    Q_PROPERTY(bool autoCupom READ autoCupom WRITE setAutoCupom NOTIFY configuracaoChanged)
    // The consumption slip's label (its observation) when the sale is a slip's; the receipt shows it.
    Q_PROPERTY(QString ficha READ ficha WRITE setFicha NOTIFY fichaChanged)

public:
    explicit SaleCompletionViewModel(QObject* parent = nullptr);
    ~SaleCompletionViewModel() override;

    // Everything the dialog reads and prints through. The print and thermal settings are read here,
    // once, as when the sale screen is created. None is owned. QML gives the terminal's services
    // (SaleCompletionModel's context); tests give settings in memory and a printer that records.
    void setDependencias(client::SessionStore* store, client::ConfigStore* config, printing::ISettingsText* settings,
                         ImpressaoVenda* impressao);
    [[nodiscard]] SaleFinalizer* finalizer() const;
    void setFinalizer(SaleFinalizer* finalizer);
    // Where each finished sale is written when the dialog opens, before anything prints (null: nowhere).
    void setRegistroVendas(client::FinishedSales* vendas) { m_vendasFinalizadas = vendas; }

    [[nodiscard]] bool open() const;
    [[nodiscard]] double totalVenda() const;
    [[nodiscard]] double totalPago() const;
    [[nodiscard]] double troco() const;
    [[nodiscard]] bool mostrarTroco() const;
    [[nodiscard]] QString textoCodigo() const;
    [[nodiscard]] int quantidadeVales() const;
    [[nodiscard]] QString textoVales() const;
    [[nodiscard]] QString textoCupom() const;
    [[nodiscard]] bool imprimindoVales() const { return m_valesEmCurso > 0; }
    [[nodiscard]] bool imprimindoCupom() const { return m_cupomEmCurso > 0; }
    // A printing failure; else a failure to record the sale (which a new print does not clear).
    [[nodiscard]] QString erro() const { return m_erro.isEmpty() ? m_erroRegistro : m_erro; }
    [[nodiscard]] QString textoModo() const;
    [[nodiscard]] bool painelConfig() const { return m_painelConfig; }
    void setPainelConfig(bool aberto);
    [[nodiscard]] QString largura() const { return m_print.largura(); }
    void setLargura(const QString& largura);
    [[nodiscard]] QString cab1() const { return m_print.cab1(); }
    void setCab1(const QString& texto);
    [[nodiscard]] QString cab2() const { return m_print.cab2(); }
    void setCab2(const QString& texto);
    [[nodiscard]] bool autoVale() const { return m_print.autoVale(); }
    void setAutoVale(bool ligado);
    [[nodiscard]] bool autoCupom() const { return m_print.autoCupom(); }
    void setAutoCupom(bool ligado);

    [[nodiscard]] const printing::PrintConfig& printConfig() const { return m_print; }
    [[nodiscard]] const printing::ThermalConfig& thermalConfig() const { return m_thermal; }
    // Company name, operator and register label as the printed documents carry them.
    [[nodiscard]] QString empresa() const;
    [[nodiscard]] QString operador() const;
    [[nodiscard]] QString rotuloCaixa() const;
    [[nodiscard]] QString ficha() const { return m_ficha; }
    void setFicha(const QString& ficha);

    // The vouchers button (and automatic voucher printing). Completes when the run ended.
    // `automatico`: the run a sale starts when it is shown; it never gives way to a run still printing.
    QCoro::Task<> imprimirValesTask(bool automatico = false);
    Q_INVOKABLE void imprimirVales();
    // The receipt button (and automatic receipt printing): ESC/POS text on the thermal printer when the
    // settings ask for it, else the print dialog. Completes when the receipt was handed over.
    QCoro::Task<> imprimirCupomTask(bool automatico = false);
    Q_INVOKABLE void imprimirCupom();
    // The drawer kick of a finished sale paid (in part) in cash, when the settings ask for it.
    QCoro::Task<> abrirGavetaTask();
    // A PIX code for each PIX payment of the finished sale, when the PIX receiver is set up.
    [[nodiscard]] QStringList pixPayloads() const;
    [[nodiscard]] const printing::PixConfig& pixConfig() const { return m_pix; }
    Q_INVOKABLE void alternarPainel();
    // "Nova Venda": the only way out.
    Q_INVOKABLE void novaVenda();

Q_SIGNALS:
    void finalizerChanged();
    void vendaChanged();
    void impressaoChanged();
    void configuracaoChanged();
    void painelConfigChanged();
    void fichaChanged();

private:
    void aoMudarVenda();
    void registrarVenda();
    void salvar();
    [[nodiscard]] const client::Venda* venda() const;
    // The payments of the finished sale whose form is of that class.
    [[nodiscard]] QList<client::Pagamento> pagamentosDaClasse(int classe) const;

    QPointer<SaleFinalizer> m_finalizer;
    QPointer<client::SessionStore> m_store;
    QPointer<client::ConfigStore> m_config;
    printing::ISettingsText* m_settings = nullptr;
    ImpressaoVenda* m_impressao = nullptr;
    client::FinishedSales* m_vendasFinalizadas = nullptr;
    QString m_erroRegistro;
    printing::PrintConfig m_print;
    printing::ThermalConfig m_thermal;
    printing::PixConfig m_pix;
    bool m_abertoAntes = false;
    bool m_painelConfig = false;
    // Runs still printing: an earlier sale's automatic run may still be on the paper when the next sale's starts.
    int m_valesEmCurso = 0;
    int m_cupomEmCurso = 0;
    QString m_erro;
    QString m_ficha;
};

} // namespace tarvio::screens
