// Shop-scale labels.
#include "screens/scan/EtiquetaBalanca.h"

#include <cmath>

namespace tarvio::screens {

namespace {

// Turns a scanned scale label into a product code and a quantity. lerEtiquetaBalanca takes 13
// digits starting with 2, checks the last one and cuts out code and value. quantidadeDaEtiqueta
// needs that result and the same settings, which say whether the value is a weight or a price.
bool soDigitos(const QString& s)
{
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return !s.isEmpty();
}

} // namespace

bool digitoEan13Correto(const QString& codigo)
{
    if (codigo.size() != 13 || !soDigitos(codigo))
        return false;
    int soma = 0;
    for (int i = 0; i < 12; ++i)
        soma += (codigo.at(i).unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    // 2012340015000 sums to 40; the outer % 10 turns the resulting 10 into digit 0.
    return (10 - soma % 10) % 10 == codigo.at(12).unicode() - u'0';
}

EtiquetaBalanca lerEtiquetaBalanca(const QString& codigo, const printing::BalancaConfig& cfg)
{
    EtiquetaBalanca e;
    if (!cfg.ativo() || codigo.size() != 13 || !codigo.startsWith(u'2') || !soDigitos(codigo))
        return e;
    if (!digitoEan13Correto(codigo)) {
        e.tipo = EtiquetaBalanca::Tipo::DigitoErrado;
        return e;
    }
    const int n = cfg.digitosCodigo();
    e.tipo = EtiquetaBalanca::Tipo::Valida;
    // With n = 5 that label gives code 1234 and value 1500: 1.5 kg, or 1.5 at a price of 10.
    e.codigo = codigo.mid(1, n).toLongLong();
    e.valor = codigo.mid(1 + n, 11 - n).toLongLong();
    return e;
}

std::optional<double> quantidadeDaEtiqueta(const EtiquetaBalanca& etiqueta, const printing::BalancaConfig& cfg,
                                           double precoProduto)
{
    if (etiqueta.tipo != EtiquetaBalanca::Tipo::Valida)
        return std::nullopt;
    double q = 0;
    if (cfg.valorEhPeso()) {
        q = double(etiqueta.valor) / 1000.0;
    } else {
        if (!(precoProduto > 0) || !std::isfinite(precoProduto))
            return std::nullopt;
        q = (double(etiqueta.valor) / 100.0) / precoProduto;
    }
    q = std::round(q * 1000.0) / 1000.0;
    // Checked after rounding: 1 centavo at a price of 100 rounds to 0.
    if (!(q > 0))
        return std::nullopt;
    return q;
}

} // namespace tarvio::screens
