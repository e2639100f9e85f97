// The two persisted printing records: how documents look (PrintConfig) and how vouchers reach the
// printer (ThermalConfig), each stored as bare JSON text under its own settings key.
#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace tarvio::printing {

using ordered_json = nlohmann::ordered_json;

// What the printing records need of the station's settings store: one text per key.
class ISettingsText {
public:
    virtual ~ISettingsText() = default;
    [[nodiscard]] virtual std::optional<QString> readText(const QString& key) const = 0;
    virtual void writeText(const QString& key, const QString& text) = 0;
};

// Both records keep the stored object itself, members in table order followed by any member a load
// found that is not a field, so a save writes back everything it read. The typed getters fall back to
// the field's default when the stored value has another JSON type, without changing what is stored.
class PrintConfig {
public:
    static constexpr const char* kKey = "tarvio-print-config";

    PrintConfig();
    // The load rule: defaults, then every member of a stored object copied over them one level deep.
    // Text that is not JSON, or JSON that is not an object, gives the defaults.
    static PrintConfig fromJsonText(const QString& text);
    [[nodiscard]] QString toJsonText() const;
    [[nodiscard]] const ordered_json& object() const { return m_obj; }

    [[nodiscard]] QString largura() const;
    [[nodiscard]] QString cab1() const;
    [[nodiscard]] QString cab2() const;
    [[nodiscard]] bool autoVale() const;
    [[nodiscard]] bool autoCupom() const;
    void setLargura(const QString& v);
    void setCab1(const QString& v);
    void setCab2(const QString& v);
    void setAutoVale(bool v);
    void setAutoCupom(bool v);

    // Characters per printed line: 32 on 58 mm paper, 48 for every other value.
    [[nodiscard]] int larguraChars() const;

    friend bool operator==(const PrintConfig& a, const PrintConfig& b) { return a.m_obj == b.m_obj; }

private:
    ordered_json m_obj;
};

class ThermalConfig {
public:
    static constexpr const char* kKey = "tarvio-thermal-config";
    static constexpr const char* kBrowser = "browser";

    ThermalConfig();
    static ThermalConfig fromJsonText(const QString& text);
    [[nodiscard]] QString toJsonText() const;
    [[nodiscard]] const ordered_json& object() const { return m_obj; }

    [[nodiscard]] QString model() const;
    [[nodiscard]] QString printerName() const;
    [[nodiscard]] bool corteParcial() const;
    [[nodiscard]] int linhasAvanco() const;
    [[nodiscard]] int codepage() const;
    void setModel(const QString& v);
    void setPrinterName(const QString& v);
    void setCorteParcial(bool v);
    void setLinhasAvanco(int v);
    void setCodepage(int v);
    // Extra members, absent from a stored text written before they existed: absent reads as off, and
    // a save writes them only once they were set, so older texts load and save unchanged.
    // The receipt as ESC/POS text on this printer instead of the print dialog.
    [[nodiscard]] bool cupomTermico() const;
    void setCupomTermico(bool v);
    // The cash drawer on the printer's drawer port opens after a cash sale and a cash movement.
    [[nodiscard]] bool abrirGaveta() const;
    void setAbrirGaveta(bool v);

    // Every model but "browser" sends raw ESC/POS bytes.
    [[nodiscard]] bool isBrowser() const { return model() == QLatin1String(kBrowser); }

    friend bool operator==(const ThermalConfig& a, const ThermalConfig& b) { return a.m_obj == b.m_obj; }

private:
    ordered_json m_obj;
};

// The static PIX QR code's receiver, under a key of its own. Unset (the default) means no QR anywhere.
class PixConfig {
public:
    static constexpr const char* kKey = "tarvio-pix-config";

    PixConfig();
    static PixConfig fromJsonText(const QString& text);
    [[nodiscard]] QString toJsonText() const;
    [[nodiscard]] const ordered_json& object() const { return m_obj; }

    [[nodiscard]] QString chave() const;
    [[nodiscard]] QString nome() const;
    [[nodiscard]] QString cidade() const;
    // Empty: the static code's "***".
    [[nodiscard]] QString txid() const;
    void setChave(const QString& v);
    void setNome(const QString& v);
    void setCidade(const QString& v);
    void setTxid(const QString& v);
    // A QR code needs the key, the receiver's name and city.
    [[nodiscard]] bool ativo() const;

    friend bool operator==(const PixConfig& a, const PixConfig& b) { return a.m_obj == b.m_obj; }

private:
    ordered_json m_obj;
};

// Shop-scale labels (EAN-13 starting with 2), under a key of its own; off by default.
class BalancaConfig {
public:
    static constexpr const char* kKey = "tarvio-balanca-config";
    static constexpr const char* kPreco = "preco";
    static constexpr const char* kPeso = "peso";

    BalancaConfig();
    static BalancaConfig fromJsonText(const QString& text);
    [[nodiscard]] QString toJsonText() const;
    [[nodiscard]] const ordered_json& object() const { return m_obj; }

    [[nodiscard]] bool ativo() const;
    // Digits of the product code after the leading 2: 4, 5 or 6 (any other stored value reads as 5).
    [[nodiscard]] int digitosCodigo() const;
    // "preco": the label carries the total price in centavos; "peso": the weight in grams.
    [[nodiscard]] QString valor() const;
    [[nodiscard]] bool valorEhPeso() const { return valor() == QLatin1String(kPeso); }
    void setAtivo(bool v);
    void setDigitosCodigo(int v);
    void setValor(const QString& v);

    friend bool operator==(const BalancaConfig& a, const BalancaConfig& b) { return a.m_obj == b.m_obj; }

private:
    ordered_json m_obj;
};

// Read the store on every call; nothing is cached.
[[nodiscard]] PrintConfig carregarPrintConfig(const ISettingsText& store);
[[nodiscard]] ThermalConfig carregarThermalConfig(const ISettingsText& store);
// Replace the stored text with the whole record.
void salvarPrintConfig(ISettingsText& store, const PrintConfig& cfg);
void salvarThermalConfig(ISettingsText& store, const ThermalConfig& cfg);
[[nodiscard]] PixConfig carregarPixConfig(const ISettingsText& store);
void salvarPixConfig(ISettingsText& store, const PixConfig& cfg);
[[nodiscard]] BalancaConfig carregarBalancaConfig(const ISettingsText& store);
void salvarBalancaConfig(ISettingsText& store, const BalancaConfig& cfg);

} // namespace tarvio::printing
