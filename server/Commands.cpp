// Every command of the terminal except login and ping: catalogue, sales, payments and cash.
#include "server/Backend.h"

#include "server/Clock.h"
#include "server/Schema.h"
#include "server/Search.h"
#include "server/Text.h"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <optional>
#include <vector>

namespace movira {

namespace {

// Compared with the size of the already trimmed text in limitedText, so surrounding blanks do not
// use up the allowance.
constexpr size_t kMaxTextField = 200;
// Together with kMaxValorCentavos this keeps quantity x typed price just under 10^18, which still
// fits int64_t when computeLine multiplies the two before dividing.
constexpr int64_t kMaxQtdeMilli = 99'999'999;        // 99 999,999 units
// The digit groups end in the two digits of the centavos: 10^10 centavos. Payments are checked
// against ten times this figure because they are held in thousandths of a real.
constexpr int64_t kMaxValorCentavos = 100'000'000'00; // R$ 100 milhões

// Text made only of blanks comes back empty, which callers rely on to detect "nothing typed". Once
// a first non-blank has been found a last one must exist too, so the second search needs no check.
std::string trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Formats centavos the Brazilian way for refusal messages: 1234567 becomes "R$ 12.345,67" and -5
// becomes "-R$ 0,05". The sign is taken off first so that the division and remainder work on a
// positive amount.
std::string money(int64_t centavos)
{
    bool neg = centavos < 0;
    int64_t a = std::llabs(centavos);
    std::string whole = std::to_string(a / 100);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A dot goes before a digit when the digits still to come, this one included, are a
        // multiple of three. For "12345" that happens at i = 2, giving "12.345"; i > 0 keeps "123"
        // from starting with a dot.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += '.';
        grouped += whole[i];
    }
    // The remainder is 0 to 99, so two digits and the terminating NUL fit.
    char cents[4];
    std::snprintf(cents, sizeof cents, "%02lld", static_cast<long long>(a % 100));
    return std::string(neg ? "-" : "") + "R$ " + grouped + "," + cents;
}

// Half away from zero.
int64_t divRound(int64_t num, int64_t den)
{
    // Integer division truncates towards zero, so a negative number is negated, rounded and
    // negated back: 12345 / 10 gives 1235 and -12345 / 10 gives -1235. The divisor must be
    // positive.
    return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}

// An absent key yields the fallback. The label appears only in the refusal, so it should be the
// field's name as the operator knows it.
std::string limitedText(const Params &p, const char *key, const std::string &fallback, const char *label)
{
    std::string value = trim(p.textOr(key, fallback));
    if (value.size() > kMaxTextField)
        throw Refusal(std::string(label) + " excede o limite de 200 caracteres");
    return value;
}

// ---- sales -----------------------------------------------------------------------------------

struct VendaRow {
    // Filled by position in loadVenda, so its SELECT list and the getInt/getText indexes have to
    // change together. The change, vlrtroco, is in centavos.
    int64_t cod = 0, codcx = 0, codctrlcx = 0, codcli = 0, codfun = 0, stavnd = 0, vlrtroco = 0;
    std::string obs, dthrlnc;
};

// `lock` is the row lock a writing command holds on the sale until it commits (none for a reader).
VendaRow loadVenda(Db &db, int64_t codvnd, const char *lock = "")
{
    // The lock text is appended at the very end because a row-locking clause has to follow the
    // WHERE of the SELECT.
    auto st = db.prepare(std::string("SELECT cod, codcx, codctrlcx, codcli, codfun, stavnd, obs, dthrlnc, vlrtroco "
                                     "FROM venda WHERE cod = ?") + lock);
    // A missing sale ends the command here, so callers never have to handle an empty row.
    if (!st.bind(1, codvnd).step())
        throw Refusal("Venda " + std::to_string(codvnd) + " não encontrada");
    VendaRow v;
    v.cod = st.getInt(0);
    v.codcx = st.getInt(1);
    v.codctrlcx = st.getInt(2);
    v.codcli = st.getInt(3);
    v.codfun = st.getInt(4);
    v.stavnd = st.getInt(5);
    v.obs = st.getText(6);
    v.dthrlnc = st.getText(7);
    v.vlrtroco = st.getInt(8);
    return v;
}

// For a command that changes the sale: the sale's row stays locked until the command commits, so two
// commands on one sale (an add and its finalisation from two terminals) take turns.
VendaRow loadOpenVenda(Db &db, int64_t codvnd)
{
    // The row is locked by the same SELECT that reads stavnd, so the state checked below is the
    // one that holds until commit. Checking first and locking afterwards would let another
    // terminal finalise the sale in between.
    VendaRow v = loadVenda(db, codvnd, db.forUpdate());
    if (v.stavnd == kVendaFinalizada)
        throw Refusal("Venda " + std::to_string(codvnd) + " já foi finalizada e não pode ser alterada");
    if (v.stavnd == kVendaCancelada)
        throw Refusal("Venda " + std::to_string(codvnd) + " foi cancelada e não pode ser alterada");
    return v;
}

// Amounts are in centavos. itens counts lines, not units: one line of 3,000 units counts as 1.
struct Totals {
    int64_t bruto = 0, desconto = 0, liquido = 0, itens = 0;
};

// Sums the stored lines instead of recomputing them, so a later change to a discount rule does not
// alter a sale already entered.
Totals vendaTotals(Db &db, int64_t codvnd)
{
    // vlrtot is stored net of the discount, so the gross amount is rebuilt as vlrtot + vlrdsc. An
    // aggregate without GROUP BY returns one row even for a sale with no lines, and COALESCE turns
    // its NULL sums into zero.
    auto st = db.prepare("SELECT COALESCE(SUM(vlrtot + vlrdsc), 0), COALESCE(SUM(vlrdsc), 0), "
                         "COALESCE(SUM(vlrtot), 0), COUNT(*) FROM venda_item WHERE codvnd = ?");
    st.bind(1, codvnd).step();
    return Totals{st.getInt(0), st.getInt(1), st.getInt(2), st.getInt(3)};
}

// Both in centavos; vlrtot is what remains after vlrdsc, so the two add up to the gross line
// value.
struct LineValues {
    int64_t vlrdsc = 0, vlrtot = 0;
};

// Line total = quantity x unit price, less the quantity discount of the product's group, if any.
LineValues computeLine(Db &db, int64_t codprod, int64_t qtdeMilli, int64_t vlrunit)
{
    // Thousandths of a unit times centavos, divided by 1000, gives centavos. 1,250 units at R$
    // 10,99 is 1250 x 1099 = 1373750, which rounds to 1374, or R$ 13,74.
    int64_t bruto = divRound(qtdeMilli * vlrunit, 1000);
    // Among the rules whose minimum quantity is reached, the highest percentage wins, whichever
    // minimum it belongs to. No matching rule means no discount.
    auto rule = db.prepare("SELECT r.percentual_bp FROM regra_desconto r JOIN produto p ON p.codgrupo = r.codgrupo "
                           "WHERE p.cod = ? AND r.qtdemin <= ? ORDER BY r.percentual_bp DESC LIMIT 1");
    // The percentage is in hundredths of a percent, and adding 5000 rounds to the nearest centavo.
    // 5% (500) on 1374 gives (687000 + 5000) / 10000 = 69, leaving 1305. The product is taken in
    // 128 bits because the largest gross value, about 10^15, times 10000 would overflow int64_t.
    int64_t dsc = 0;
    if (rule.bind(1, codprod).bind(2, qtdeMilli).step())
        dsc = static_cast<int64_t>((static_cast<__int128>(bruto) * rule.getInt(0) + 5000) / 10000);
    return {dsc, bruto - dsc};
}

// Returns the quantity in thousandths of a unit, so 1,5 units is 1500. Zero is refused for a
// change of quantity as well; taking a line off the sale is the job of cmdRemoverItem.
int64_t requireQtde(const Params &p)
{
    int64_t q = p.scaled("qtde", 1000);
    if (q <= 0)
        throw Refusal("Quantidade inválida: deve ser maior que zero");
    if (q > kMaxQtdeMilli)
        throw Refusal("Quantidade inválida: acima do permitido");
    return q;
}

// A period counts as open while it has no closing date. Should a register have several, the one
// with the highest code is used; nullopt means the register is closed.
std::optional<int64_t> openPeriodOf(Db &db, int64_t codcx, const char *lock = "")
{
    auto st = db.prepare(
        std::string("SELECT cod FROM ctrlcx WHERE codcx = ? AND dtafch IS NULL ORDER BY cod DESC LIMIT 1") + lock);
    if (st.bind(1, codcx).step())
        return st.getInt(0);
    return std::nullopt;
}

// vlrabrt is the opening amount in centavos, from which balanceOf starts. open is derived from the
// missing closing date when the row is read, so without a lock it may already be out of date.
struct Period {
    int64_t cod = 0, codcx = 0, vlrabrt = 0;
    std::string dtabrt;
    bool open = false;
};

// `lock`: a writing command keeps the period from closing under it (shared), or also from another
// withdrawal reading the same balance (exclusive).
Period loadPeriod(Db &db, int64_t codctrlcx, const char *lock = "")
{
    auto st = db.prepare(std::string("SELECT cod, codcx, vlrabrt, dtabrt, CASE WHEN dtafch IS NULL THEN 1 ELSE 0 END "
                                     "FROM ctrlcx WHERE cod = ?") + lock);
    // A code of zero or less, as an omitted parameter may give, is refused without a query and
    // with the same message as an unknown period.
    if (codctrlcx <= 0 || !st.bind(1, codctrlcx).step())
        throw Refusal("Caixa não está aberto: controle de caixa " + std::to_string(codctrlcx) + " não encontrado");
    return Period{st.getInt(0), st.getInt(1), st.getInt(2), st.getText(3), st.getInt(4) != 0};
}

// The lock has no default here, so a writing command must choose one. Since the row is read under
// that lock, the open check still holds when the command later writes its movement.
Period loadOpenPeriod(Db &db, int64_t codctrlcx, const char *lock)
{
    Period p = loadPeriod(db, codctrlcx, lock);
    if (!p.open)
        throw Refusal("Caixa fechado: o período de caixa " + std::to_string(codctrlcx) + " já foi encerrado");
    return p;
}

json cmdListarCaixas(CommandContext &ctx, const Params &)
{
    json items = json::array();
    // The subquery picks the same period as openPeriodOf, the highest open code. It is NULL for a
    // closed register, which goes out as a JSON null so that the key is present in every item.
    auto st = ctx.db.prepare("SELECT c.cod, c.nome, (SELECT MAX(x.cod) FROM ctrlcx x WHERE x.codcx = c.cod "
                             "AND x.dtafch IS NULL) FROM caixa c ORDER BY c.cod");
    while (st.step()) {
        json open = st.isNull(2) ? json(nullptr) : json(st.getInt(2));
        items.push_back({{"cod", st.getInt(0)}, {"nome", st.getText(1)}, {"codctrlcx_aberto", open}});
    }
    return {{"items", items}};
}

// ---- catalogue -------------------------------------------------------------------------------

json productJson(Statement &st)
{
    // Columns: cod, nome, vlrvnd, codund, codbrras, img, codgrupo
    json p = {{"cod", st.getInt(0)}, {"nome", st.getText(1)}, {"vlrvnd", reais(st.getInt(2))},
              {"codund", st.getText(3)}, {"codgrupo", st.getInt(6)}};
    // Bar code and picture are left out of the object when NULL, so a reader must treat the
    // missing key as "none".
    if (!st.isNull(4))
        p["codbrras"] = st.getText(4);
    if (!st.isNull(5))
        p["img"] = st.getText(5);
    return p;
}

// productJson reads these columns by index, so their order must match it. The trailing space lets
// callers append their WHERE directly.
constexpr const char *kProductColumns = "SELECT cod, nome, vlrvnd, codund, codbrras, img, codgrupo FROM produto ";

json cmdListarGrupos(CommandContext &ctx, const Params &)
{
    json grupos = json::array();
    auto st = ctx.db.prepare("SELECT cod, nome, img FROM grupo ORDER BY cod");
    while (st.step()) {
        json g = {{"id", st.getInt(0)}, {"nome", st.getText(1)}};
        // As with products, a group without a picture has no img key.
        if (!st.isNull(2))
            g["img"] = st.getText(2);
        grupos.push_back(std::move(g));
    }
    return {{"grupos", grupos}};
}

json cmdProdutosPorGrupo(CommandContext &ctx, const Params &p)
{
    int64_t codgrupo = p.integerOr("codgrupo", 0);
    // The group code is bound twice: once to test for 0, which together with an absent parameter
    // means every group, and once to filter.
    auto st = ctx.db.prepare(std::string(kProductColumns) +
                             "WHERE ativo = 1 AND (? = 0 OR codgrupo = ?) ORDER BY nome_busca, cod");
    st.bind(1, codgrupo).bind(2, codgrupo);
    json produtos = json::array();
    while (st.step())
        produtos.push_back(productJson(st));
    return {{"produtos", produtos}};
}

json cmdBuscarProdutos(CommandContext &ctx, const Params &p)
{
    std::string termo = trim(p.textOr("termo", ""));
    // Absent, zero or negative falls back to 50, and larger requests are cut to 500, so limite is
    // between 1 and 500 from here on and can be cast to size_t.
    int64_t limite = p.integerOr("limite", 50);
    if (limite <= 0)
        limite = 50;
    limite = std::min<int64_t>(limite, 500);
    json produtos = json::array();
    // Every name contains the empty text, so without this return a blank search would list
    // products instead of nothing.
    if (termo.empty())
        return {{"produtos", produtos}};
    // Exact bar code first, then the product whose code the text is (what a shop-scale label carries),
    // then names containing the text, without regard to case or accents; each part in name order. Only the codes are sorted: the rows, pictures and all, are read for the
    // ones returned.
    std::vector<int64_t> cods;
    // No bar code holds a NUL (and PostgreSQL cannot even be asked for one).
    if (termo.find('\0') == std::string::npos) {
        // A bar code need not be unique here: all active products carrying it are taken, up to the
        // limit.
        auto byCode = ctx.db.prepare("SELECT cod FROM produto WHERE codbrras = ? AND ativo = 1 "
                                     "ORDER BY nome_busca, cod LIMIT ?");
        byCode.bind(1, termo).bind(2, limite);
        while (byCode.step())
            cods.push_back(byCode.getInt(0));
    }
    // Only digits, at most 12 of them, so std::stoll can neither fail nor overflow; the term is
    // known not to be empty by now. Leading zeros are dropped by the conversion: "007" finds
    // product 7. A 13-digit bar code is not tried as a product code.
    if (termo.size() <= 12 && termo.find_first_not_of("0123456789") == std::string::npos &&
        cods.size() < static_cast<size_t>(limite)) {
        auto byOwnCode = ctx.db.prepare("SELECT cod FROM produto WHERE cod = ? AND ativo = 1");
        if (byOwnCode.bind(1, static_cast<int64_t>(std::stoll(termo))).step()) {
            const int64_t cod = byOwnCode.getInt(0);
            // A product whose bar code is the same text as its own code was already found above
            // and must not be listed twice.
            if (std::find(cods.begin(), cods.end(), cod) == cods.end())
                cods.push_back(cod);
        }
    }
    // Marks where the code matches end. A name query returns a product once, so a duplicate can
    // only lie in this first part, and that is the only part searched below.
    const size_t byCodeCount = cods.size();
    // The term is folded the way the stored nome_busca is searched; the code lookups above use it
    // as typed.
    const std::string busca = foldForSearch(termo);
    // Texts too short for the index walk the names in order until enough are found.
    // On PostgreSQL the trigram index answers the same substring match through LIKE.
    const bool pg = ctx.db.isPostgres();
    // Four statements for two choices, the database engine and whether the text is long enough for
    // the index. All take the search text as parameter 1 and the row limit as parameter 2 and
    // return the product code in column 0, so the code below is shared.
    auto byName = indexable(busca)
        ? ctx.db.prepare(pg ? "SELECT cod FROM produto WHERE nome_busca LIKE ? AND ativo = 1 "
                              "ORDER BY nome_busca, cod LIMIT ?"
                            : "SELECT rowid FROM produto_busca WHERE produto_busca MATCH ? AND ativo = 1 "
                              "ORDER BY nome_busca, rowid LIMIT ?")
        : ctx.db.prepare(pg ? "SELECT cod FROM produto WHERE strpos(nome_busca, ?) > 0 AND ativo = 1 "
                              "ORDER BY nome_busca, cod LIMIT ?"
                            : "SELECT cod FROM produto WHERE instr(nome_busca, ?) > 0 AND ativo = 1 "
                              "ORDER BY nome_busca, cod LIMIT ?");
    // The form of the text must follow the statement chosen above: plain for strpos and instr, an
    // escaped pattern between % signs for LIKE, and a quoted phrase for MATCH. Changing one
    // condition without the other would send the wrong syntax to the query.
    byName.bind(1, !indexable(busca) ? busca : pg ? "%" + escapeLike(busca) + "%" : ftsPhrase(busca));
    // Rows already found by code are skipped below, so that many extra are requested. With a limit
    // of 50 and one code match, 51 names are read and 50 remain even if one is the duplicate.
    byName.bind(2, limite + static_cast<int64_t>(byCodeCount));
    while (byName.step() && cods.size() < static_cast<size_t>(limite)) {
        int64_t cod = byName.getInt(0);
        if (std::find(cods.begin(), cods.begin() + static_cast<long>(byCodeCount), cod) ==
            cods.begin() + static_cast<long>(byCodeCount))
            cods.push_back(cod);
    }
    // One lookup per code keeps the order built up in cods, which a single query over all the
    // codes would lose.
    auto row = ctx.db.prepare(std::string(kProductColumns) + "WHERE cod = ?");
    for (int64_t cod : cods) {
        // The prepared statement is reused, so it has to be reset before the next code is bound.
        row.reset();
        if (row.bind(1, cod).step())
            produtos.push_back(productJson(row));
    }
    return {{"produtos", produtos}};
}

json cmdListarPrecos(CommandContext &ctx, const Params &p)
{
    int64_t codprd = p.integer("codprd");
    // Unlike the searches, this does not filter on ativo, so prices can be listed for an inactive
    // product too.
    auto prod = ctx.db.prepare("SELECT vlrvnd FROM produto WHERE cod = ?");
    if (!prod.bind(1, codprd).step())
        throw Refusal("Produto " + std::to_string(codprd) + " não encontrado");
    // The standard price comes first with no table, as the back office lists it.
    json items = json::array({{{"cod", 0}, {"codtbprc", nullptr}, {"nometbprc", "Preço de venda"},
                               {"vlrprc", reais(prod.getInt(0))}}});
    // Only price tables that hold a price for this product appear. A product without any still
    // returns the standard price entry built above.
    auto st = ctx.db.prepare("SELECT p.cod, p.codtbprc, t.nome, p.vlrprc FROM preco p "
                             "JOIN tabela_preco t ON t.cod = p.codtbprc WHERE p.codprd = ? ORDER BY t.cod");
    st.bind(1, codprd);
    while (st.step())
        items.push_back({{"cod", st.getInt(0)}, {"codtbprc", st.getInt(1)}, {"nometbprc", st.getText(2)},
                         {"vlrprc", reais(st.getInt(3))}});
    return {{"items", items}};
}

json cmdListarFormasPgto(CommandContext &ctx, const Params &)
{
    json formas = json::array();
    // ordem sets the display order and id settles ties. The abv sent here is the same text classOf
    // later uses to decide how a payment is treated.
    auto st = ctx.db.prepare("SELECT id, nome, abv, tipolnc, cor FROM forma_pgto ORDER BY ordem, id");
    while (st.step())
        formas.push_back({{"id", st.getInt(0)}, {"nome", st.getText(1)}, {"abv", st.getText(2)},
                          {"tipolnc", st.getInt(3)}, {"cor", st.getText(4)}});
    return {{"formas", formas}};
}

json cmdListarPrazosPgto(CommandContext &ctx, const Params &)
{
    json prazos = json::array();
    auto st = ctx.db.prepare("SELECT cod, nome FROM prazo_pgto ORDER BY cod");
    while (st.step())
        prazos.push_back({{"cod", st.getInt(0)}, {"nome", st.getText(1)}});
    return {{"prazos", prazos}};
}

// True means the customer may not pay that way; cmdFinalizarVenda enforces it, while other
// commands merely report it.
struct Locks {
    bool carteira = false, boleto = false;
};

// A code with no customer row yields no locks at all, which is also the outcome when neither the
// sale nor the parameters name a customer.
Locks customerLocks(Db &db, int64_t codcli)
{
    auto st = db.prepare("SELECT trvcarteira, trvboleto FROM cliente WHERE cod = ?");
    if (st.bind(1, codcli).step())
        return {st.getInt(0) != 0, st.getInt(1) != 0};
    return {};
}

json cmdCarregarParametros(CommandContext &ctx, const Params &)
{
    // The LEFT JOIN keeps the parameters row even if the default customer does not exist; the name
    // is then empty.
    auto st = ctx.db.prepare("SELECT p.idclientepadrao, COALESCE(c.nome, ''), p.idlcstq FROM parametros p "
                             "LEFT JOIN cliente c ON c.cod = p.idclientepadrao WHERE p.id = 1");
    // Returned as it stands when there is no parameters row, so the terminal receives the same
    // keys in either case.
    json parametros = {{"idclientepadrao", 0}, {"nomeclipadrao", ""}, {"trvcarteira", false},
                       {"trvboleto", false}, {"idlcstq", 0}};
    if (st.step()) {
        // These are the default customer's locks. For a sale with its own customer,
        // cmdFinalizarVenda reads that customer's locks instead.
        Locks locks = customerLocks(ctx.db, st.getInt(0));
        parametros = {{"idclientepadrao", st.getInt(0)}, {"nomeclipadrao", st.getText(1)},
                      {"trvcarteira", locks.carteira}, {"trvboleto", locks.boleto}, {"idlcstq", st.getInt(2)}};
    }
    return {{"parametros", parametros}};
}

json cmdBuscarCliente(CommandContext &ctx, const Params &p)
{
    std::string termo = trim(p.textOr("termo", ""));
    std::string busca = foldForSearch(termo);
    // Taken from the typed term, not the folded one: "123.456" gives "123456".
    std::string digits = digitsOnly(termo);
    // A CPF or telephone is matched by its digits, whatever punctuation was typed. The digits are never
    // more than the text, so a text too short for the index has too few digits to be looked for.
    std::optional<Statement> st;
    // The three branches differ in how they search but select the same six columns in the same
    // order, ordered by name and limited to 50, so one loop below reads any of them. A new column
    // must be added to all three.
    if (indexable(busca) && ctx.db.isPostgres()) {
        // The same substring matches, answered by the trigram indexes.
        st.emplace(ctx.db.prepare("SELECT cod, nome, doc, fone, trvcarteira, trvboleto FROM cliente "
                                  "WHERE nome_busca LIKE ? OR doc_digitos LIKE ? OR fone_digitos LIKE ? "
                                  "ORDER BY nome_busca, cod LIMIT 50"));
        // Without enough digits the digit columns are not searched: a pattern nothing matches stands in.
        std::string digitsLike = digits.size() >= 3 ? "%" + digits + "%" : std::string("\x01");
        st->bind(1, "%" + escapeLike(busca) + "%").bind(2, digitsLike).bind(3, digitsLike);
    } else if (indexable(busca)) {
        // The column filters keep each phrase to its own columns: the text is sought in names and
        // the digits in document and telephone. With "joao 12" the two digits are too few and only
        // the name part is sent.
        std::string match = "nome_busca : " + ftsPhrase(busca);
        if (digits.size() >= 3)
            match += " OR {doc_digitos fone_digitos} : " + ftsPhrase(digits);
        st.emplace(ctx.db.prepare("SELECT c.cod, c.nome, c.doc, c.fone, c.trvcarteira, c.trvboleto "
                                  "FROM cliente_busca b JOIN cliente c ON c.cod = b.rowid "
                                  "WHERE cliente_busca MATCH ? ORDER BY c.nome_busca, c.cod LIMIT 50"));
        st->bind(1, match);
    } else {
        // Runs on both engines. SQLite has no default escape character for LIKE, so it is named
        // here to make the escapes set by escapeLike count.
        st.emplace(ctx.db.prepare("SELECT cod, nome, doc, fone, trvcarteira, trvboleto FROM cliente "
                                  "WHERE nome_busca LIKE ? ESCAPE '\\' ORDER BY nome_busca, cod LIMIT 50"));
        st->bind(1, "%" + escapeLike(busca) + "%");
    }
    json clientes = json::array();
    while (st->step())
        clientes.push_back({{"cod", st->getInt(0)}, {"nome", st->getText(1)}, {"doc", st->getText(2)},
                            {"fone", st->getText(3)}, {"trvcarteira", st->getInt(4) != 0},
                            {"trvboleto", st->getInt(5) != 0}});
    return {{"clientes", clientes}};
}

json cmdBuscarFuncionarios(CommandContext &ctx, const Params &p)
{
    std::string termo = trim(p.textOr("termo", ""));
    std::string digits = digitsOnly(termo);
    // With fewer than three digits a pattern without wildcards is bound. An empty "%%" would match
    // every stored CPF and, through the OR, make a search such as "Ana" return the whole staff.
    std::string digitsLike = digits.size() >= 3 ? "%" + digits + "%" : std::string("\x01");
    auto st = ctx.db.prepare("SELECT cod, nome, cpf FROM funcionario "
                             "WHERE nome_busca LIKE ? ESCAPE '\\' OR cpf_digitos LIKE ? ORDER BY nome_busca, cod");
    // If the folded term is empty the name pattern becomes "%%", so a blank search lists the
    // employees by name. No row limit applies here.
    st.bind(1, "%" + escapeLike(foldForSearch(termo)) + "%").bind(2, digitsLike);
    json funcionarios = json::array();
    while (st.step())
        funcionarios.push_back({{"cod", st.getInt(0)}, {"nome", st.getText(1)}, {"cpf", st.getText(2)}});
    return {{"funcionarios", funcionarios}};
}

// ---- sale commands ---------------------------------------------------------------------------

json cmdAbrirVenda(CommandContext &ctx, const Params &p)
{
    // Only the register is mandatory; the other codes become 0 when absent.
    int64_t codcx = p.integer("codcx");
    int64_t codctrlcx = p.integerOr("codctrlcx", 0);
    int64_t codcli = p.integerOr("codcli", 0);
    int64_t codfun = p.integerOr("codfun", 0);
    auto cx = ctx.db.prepare("SELECT 1 FROM caixa WHERE cod = ?");
    if (!cx.bind(1, codcx).step())
        throw Refusal("Caixa " + std::to_string(codcx) + " não encontrado");
    // The shared lock stops the period from being closed before this sale is committed, yet lets
    // other terminals open sales in the same period at the same time.
    std::optional<int64_t> open = openPeriodOf(ctx.db, codcx, ctx.db.forShare());
    if (!open)
        throw Refusal("Caixa fechado. Abra o caixa antes de vender.");
    // The terminal must name the period it believes is open. One still holding a period that has
    // since been closed and replaced is refused instead of selling into the new one; an omitted
    // code becomes 0 and fails here as well.
    if (codctrlcx != *open)
        throw Refusal("O período de caixa informado não é o período aberto deste caixa");
    // 0 stands for a sale without an identified customer. It is stored as 0, and finalisation then
    // falls back on the default customer's locks.
    if (codcli != 0) {
        auto cli = ctx.db.prepare("SELECT 1 FROM cliente WHERE cod = ?");
        if (!cli.bind(1, codcli).step())
            throw Refusal("Cliente " + std::to_string(codcli) + " não encontrado");
    }
    if (codfun < 0)
        throw Refusal("Parâmetro inválido: codfun");
    // RETURNING hands back the new code from the INSERT itself, so no second query is needed to
    // learn it. The user comes from the session, not from the parameters.
    auto ins = ctx.db.prepare("INSERT INTO venda(codcx, codctrlcx, codcli, codfun, codusu, stavnd, dthrlnc) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING cod");
    ins.bind(1, codcx)
        .bind(2, codctrlcx)
        .bind(3, codcli)
        .bind(4, codfun)
        .bind(5, ctx.session.codusu)
        .bind(6, kVendaAberta)
        .bind(7, localTimestamp());
    // An INSERT that returns no row is a database failure and not something the operator can
    // correct, hence DbError and not Refusal.
    if (!ins.step())
        throw DbError("venda sem código");
    int64_t codvnd = ins.getInt(0);
    return {{"codvnd", codvnd}};
}

json cmdObterVenda(CommandContext &ctx, const Params &p)
{
    // Reads without a lock and in any state, so finalised and cancelled sales can be shown too.
    VendaRow v = loadVenda(ctx.db, p.integer("codvnd"));
    auto cli = ctx.db.prepare("SELECT nome FROM cliente WHERE cod = ?");
    // A sale without a customer, or with one that no longer exists, gets an empty name instead of
    // a refusal.
    std::string nomecli = cli.bind(1, v.codcli).step() ? cli.getText(0) : "";
    json itens = json::array();
    // Name and unit come from the product as it is now, while quantity, price, discount and total
    // are the values stored on the line. Renaming a product shows up in old sales; changing its
    // price does not.
    auto st = ctx.db.prepare("SELECT i.cod, i.codprod, p.nome, i.qtde, i.vlrunit, i.vlrdsc, i.vlrtot, p.codund "
                             "FROM venda_item i JOIN produto p ON p.cod = i.codprod WHERE i.codvnd = ? "
                             "ORDER BY i.cod");
    st.bind(1, v.cod);
    while (st.step())
        itens.push_back({{"cod", st.getInt(0)}, {"codprod", st.getInt(1)}, {"nome", st.getText(2)},
                         {"qtde", quantity(st.getInt(3))}, {"vlrunit", reais(st.getInt(4))},
                         {"vlrdsc", reais(st.getInt(5))}, {"vlrtot", reais(st.getInt(6))}, {"codund", st.getText(7)}});
    Totals t = vendaTotals(ctx.db, v.cod);
    json venda = {{"cod", v.cod}, {"codvnd", v.cod}, {"stavnd", v.stavnd}, {"codcli", v.codcli},
                  {"nomecli", nomecli}, {"codfun", v.codfun}, {"codcx", v.codcx}, {"codctrlcx", v.codctrlcx},
                  {"obs", v.obs}, {"dthrlnc", v.dthrlnc}, {"vlrtotbrt", reais(t.bruto)},
                  {"vlrdsc", reais(t.desconto)}, {"vlrtotliq", reais(t.liquido)}, {"qtdeitens", t.itens},
                  {"itens", itens}};
    // Payments are written only at finalisation, so open and cancelled sales are returned without
    // the pagamentos and vlrtroco keys.
    if (v.stavnd == kVendaFinalizada) {
        json pagamentos = json::array();
        auto pg = ctx.db.prepare("SELECT idforma, valor, idprazo, dtavnc FROM venda_pgto WHERE codvnd = ? ORDER BY cod");
        pg.bind(1, v.cod);
        while (pg.step()) {
            json e = {{"idforma", pg.getInt(0)}, {"valor", reais(pg.getInt(1))}};
            // Term and due date are optional on a payment, and a NULL one is left out of the
            // entry.
            if (!pg.isNull(2))
                e["idprazo"] = pg.getInt(2);
            if (!pg.isNull(3))
                e["dtavnc"] = pg.getText(3);
            pagamentos.push_back(std::move(e));
        }
        venda["pagamentos"] = pagamentos;
        venda["vlrtroco"] = reais(v.vlrtroco);
    }
    return venda;
}

json cmdAdicionarItem(CommandContext &ctx, const Params &p)
{
    // The sale is locked first, so it cannot be finalised from another terminal between this check
    // and the INSERT below.
    VendaRow v = loadOpenVenda(ctx.db, p.integer("codvnd"));
    int64_t codprod = p.integer("codprod");
    int64_t qtde = requireQtde(p);
    // Only active products can be added. Lines already on a sale are not checked again if their
    // product is deactivated later.
    auto prod = ctx.db.prepare("SELECT vlrvnd FROM produto WHERE cod = ? AND ativo = 1");
    if (!prod.bind(1, codprod).step())
        throw Refusal("Produto " + std::to_string(codprod) + " não encontrado");
    std::optional<int64_t> given = p.scaledOpt("vlrunit", 100);
    if (given && *given < 0)
        throw Refusal("Preço unitário inválido");
    if (given && *given > kMaxValorCentavos)
        throw Refusal("Preço unitário acima do permitido");
    // No price, or zero, means the product's own sale price.
    int64_t vlrunit = (given && *given > 0) ? *given : prod.getInt(0);
    // The discount looks at this line's quantity alone: two lines of 5 units do not reach a rule
    // that starts at 10, although one line of 10 does.
    LineValues line = computeLine(ctx.db, codprod, qtde, vlrunit);
    auto ins = ctx.db.prepare("INSERT INTO venda_item(codvnd, codprod, qtde, vlrunit, vlrdsc, vlrtot) "
                              "VALUES (?, ?, ?, ?, ?, ?) RETURNING cod");
    ins.bind(1, v.cod)
        .bind(2, codprod)
        .bind(3, qtde)
        .bind(4, vlrunit)
        .bind(5, line.vlrdsc)
        .bind(6, line.vlrtot);
    if (!ins.step())
        throw DbError("item sem código");
    int64_t coditm = ins.getInt(0);
    return {{"coditm", coditm}};
}

// What recomputing a line needs: the product, to find its group's discount, and the unit price
// fixed when the line was added.
struct ItemRow {
    int64_t codprod = 0, vlrunit = 0;
};

// Both codes must match. The caller holds the lock and has checked the state of this one sale, so
// a line belonging to any other sale must not be reachable through it.
ItemRow loadItem(Db &db, int64_t codvnd, int64_t coditm)
{
    auto st = db.prepare("SELECT codprod, vlrunit FROM venda_item WHERE cod = ? AND codvnd = ?");
    if (!st.bind(1, coditm).bind(2, codvnd).step())
        throw Refusal("Item " + std::to_string(coditm) + " não encontrado na venda " + std::to_string(codvnd));
    return {st.getInt(0), st.getInt(1)};
}

json cmdAlterarItemQtde(CommandContext &ctx, const Params &p)
{
    VendaRow v = loadOpenVenda(ctx.db, p.integer("codvnd"));
    int64_t coditm = p.integer("coditm");
    int64_t qtde = requireQtde(p);
    ItemRow item = loadItem(ctx.db, v.cod, coditm);
    // Uses the price stored on the line, so a typed price survives and a later change to the
    // product's price has no effect. The discount is worked out afresh because the new quantity
    // may reach another rule or fall below the present one.
    LineValues line = computeLine(ctx.db, item.codprod, qtde, item.vlrunit);
    // The line code alone is enough in the WHERE, since loadItem has just confirmed that the line
    // belongs to the sale.
    ctx.db.prepare("UPDATE venda_item SET qtde = ?, vlrdsc = ?, vlrtot = ? WHERE cod = ?")
        .bind(1, qtde)
        .bind(2, line.vlrdsc)
        .bind(3, line.vlrtot)
        .bind(4, coditm)
        .run();
    return json::object();
}

json cmdRemoverItem(CommandContext &ctx, const Params &p)
{
    VendaRow v = loadOpenVenda(ctx.db, p.integer("codvnd"));
    int64_t coditm = p.integer("coditm");
    // Called only for its refusal; the result is not needed. The DELETE goes by line code alone
    // and without this check would remove a line of another sale.
    loadItem(ctx.db, v.cod, coditm);
    ctx.db.prepare("DELETE FROM venda_item WHERE cod = ?").bind(1, coditm).run();
    return json::object();
}

json cmdCancelarVenda(CommandContext &ctx, const Params &p)
{
    VendaRow v = loadOpenVenda(ctx.db, p.integer("codvnd"));
    // Only the state and the end time change; the sale and its lines stay in the database. No cash
    // movement has to be reversed because one is written only at finalisation.
    ctx.db.prepare("UPDATE venda SET stavnd = ?, dthrfin = ? WHERE cod = ?")
        .bind(1, kVendaCancelada)
        .bind(2, localTimestamp())
        .bind(3, v.cod)
        .run();
    return json::object();
}

json cmdAtualizarObsVenda(CommandContext &ctx, const Params &p)
{
    VendaRow v = loadOpenVenda(ctx.db, p.integer("codvnd"));
    // The new text replaces the old one, so an absent or blank obs clears the note.
    std::string obs = limitedText(p, "obs", "", "Observação");
    ctx.db.prepare("UPDATE venda SET obs = ? WHERE cod = ?").bind(1, obs).bind(2, v.cod).run();
    return json::object();
}

json cmdListarVendasAbertas(CommandContext &ctx, const Params &p)
{
    int64_t codcx = p.integer("codcx");
    int64_t codctrlcx = p.integerOr("codctrlcx", 0);
    // Counting and summing in subqueries keeps one row per sale and lists a sale with no lines as
    // zero. The LEFT JOIN keeps sales without a customer. A codctrlcx of 0 includes the open sales
    // of all the register's periods.
    auto st = ctx.db.prepare(
        "SELECT v.cod, v.codcli, COALESCE(c.nome, ''), v.obs, v.dthrlnc, "
        "(SELECT COUNT(*) FROM venda_item i WHERE i.codvnd = v.cod), "
        "(SELECT COALESCE(SUM(i.vlrtot), 0) FROM venda_item i WHERE i.codvnd = v.cod) "
        "FROM venda v LEFT JOIN cliente c ON c.cod = v.codcli "
        "WHERE v.codcx = ? AND v.stavnd = ? AND (? = 0 OR v.codctrlcx = ?) ORDER BY v.cod");
    st.bind(1, codcx).bind(2, kVendaAberta).bind(3, codctrlcx).bind(4, codctrlcx);
    json fichas = json::array();
    while (st.step()) {
        std::string dthr = st.getText(4);
        // In a stored moment the time starts at character 11, and five characters from there are
        // HH:MM. Anything shorter than 16 characters gives an empty text instead of making substr
        // throw.
        fichas.push_back({{"cod", st.getInt(0)}, {"codcli", st.getInt(1)}, {"nomecli", st.getText(2)},
                          {"obs", st.getText(3)}, {"hrslnc", dthr.size() >= 16 ? dthr.substr(11, 5) : ""},
                          {"qtdeitens", st.getInt(5)}, {"vlrtotliq", reais(st.getInt(6))}});
    }
    return {{"fichas", fichas}};
}

// ---- finalisation ----------------------------------------------------------------------------

enum class FormClass { Other, Cash, Boleto, Carteira };

// Takes its argument by value in order to upper-case it in place. Abbreviations not listed become
// Other: such a form has no customer lock, needs no due date and adds nothing to the drawer.
// Changing an abbreviation in forma_pgto can therefore change how its payments are handled.
FormClass classOf(std::string abv)
{
    for (char &c : abv)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (abv == "DIN" || abv == "DINHEIRO")
        return FormClass::Cash;
    if (abv == "BOL" || abv == "BOLETO")
        return FormClass::Boleto;
    if (abv == "CART" || abv == "CARTEIRA" || abv == "CAR")
        return FormClass::Carteira;
    return FormClass::Other;
}

// Accepts only YYYY-MM-DD with zero padding. That fixed form is what lets cmdFinalizarVenda
// compare dates as plain text.
bool isValidDate(const std::string &s)
{
    if (s.size() != 10 || s[4] != '-' || s[7] != '-')
        return false;
    // Every position except the two hyphens must be a digit, so the std::stoi calls below cannot
    // throw.
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (s[i] < '0' || s[i] > '9')
            return false;
    int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(5, 2)), d = std::stoi(s.substr(8, 2));
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Must come before the table lookup, since m - 1 is used as the index.
    if (m < 1 || m > 12 || d < 1)
        return false;
    // Century years are leap only when divisible by 400: 2000 has a 29 February, 1900 does not.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + ((m == 2 && leap) ? 1 : 0);
}

