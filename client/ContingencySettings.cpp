/*
 * Reads, writes and applies the terminal's rules for payment forms in contingency. While m_formas
 * is unset, tipolnc decides; once it is set, only the ids in it pass. setFormaPermitida turns the
 * first condition into the second.
 */
#include "client/ContingencySettings.h"

#include <algorithm>

namespace tarvio::client {

ContingenciaConfig ContingenciaConfig::fromJsonText(const QString& text)
{
    ContingenciaConfig c;
    // With exceptions off, invalid text yields a discarded value, which is not an object, so the
    // defaults are returned.
    const json j = json::parse(text.toStdString(), nullptr, false);
    if (!j.is_object())
        return c;
    if (auto a = j.find("ativa"); a != j.end() && a->is_boolean())
        c.m_ativa = a->get<bool>();
    if (auto f = j.find("formas"); f != j.end() && f->is_array()) {
        QList<qint64> ids;
        for (const auto& e : *f)
            if (auto id = wire::intValue(e))
                ids.append(*id);
        // An empty array still counts as a list and blocks every form, unlike a missing key.
        c.m_formas = ids;
    }
    return c;
}

QString ContingenciaConfig::toJsonText() const
{
    ordered_json j = ordered_json::object();
    j["ativa"] = m_ativa;
    if (m_formas) {
        ordered_json ids = ordered_json::array();
        for (qint64 id : *m_formas)
            ids.push_back(id);
        j["formas"] = std::move(ids);
    }
    return QString::fromStdString(j.dump());
}

bool ContingenciaConfig::formaPermitida(const FormaPgto& forma) const
{
    if (m_formas)
        return m_formas->contains(forma.id);
    return forma.tipolnc != 1;
}

void ContingenciaConfig::setFormaPermitida(const FormaPgto& forma, bool permitida, const QList<FormaPgto>& todas)
{
    // The first change copies the current rule into a list, so the other forms keep their
    // permission. With forms 1, 2 and 3, where 3 has tipolnc 1, blocking 2 gives {1, 2} and then
    // {1}.
    if (!m_formas) {
        QList<qint64> ids;
        for (const auto& f : todas)
            if (formaPermitida(f))
                ids.append(f.id);
        m_formas = ids;
    }
    m_formas->removeAll(forma.id);
    if (permitida)
        m_formas->append(forma.id);
    std::sort(m_formas->begin(), m_formas->end());
}

QString ContingenciaConfig::motivoBloqueio(const FormaPgto& forma) const
{
    if (formaPermitida(forma))
        return {};
    if (formasPadrao())
        return QStringLiteral("Forma a prazo: não disponível em contingência.");
    return QStringLiteral("Forma não liberada para contingência na configuração do terminal.");
}

} // namespace tarvio::client
