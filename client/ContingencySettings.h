// The station's contingency setting: whether the counter goes on selling when the back office is out of
// reach, and with which payment forms. Kept under "tarvio-contingencia" in the settings store.
#pragma once

#include "client/Records.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarvio::client {

class ContingenciaConfig {
public:
    static inline const QString kKey = QStringLiteral("tarvio-contingencia");

    // Off, with the default forms.
    ContingenciaConfig() = default;
    // A stored text; anything unreadable gives the default (off).
    static ContingenciaConfig fromJsonText(const QString& text);
    [[nodiscard]] QString toJsonText() const;

    [[nodiscard]] bool ativa() const { return m_ativa; }
    void setAtiva(bool ativa) { m_ativa = ativa; }

    // Until someone chooses, the forms without payment terms: a sale on terms needs the back office to
    // check the customer's credit, which it cannot do while out of reach.
    [[nodiscard]] bool formasPadrao() const { return !m_formas.has_value(); }
    [[nodiscard]] bool formaPermitida(const FormaPgto& forma) const;
    // Allows or forbids one form; the first change starts from what the default allowed among `todas`.
    void setFormaPermitida(const FormaPgto& forma, bool permitida, const QList<FormaPgto>& todas);
    // Why a form cannot be used in contingency, in the operator's words; empty when it can.
    [[nodiscard]] QString motivoBloqueio(const FormaPgto& forma) const;

    friend bool operator==(const ContingenciaConfig&, const ContingenciaConfig&) = default;

private:
    bool m_ativa = false;
    std::optional<QList<qint64>> m_formas; // absent: the default rule
};

} // namespace tarvio::client