// One checked entry of the list. The entries are collected first and stored only after the whole
// sale has passed, with valorMilli rounded to centavos at that point.
struct Payment {
    int64_t idforma = 0;
    int64_t valorMilli = 0; // thousandths of a real, as typed
    std::optional<int64_t> idprazo;
    std::optional<std::string> dtavnc;
    FormClass cls = FormClass::Other;
    std::string nome;
};

json cmdFinalizarVenda(CommandContext &ctx, const Params &p)
{
    // Every refusal in this command comes before its first write. The lock on the sale also keeps
    // its lines still, because the commands that change them take the same lock.
    VendaRow v = loadOpenVenda(ctx.db, p.integer("codvnd"));
    int64_t codcx = p.integerOr("codcx", 0);
    int64_t codctrlcx = p.integerOr("codctrlcx", 0);
    int64_t codlcstq = p.integerOr("codlcstq", 0);
    int64_t codentsdavenda = p.integerOr("codentsdavenda", 0);
    // Register and period are optional here, 0 meaning not given, but one that is given must be
    // the sale's own.
    if ((codcx != 0 && codcx != v.codcx) || (codctrlcx != 0 && codctrlcx != v.codctrlcx))
        throw Refusal("Venda " + std::to_string(v.cod) + " não pertence a este caixa");
    // The period is the one the sale was opened in. The shared lock keeps it open until the cash
    // movement is written, and lets other sales of the period be finalised meanwhile.
    Period period = loadPeriod(ctx.db, v.codctrlcx, ctx.db.forShare());
    if (!period.open)
        throw Refusal("Caixa fechado: o período de caixa desta venda já foi encerrado");
    // Read after the sale is locked, so no line can be added between this total and the change of
    // state.
    Totals totals = vendaTotals(ctx.db, v.cod);
    if (totals.itens == 0)
        throw Refusal("Venda sem itens não pode ser finalizada");

    const json *list = p.find("pagamentos");
    if (!list)
        throw Refusal("Informe ao menos um pagamento");
    if (!list->is_array())
        throw Refusal("Parâmetro inválido: pagamentos");
    if (list->empty())
        throw Refusal("Informe ao menos um pagamento");
    // With the ceiling on each payment this bounds the sum at 50 x 10^11 thousandths, far inside
    // int64_t.
    if (list->size() > 50)
        throw Refusal("Pagamentos demais para uma venda");

    // The sale's customer decides which forms are locked; without one, the default customer's locks apply.
    int64_t codcliLocks = v.codcli;
    if (codcliLocks == 0) {
        auto par = ctx.db.prepare("SELECT idclientepadrao FROM parametros WHERE id = 1");
        if (par.step())
            codcliLocks = par.getInt(0);
    }
    Locks locks = customerLocks(ctx.db, codcliLocks);
    // Read once, so every due date in the list is measured against the same day even if midnight
    // passes meanwhile.
    const std::string today = localDate();

    std::vector<Payment> payments;
    int64_t paidMilli = 0, cashMilli = 0;
    for (const json &entry : *list) {
        if (!entry.is_object())
            throw Refusal("Parâmetro inválido: pagamentos");
        Params ep(entry);
        Payment pay;
        pay.idforma = ep.integer("idforma");
        // Thousandths are kept so that rounding happens after adding. Three payments of 33,333 add
        // up to 99999, which covers a total of R$ 100,00 (100000) within the tolerance below;
        // rounded first they would come to 9999 centavos.
        pay.valorMilli = ep.scaled("valor", 1000);
        if (pay.valorMilli <= 0)
            throw Refusal("Valor de pagamento inválido: deve ser maior que zero");
        // The limit is in centavos, so it is multiplied by ten to compare with thousandths.
        if (pay.valorMilli > kMaxValorCentavos * 10)
            throw Refusal("Valor de pagamento acima do permitido");
        auto forma = ctx.db.prepare("SELECT nome, abv FROM forma_pgto WHERE id = ?");
        if (!forma.bind(1, pay.idforma).step())
            throw Refusal("Forma de pagamento " + std::to_string(pay.idforma) + " não encontrada");
        pay.nome = forma.getText(0);
        pay.cls = classOf(forma.getText(1));
        // The term is optional; when given it must exist, and when absent it stays empty.
        if (ep.has("idprazo")) {
            pay.idprazo = ep.integer("idprazo");
            auto prazo = ctx.db.prepare("SELECT 1 FROM prazo_pgto WHERE cod = ?");
            if (!prazo.bind(1, *pay.idprazo).step())
                throw Refusal("Prazo de pagamento " + std::to_string(*pay.idprazo) + " não encontrado");
        }
        if (ep.has("dtavnc"))
            pay.dtavnc = ep.text("dtavnc");
        // The lock applies to the class of the form, so several forms with abbreviations of the
        // same class are blocked together.
        if (pay.cls == FormClass::Carteira && locks.carteira)
            throw Refusal("Forma de pagamento " + pay.nome + " não autorizada para este cliente");
        if (pay.cls == FormClass::Boleto && locks.boleto)
            throw Refusal("Forma de pagamento " + pay.nome + " não autorizada para este cliente");
        // A boleto must have a valid due date of today or later. For the other forms a date is
        // optional and only its validity is checked, so a past one is accepted.
        if (pay.cls == FormClass::Boleto) {
            if (!pay.dtavnc || pay.dtavnc->empty())
                throw Refusal("Informe a data de vencimento do boleto");
            if (!isValidDate(*pay.dtavnc))
                throw Refusal("Data de vencimento inválida: " + *pay.dtavnc);
            // Both texts are YYYY-MM-DD, so alphabetical order is date order. This holds only
            // because isValidDate has passed; today itself is accepted.
            if (*pay.dtavnc < today)
                throw Refusal("Data de vencimento não pode ser anterior a hoje.");
        } else if (pay.dtavnc && !pay.dtavnc->empty() && !isValidDate(*pay.dtavnc)) {
            throw Refusal("Data de vencimento inválida: " + *pay.dtavnc);
        }
        paidMilli += pay.valorMilli;
        // Cash is also summed apart because only it enters the drawer, while the change is worked
        // out from all payments together.
        if (pay.cls == FormClass::Cash)
            cashMilli += pay.valorMilli;
        payments.push_back(std::move(pay));
    }

    // Centavos to thousandths, the unit of the payments.
    const int64_t totalMilli = totals.liquido * 10;
    // Less than one centavo still owed counts as paid.
    if (paidMilli < totalMilli - 9)
        throw Refusal("Pagamentos de " + money(divRound(paidMilli, 10)) + " não cobrem o total da venda de " +
                      money(totals.liquido));
    // For a total of R$ 47,50 paid with R$ 50,00 in cash: 50000 - 47500 = 2500, so the change is
    // 250 centavos and the drawer gains 4750. The max keeps a shortfall within the tolerance from
    // becoming negative change.
    const int64_t changeMilli = std::max<int64_t>(0, paidMilli - totalMilli);
    const int64_t troco = divRound(changeMilli, 10);
    // What the drawer gains: cash received net of the change handed back.
    const int64_t netCash = divRound(cashMilli - changeMilli, 10);

    auto ins = ctx.db.prepare("INSERT INTO venda_pgto(codvnd, idforma, valor, idprazo, dtavnc) VALUES (?, ?, ?, ?, ?)");
    for (const Payment &pay : payments) {
        // The same statement serves each payment and must be reset before new values are bound.
        ins.reset();
        ins.bind(1, v.cod).bind(2, pay.idforma).bind(3, divRound(pay.valorMilli, 10)).bind(4, pay.idprazo);
        // An empty due date is stored as NULL, the same as an absent one, and cmdObterVenda then
        // leaves the key out.
        if (pay.dtavnc && !pay.dtavnc->empty())
            ins.bind(5, *pay.dtavnc);
        else
            ins.bindNull(5);
        ins.run();
    }
    // From this state on loadOpenVenda refuses any change to the sale. The change handed back is
    // stored on the sale because the payments hold the amounts tendered.
    ctx.db.prepare("UPDATE venda SET stavnd = ?, dthrfin = ?, codlcstq = ?, codentsdavenda = ?, vlrtroco = ? "
                   "WHERE cod = ?")
        .bind(1, kVendaFinalizada)
        .bind(2, localTimestamp())
        .bind(3, codlcstq)
        .bind(4, codentsdavenda)
        .bind(5, troco)
        .bind(6, v.cod)
        .run();
    // A sale with no cash and no change leaves the drawer alone and writes no movement. Cash that
    // is handed back in full, as when a card already covers the total, still records a movement of
    // zero.
    if (netCash != 0 || cashMilli > 0) {
        // Change paid out beyond the cash received (a card paid above the total) leaves the drawer.
        const char *tipo = netCash >= 0 ? "venda" : "outro";
        // With R$ 100,00 on a card for a sale of R$ 80,00, netCash is -2000 and the entry is the
        // change paid out.
        std::string hist = netCash >= 0 ? "Venda " + std::to_string(v.cod) : "Troco da venda " + std::to_string(v.cod);
        // Setting codvnd is what makes balanceOf count the movement among the sales, whichever
        // tipo it has; a negative one lowers that sum.
        ctx.db.prepare("INSERT INTO movcx(codctrlcx, tipo, hist, dthr, valor, codvnd, codusu) VALUES (?, ?, ?, ?, ?, ?, ?)")
            .bind(1, v.codctrlcx)
            .bind(2, tipo)
            .bind(3, hist)
            .bind(4, localTimestamp())
            .bind(5, netCash)
            .bind(6, v.cod)
            .bind(7, ctx.session.codusu)
            .run();
    }
    return {{"codvnd", v.cod}, {"vlrtotliq", reais(totals.liquido)}, {"vlrpago", reais(divRound(paidMilli, 10))},
            {"vlrtroco", reais(troco)}};
}

