// Number formats shown on every screen: money in reais and quantities.
//
// C++: tarvio::screens::formatMoney(double), formatQtde(double).
// QML (singleton `Format`, import Tarvio): Format.money(value), Format.qtde(value).
//   formatMoney(1234.5)  -> "R$ 1.234,50" (no-break space after "R$"; negative: "-R$ 1,00")
//   formatQtde(2)        -> "2";  formatQtde(1.5) -> "1,500";  formatQtde(0.25) -> "0,250"
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarvio::screens {

// pt-BR currency text: "R$", a no-break space, points between thousands, a comma and two decimals,
// rounded half away from zero on the exact value; a leading minus for a negative amount (never for an
// amount that rounds to zero). Not a number or infinite gives "R$ —".
[[nodiscard]] QString formatMoney(double value);

// A whole number as its plain digits; any other number rounded to three decimals with a decimal comma.
[[nodiscard]] QString formatQtde(double value);

class Format : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    [[nodiscard]] Q_INVOKABLE static QString money(double value) { return formatMoney(value); }
    [[nodiscard]] Q_INVOKABLE static QString qtde(double value) { return formatQtde(value); }
};

} // namespace tarvio::screens
