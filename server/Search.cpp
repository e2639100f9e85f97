// Trigram indexes of the folded names. The trigram tokenizer of the SQLite we build on (Debian 12's
// 3.40) folds case but not accents (its remove_diacritics option came in 3.45), so the indexes hold
// the names already folded by foldForSearch, the same fold the search applies to what was typed.
#include "server/Search.h"

#include "server/Text.h"

#include <vector>

namespace movira {

namespace {

// Products keep their own copy of the key (and of `ativo`) in the index: sorting the hits of a common
// text then reads small index rows, not the product rows with their pictures.
constexpr const char *kIndexes = R"SQL(
CREATE INDEX IF NOT EXISTS produto_nome ON produto(nome_busca, ativo);
CREATE VIRTUAL TABLE IF NOT EXISTS produto_busca USING fts5(nome_busca, ativo UNINDEXED, tokenize='trigram');
CREATE TRIGGER IF NOT EXISTS produto_busca_ins AFTER INSERT ON produto BEGIN
  INSERT INTO produto_busca(rowid, nome_busca, ativo) VALUES (new.cod, new.nome_busca, new.ativo);
END;
CREATE TRIGGER IF NOT EXISTS produto_busca_del AFTER DELETE ON produto BEGIN
  DELETE FROM produto_busca WHERE rowid = old.cod;
END;
CREATE TRIGGER IF NOT EXISTS produto_busca_upd AFTER UPDATE OF cod, nome_busca, ativo ON produto BEGIN
  DELETE FROM produto_busca WHERE rowid = old.cod;
  INSERT INTO produto_busca(rowid, nome_busca, ativo) VALUES (new.cod, new.nome_busca, new.ativo);
END;
CREATE VIRTUAL TABLE IF NOT EXISTS cliente_busca USING fts5(
  nome_busca, doc_digitos, fone_digitos, content='cliente', content_rowid='cod', tokenize='trigram');
CREATE TRIGGER IF NOT EXISTS cliente_busca_ins AFTER INSERT ON cliente BEGIN
  INSERT INTO cliente_busca(rowid, nome_busca, doc_digitos, fone_digitos)
  VALUES (new.cod, new.nome_busca, new.doc_digitos, new.fone_digitos);
END;
CREATE TRIGGER IF NOT EXISTS cliente_busca_del AFTER DELETE ON cliente BEGIN
  INSERT INTO cliente_busca(cliente_busca, rowid, nome_busca, doc_digitos, fone_digitos)
  VALUES ('delete', old.cod, old.nome_busca, old.doc_digitos, old.fone_digitos);
END;
CREATE TRIGGER IF NOT EXISTS cliente_busca_upd AFTER UPDATE OF cod, nome_busca, doc_digitos, fone_digitos
ON cliente BEGIN
  INSERT INTO cliente_busca(cliente_busca, rowid, nome_busca, doc_digitos, fone_digitos)
  VALUES ('delete', old.cod, old.nome_busca, old.doc_digitos, old.fone_digitos);
  INSERT INTO cliente_busca(rowid, nome_busca, doc_digitos, fone_digitos)
  VALUES (new.cod, new.nome_busca, new.doc_digitos, new.fone_digitos);
END;
)SQL";

// Whatever an older server left (other columns, other triggers) goes before the indexes are made anew.
constexpr const char *kDropIndexes = R"SQL(
DROP TRIGGER IF EXISTS produto_busca_ins; DROP TRIGGER IF EXISTS produto_busca_del;
DROP TRIGGER IF EXISTS produto_busca_upd; DROP TRIGGER IF EXISTS cliente_busca_ins;
DROP TRIGGER IF EXISTS cliente_busca_del; DROP TRIGGER IF EXISTS cliente_busca_upd;
DROP TABLE IF EXISTS produto_busca; DROP TABLE IF EXISTS cliente_busca;
)SQL";

// PostgreSQL: trigram indexes (pg_trgm) over the same folded keys answer `LIKE '%text%'`, the same
// substring match the FTS5 trigram index answers. The fold stays ours (not `unaccent`): the key is then
// byte for byte the SQLite one, and so are the results. Without the extension the same queries still
// answer, by scanning.
constexpr const char *kPostgresIndexes = R"SQL(
CREATE INDEX IF NOT EXISTS produto_nome ON produto(nome_busca, ativo);
CREATE INDEX IF NOT EXISTS cliente_nome ON cliente(nome_busca);
)SQL";
constexpr const char *kPostgresTrigramIndexes = R"SQL(
CREATE INDEX IF NOT EXISTS produto_busca ON produto USING gin (nome_busca gin_trgm_ops);
CREATE INDEX IF NOT EXISTS cliente_busca ON cliente USING gin (nome_busca gin_trgm_ops, doc_digitos gin_trgm_ops,
  fone_digitos gin_trgm_ops);
)SQL";