// ---- cash ------------------------------------------------------------------------------------

struct Balance {
    // All in centavos. sangrias is a positive sum of withdrawals and is subtracted only when saldo
    // is formed.
    int64_t vendas = 0, entradas = 0, sangrias = 0, saldo = 0;
};

// The balance is computed from the movements each time and not stored, so a command that decides
// on it must hold an exclusive lock on the period.
Balance balanceOf(Db &db, const Period &period)
{
    // Sales are recognised by codvnd, entries and withdrawals by tipo. The groups do not overlap
    // because recordMovement writes a NULL codvnd. A CASE without ELSE gives NULL, which SUM
    // ignores.
    auto st = db.prepare("SELECT COALESCE(SUM(CASE WHEN codvnd IS NOT NULL THEN valor END), 0), "
                         "COALESCE(SUM(CASE WHEN tipo = 'entrada' THEN valor END), 0), "
                         "COALESCE(SUM(CASE WHEN tipo = 'sangria' THEN valor END), 0) "
                         "FROM movcx WHERE codctrlcx = ?");
    st.bind(1, period.cod).step();
    Balance b{st.getInt(0), st.getInt(1), st.getInt(2), 0};
    // Opening 10000, sales 4750, entries 2000 and withdrawals 3000 leave 13750, or R$ 137,50.
    b.saldo = period.vlrabrt + b.vendas + b.entradas - b.sangrias;
    return b;
}

