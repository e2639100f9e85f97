/*
 * Holds an editable copy of the station's production printers between the settings store and QML.
 * setContext parses the stored JSON into m_cfg, the editors change that copy and announce it with
 * mudou, and salvar checks it and writes it back. m_textosGrupos runs parallel to
 * m_cfg.impressoras and keeps the group codes as typed, so both lists must grow, shrink and be
 * reset together. A stored text that fails to parse sets m_danificada, which turns the editors
 * into no-ops until recomecar or another setContext clears it.
 */
#include "screens/config/ProductionPrintersViewModel.h"

#include "client/Notifications.h"
#include "client/SessionStore.h"
#include "client/SettingsStore.h"
#include "screens/shell/AppContext.h"

#include <QRegularExpression>

namespace tarvio::screens {

namespace {

QString textoGrupos(const QList<qint64>& grupos)
{
    QStringList t;
    for (qint64 g : grupos)
        t << QString::number(g);
    return t.join(QStringLiteral(", "));
}

const QRegularExpression& separador()
{
    // The "+" takes a run of separators as one, so "1, 4" splits into "1" and "4".
    static const QRegularExpression kSeparador(QStringLiteral("[,;\\s]+"));
    return kSeparador;
}

// Applies the same test as setGrupos, and the two must agree. An empty text has no parts and
// passes.
bool gruposLegiveis(const QString& texto)
{
    for (const QString& parte : texto.split(separador(), Qt::SkipEmptyParts)) {
        bool ok = false;
        // The conversion has to come first because it sets ok. It yields 0 on failure, so "abc"
        // and a number beyond 64 bits are both refused.
        if (parte.toLongLong(&ok) <= 0 || !ok)
            return false;
    }
    return true;
}

QString textoGruposIlegiveis(const QString& nome)
{
    return QStringLiteral("Grupos de \"%1\": use os códigos dos grupos separados por vírgula (ex: 1, 4).").arg(nome.trimmed());
}

} // namespace

ProductionPrintersViewModel::ProductionPrintersViewModel(QObject* parent) : QObject(parent) {}

// There is no early return for an unchanged context: setting the same one again reads the store
// anew and drops unsaved edits.
void ProductionPrintersViewModel::setContext(AppContext* context)
{
    m_context = context;
    m_cfg = {};
    m_textosGrupos.clear();
    m_danificada = false;
    m_erro.clear();
    if (context) {
        QString erro;
        // A key that was never stored reaches the parser as an empty text, not as a separate case.
        const auto lida = printing::ProducaoConfig::fromJsonText(
            context->settings().value(QString::fromLatin1(printing::ProducaoConfig::kKey)).value_or(QString()), &erro);
        if (lida) {
            m_cfg = *lida;
        } else {
            // m_cfg stays at the empty default set above, so no rows show beside the error.
            m_danificada = true;
            m_erro = erro + QStringLiteral(" Ela fica como está até você escolher começar de novo.");
        }
    }
    for (const auto& p : m_cfg.impressoras)
        m_textosGrupos.append(textoGrupos(p.grupos));
    emit contextChanged();
    emit mudou();
}

QVariantList ProductionPrintersViewModel::impressoras() const
{
    QVariantList out;
    for (int i = 0; i < m_cfg.impressoras.size(); ++i) {
        const auto& p = m_cfg.impressoras.at(i);
        // The groups come from the typed text, not from p.grupos, so an entry that did not parse
        // stays visible.
        out.append(QVariantMap{{QStringLiteral("nome"), p.nome},
                               {QStringLiteral("fila"), p.fila},
                               {QStringLiteral("largura"), p.largura},
                               {QStringLiteral("grupos"), m_textosGrupos.value(i)}});
    }
    return out;
}

QString ProductionPrintersViewModel::gruposConhecidos() const
{
    if (!m_context)
        return {};
    QStringList t;
    for (const client::Grupo& g : m_context->session().grupos())
        t << QStringLiteral("%1 %2").arg(g.id).arg(g.nome);
    return t.join(QStringLiteral(" · "));
}

void ProductionPrintersViewModel::setErro(const QString& erro)
{
    m_erro = erro;
    emit mudou();
}

void ProductionPrintersViewModel::setEnviarAoSair(bool on)
{
    if (m_danificada || m_cfg.enviarAoSair == on)
        return;
    m_cfg.enviarAoSair = on;
    emit mudou();
}

// The default name goes by the count alone: no printers gives "Cozinha", one gives "Bar", two
// gives "Impressora 3".
void ProductionPrintersViewModel::adicionar()
{
    if (m_danificada)
        return;
    // Named so that a new row reads as a printer at once; the operator renames it.
    const QString nome = m_cfg.impressoras.isEmpty() ? QStringLiteral("Cozinha")
                         : m_cfg.impressoras.size() == 1 ? QStringLiteral("Bar")
                                                         : QStringLiteral("Impressora %1").arg(m_cfg.impressoras.size() + 1);
    m_cfg.impressoras.append({nome, QString(), QStringLiteral("80mm"), {}});
    m_textosGrupos.append(QString());
    emit mudou();
}

void ProductionPrintersViewModel::remover(int indice)
{
    if (m_danificada || indice < 0 || indice >= m_cfg.impressoras.size())
        return;
    // Both lists lose the same index; otherwise the printers after it would show a neighbour's
    // groups. The error may concern the removed row, so it goes too, and salvar checks the rest
    // again.
    m_cfg.impressoras.removeAt(indice);
    m_textosGrupos.removeAt(indice);
    m_erro.clear();
    emit mudou();
}

void ProductionPrintersViewModel::setNome(int indice, const QString& nome)
{
    if (m_danificada || indice < 0 || indice >= m_cfg.impressoras.size())
        return;
    m_cfg.impressoras[indice].nome = nome;
    emit mudou();
}

void ProductionPrintersViewModel::setFila(int indice, const QString& fila)
{
    if (m_danificada || indice < 0 || indice >= m_cfg.impressoras.size())
        return;
    // The queue name must equal the system's, so blanks around it are dropped; setNome keeps its
    // text as typed.
    m_cfg.impressoras[indice].fila = fila.trimmed();
    emit mudou();
}

void ProductionPrintersViewModel::setLargura(int indice, const QString& largura)
{
    if (m_danificada || indice < 0 || indice >= m_cfg.impressoras.size())
        return;
    // Only the exact text "58mm" is kept; any other value becomes "80mm".
    m_cfg.impressoras[indice].largura = largura == QLatin1String("58mm") ? largura : QStringLiteral("80mm");
    emit mudou();
}

void ProductionPrintersViewModel::setGrupos(int indice, const QString& texto)
{
    if (m_danificada || indice < 0 || indice >= m_cfg.impressoras.size())
        return;
    // The text is kept before it is parsed. With "1, x" the row shows "1, x", while the return
    // below leaves the previous list in m_cfg.
    m_textosGrupos[indice] = texto;
    QList<qint64> grupos;
    for (const QString& parte : texto.split(separador(), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 g = parte.toLongLong(&ok);
        if (!ok || g <= 0) {
            setErro(textoGruposIlegiveis(m_cfg.impressoras.at(indice).nome));
            return;
        }
        // Repeats are dropped in order of first appearance: "4, 1, 4" gives 4, 1.
        if (!grupos.contains(g))
            grupos.append(g);
    }
    m_cfg.impressoras[indice].grupos = grupos;
    // validar returns the problem as text, empty when there is none, so this also clears an
    // earlier groups error.
    m_erro = m_cfg.validar();
    emit mudou();
}

void ProductionPrintersViewModel::recomecar()
{
    // Only the working copy is reset here; clearing m_danificada lets the editors and salvar act
    // again.
    m_cfg = {};
    m_textosGrupos.clear();
    m_danificada = false;
    m_erro.clear();
    emit mudou();
}

bool ProductionPrintersViewModel::salvar()
{
    if (!m_context || m_danificada)
        return true;
    // One problem is reported at a time: the typed groups are looked at only when validar finds
    // nothing, and the loop stops at the first bad row.
    QString problema = m_cfg.validar();
    // A groups text that did not read is still on screen as typed: saving the last good list instead
    // would store something the operator does not see.
    for (int i = 0; problema.isEmpty() && i < m_textosGrupos.size(); ++i)
        if (!gruposLegiveis(m_textosGrupos.at(i)))
            problema = textoGruposIlegiveis(m_cfg.impressoras.at(i).nome);
    if (!problema.isEmpty()) {
        setErro(problema);
        m_context->notifications().error(problema);
        return false;
    }
    // When the write fails the working copy is kept, so the operator can save again without
    // retyping.
    if (!m_context->settings().setValue(QString::fromLatin1(printing::ProducaoConfig::kKey), m_cfg.toJsonText())) {
        const QString falha = QStringLiteral("Não foi possível gravar as impressoras de produção.");
        setErro(falha);
        m_context->notifications().error(falha);
        return false;
    }
    setErro(QString());
    return true;
}

} // namespace tarvio::screens

#include "moc_ProductionPrintersViewModel.cpp"