void createPostgresIndexes(Db &db)
{
    db.exec(kPostgresIndexes);
    // The extension lives in its own schema, found through the operator class's qualified name.
    auto has = db.prepare("SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace "
                          "WHERE e.extname = 'pg_trgm'");
    std::string schema;
    if (has.step()) {
        schema = has.getText(0);
    } else {
        db.exec("SAVEPOINT trgm");
        try {
            db.exec("CREATE EXTENSION IF NOT EXISTS pg_trgm SCHEMA public");
            db.exec("RELEASE trgm");
            schema = "public";
        } catch (const DbError &) {
            // No right to create it: the searches scan instead.
            db.exec("ROLLBACK TO trgm");
            db.exec("RELEASE trgm");
            return;
        }
    }
    const std::string_view ops = "gin_trgm_ops";
    const std::string_view text = kPostgresTrigramIndexes;
    std::string sql;
    for (size_t from = 0;;) {
        size_t at = text.find(ops, from);
        sql += text.substr(from, at - from);
        if (at == std::string_view::npos)
            break;
        sql += quoteIdent(schema) + "." + std::string(ops);
        from = at + ops.size();
    }
    db.exec(sql.c_str());
}

void setVersion(Db &db)
{
    db.prepare("INSERT INTO meta(chave, valor) VALUES ('busca', ?) "
               "ON CONFLICT(chave) DO UPDATE SET valor = excluded.valor")
        .bind(1, std::to_string(kSearchVersion))
        .run();
}

// Folds every name of a table again, writing only those whose key changed.
void refold(Db &db, const char *select, const char *update)
{
    std::vector<std::pair<int64_t, std::string>> changed;
    {
        auto st = db.prepare(select);
        while (st.step()) {
            std::string folded = foldForSearch(st.getText(1));
            if (folded != st.getText(2))
                changed.emplace_back(st.getInt(0), std::move(folded));
        }
    }
    auto up = db.prepare(update);
    for (const auto &[cod, folded] : changed) {
        up.reset();
        up.bind(1, folded).bind(2, cod).run();
    }
}

} // namespace

void createSearchIndexes(Db &db)
{
    if (db.isPostgres()) {
        createPostgresIndexes(db);
        setVersion(db);
        return;
    }
    db.exec(kIndexes);
    setVersion(db);
}

void updateSearchIndexes(Db &db)
{
    {
        auto st = db.prepare("SELECT valor FROM meta WHERE chave = 'busca'");
        if (st.step() && st.getText(0) == std::to_string(kSearchVersion))
            return;
    }
    Transaction tx(db);
    if (db.isPostgres()) {
        // Several servers may open the same database at once: one folds, the others find it done.
        db.exec("LOCK TABLE meta IN SHARE ROW EXCLUSIVE MODE");
        auto again = db.prepare("SELECT valor FROM meta WHERE chave = 'busca'");
        if (again.step() && again.getText(0) == std::to_string(kSearchVersion))
            return;
        refold(db, "SELECT cod, nome, nome_busca FROM produto", "UPDATE produto SET nome_busca = ? WHERE cod = ?");
        refold(db, "SELECT cod, nome, nome_busca FROM cliente", "UPDATE cliente SET nome_busca = ? WHERE cod = ?");
        refold(db, "SELECT cod, nome, nome_busca FROM funcionario",
               "UPDATE funcionario SET nome_busca = ? WHERE cod = ?");
        createPostgresIndexes(db);
        setVersion(db);
        tx.commit();
        return;
    }
    // Old triggers go before the names change, so none of them writes to an index being replaced.
    db.exec(kDropIndexes);
    refold(db, "SELECT cod, nome, nome_busca FROM produto", "UPDATE produto SET nome_busca = ? WHERE cod = ?");
    refold(db, "SELECT cod, nome, nome_busca FROM cliente", "UPDATE cliente SET nome_busca = ? WHERE cod = ?");
    refold(db, "SELECT cod, nome, nome_busca FROM funcionario",
           "UPDATE funcionario SET nome_busca = ? WHERE cod = ?");
    db.exec(kIndexes);
    db.exec("INSERT INTO produto_busca(rowid, nome_busca, ativo) SELECT cod, nome_busca, ativo FROM produto;"
            "INSERT INTO cliente_busca(cliente_busca) VALUES ('rebuild');");
    setVersion(db);
    tx.commit();
}

bool indexable(std::string_view folded)
{
    size_t chars = 0;
    for (char c : folded)
        chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0; // UTF-8 lead bytes
    return chars >= 3;
}

std::string ftsPhrase(std::string_view folded)
{
    std::string out = "\"";
    for (char c : folded) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace movira