// Returns centavos greater than zero for entries and withdrawals alike; the direction of the money
// is carried by tipo, not by the sign.
int64_t requireValor(const Params &p)
{
    int64_t valor = p.scaled("valor", 100);
    if (valor <= 0)
        throw Refusal("Informe um valor válido");
    if (valor > kMaxValorCentavos)
        throw Refusal("Valor acima do permitido");
    return valor;
}

// For movements that belong to no sale. It does not check the period itself: the caller must pass
// one obtained from loadOpenPeriod and still locked.
void recordMovement(CommandContext &ctx, const Period &period, const char *tipo, const std::string &hist,
                    int64_t valor)
{
    ctx.db.prepare("INSERT INTO movcx(codctrlcx, tipo, hist, dthr, valor, codvnd, codusu) VALUES (?, ?, ?, ?, ?, NULL, ?)")
        .bind(1, period.cod)
        .bind(2, tipo)
        .bind(3, hist)
        .bind(4, localTimestamp())
        .bind(5, valor)
        .bind(6, ctx.session.codusu)
        .run();
}

json cmdSangria(CommandContext &ctx, const Params &p)
{
    // Amount and text are checked before the period is locked, so a mistyped request does not make
    // other terminals wait.
    int64_t valor = requireValor(p);
    std::string hist = limitedText(p, "hist", "", "Histórico");
    if (hist.empty())
        hist = "Sangria de Caixa";
    // Exclusive: two withdrawals must not both be checked against the same balance.
    Period period = loadOpenPeriod(ctx.db, p.integer("codctrlcx"), ctx.db.forUpdate());
    std::string senha = p.textOr("senha", "");
    if (!senha.empty()) {
        // A confirming password must be the logged-in operator's own.
        auto user = ctx.db.prepare("SELECT senha_hash FROM usuario WHERE cod = ?");
        // crypto_pwhash_str_verify returns 0 on a match. A user row that is not found is refused
        // with the same message as a wrong password.
        if (!user.bind(1, ctx.session.codusu).step() ||
            crypto_pwhash_str_verify(user.getText(0).c_str(), senha.data(), senha.size()) != 0)
            throw Refusal("Senha inválida");
    }
    // Must follow the exclusive lock. With R$ 100,00 in the drawer and two withdrawals of R$
    // 80,00, the second waits, then sees R$ 20,00 and is refused. Taking out exactly the balance
    // is allowed.
    Balance b = balanceOf(ctx.db, period);
    if (valor > b.saldo)
        throw Refusal("Saldo insuficiente no caixa: disponível " + money(b.saldo));
    recordMovement(ctx, period, "sangria", hist, valor);
    return json::object();
}

json cmdEntradaCaixa(CommandContext &ctx, const Params &p)
{
    int64_t valor = requireValor(p);
    std::string hist = limitedText(p, "hist", "", "Histórico");
    if (hist.empty())
        hist = "Entrada de Caixa";
    // A shared lock is enough: an entry only adds money and checks no balance, so it just needs
    // the period to stay open.
    Period period = loadOpenPeriod(ctx.db, p.integer("codctrlcx"), ctx.db.forShare());
    recordMovement(ctx, period, "entrada", hist, valor);
    return json::object();
}

// Text too short to hold a time, an empty one included, is returned unchanged, which also keeps
// substr within range.
std::string brDateTime(const std::string &iso)
{
    // "YYYY-MM-DD HH:MM:SS" -> "DD/MM/YYYY HH:MM"
    if (iso.size() < 16)
        return iso;
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4) + " " + iso.substr(11, 5);
}

json cmdSaldoCaixa(CommandContext &ctx, const Params &p)
{
    // Loaded without the open check, so the statement of a closed period can be read too; aberto
    // tells the two apart.
    Period period = loadPeriod(ctx.db, p.integer("codctrlcx"));
    Balance b = balanceOf(ctx.db, period);
    json movimentos = json::array();
    // Only the latest 50 movements are listed, newest first, while the balance covers all of them,
    // so the list need not add up to it.
    auto st = ctx.db.prepare("SELECT cod, tipo, hist, dthr, valor FROM movcx WHERE codctrlcx = ? "
                             "ORDER BY cod DESC LIMIT 50");
    st.bind(1, period.cod);
    while (st.step()) {
        std::string dthr = st.getText(3);
        // The sign is dropped for display, so change paid out beyond the cash received appears as
        // a positive amount and tipo has to tell it from a sale. A moment too short for a time is
        // shown as stored.
        movimentos.push_back({{"cod", st.getInt(0)}, {"tipo", st.getText(1)}, {"hist", st.getText(2)},
                              {"hora", dthr.size() >= 16 ? dthr.substr(11, 5) : dthr},
                              {"valor", reais(std::llabs(st.getInt(4)))}});
    }
    return {{"codctrlcx", period.cod}, {"codcx", period.codcx}, {"aberto", period.open},
            {"dtabrt", brDateTime(period.dtabrt)}, {"saldo", reais(b.saldo)}, {"vlrabrt", reais(period.vlrabrt)},
            {"vlrvendas", reais(b.vendas)}, {"vlrentradas", reais(b.entradas)}, {"vlrsangrias", reais(b.sangrias)},
            {"movimentos", movimentos}};
}

} // namespace

// Built on the first call and shared afterwards; C++ guarantees that this initialisation runs once
// even with concurrent callers. std::less<> allows a lookup by any type comparable with
// std::string, without building one.
const std::map<std::string, CommandEntry, std::less<>> &commandTable()
{
    // Names for the flag in each entry. The commands marked read run only SELECTs and take no row
    // locks, while those marked write lock a sale or a period before changing anything. A new
    // command that changes data must be marked write.
    constexpr bool read = true, write = false;
    static const std::map<std::string, CommandEntry, std::less<>> table = {
        {"caixa.listar", {cmdListarCaixas, read}},
        {"pdv.listarGrupos", {cmdListarGrupos, read}},
        {"pdv.produtosPorGrupo", {cmdProdutosPorGrupo, read}},
        {"pdv.buscarProdutos", {cmdBuscarProdutos, read}},
        {"produto.listarprecos", {cmdListarPrecos, read}},
        {"pdv.listarFormasPgto", {cmdListarFormasPgto, read}},
        {"pdv.listarPrazosPgto", {cmdListarPrazosPgto, read}},
        {"pdv.carregarParametros", {cmdCarregarParametros, read}},
        {"pdv.buscarCliente", {cmdBuscarCliente, read}},
        {"pdv.buscarFuncionarios", {cmdBuscarFuncionarios, read}},
        {"pdv.obterVenda", {cmdObterVenda, read}},
        {"pdv.listarVendasAbertas", {cmdListarVendasAbertas, read}},
        {"pdv.saldoCaixa", {cmdSaldoCaixa, read}},
        {"pdv.abrirVenda", {cmdAbrirVenda, write}},
        {"pdv.adicionarItem", {cmdAdicionarItem, write}},
        {"pdv.alterarItemQtde", {cmdAlterarItemQtde, write}},
        {"pdv.removerItem", {cmdRemoverItem, write}},
        {"pdv.cancelarVenda", {cmdCancelarVenda, write}},
        {"pdv.finalizarVenda", {cmdFinalizarVenda, write}},
        {"pdv.atualizarObsVenda", {cmdAtualizarObsVenda, write}},
        {"pdv.sangria", {cmdSangria, write}},
        {"pdv.entradaCaixa", {cmdEntradaCaixa, write}},
    };
    return table;
}

} // namespace movira
