// Schema of a company database. Money in whole centavos, quantities in thousandths, never floats.
#include "server/Schema.h"

#include "server/Search.h"

namespace movira {

// Sets up the database of one company: a single batch of SQL makes the tables and their plain
// indexes, then the search indexes are laid over them on the same handle. Tables stand in the
// order their references need, the referenced one first, such as caixa before ctrlcx and venda
// before venda_item. IF NOT EXISTS on each statement lets the whole function run again over a
// finished database. It also means that a column added here reaches new databases only, because a
// table that already exists is left as it is.
void createSchema(Db &db)
{
    // A sale line of 1.5 units at 10.00 holds qtde 1500 and vlrunit 1000. Columns without
    // REFERENCES, such as codcli in venda or codgrupo in regra_desconto, are not checked by the
    // database, so the code that writes them must keep them valid. The CHECK on parametros holds
    // it to one row. AUTOINCREMENT keeps SQLite from giving the number of a deleted sale to a new
    // one.
    db.exec(R"SQL(
CREATE TABLE IF NOT EXISTS meta (chave TEXT PRIMARY KEY, valor TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS empresa (cod INTEGER PRIMARY KEY, nome TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS usuario (
  cod INTEGER PRIMARY KEY, login TEXT NOT NULL UNIQUE COLLATE NOCASE, nome TEXT NOT NULL,
  senha_hash TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS caixa (cod INTEGER PRIMARY KEY, nome TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS ctrlcx (
  cod INTEGER PRIMARY KEY AUTOINCREMENT, codcx INTEGER NOT NULL REFERENCES caixa(cod),
  dtabrt TEXT NOT NULL, dtafch TEXT, vlrabrt INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS ctrlcx_caixa ON ctrlcx(codcx, dtafch);
CREATE TABLE IF NOT EXISTS grupo (cod INTEGER PRIMARY KEY, nome TEXT NOT NULL, img TEXT);
CREATE TABLE IF NOT EXISTS produto (
  cod INTEGER PRIMARY KEY, codgrupo INTEGER NOT NULL REFERENCES grupo(cod), nome TEXT NOT NULL,
  nome_busca TEXT NOT NULL, vlrvnd INTEGER NOT NULL, codund TEXT NOT NULL, codbrras TEXT, img TEXT,
  ativo INTEGER NOT NULL DEFAULT 1);
CREATE INDEX IF NOT EXISTS produto_grupo ON produto(codgrupo);
CREATE INDEX IF NOT EXISTS produto_barras ON produto(codbrras);
CREATE TABLE IF NOT EXISTS tabela_preco (cod INTEGER PRIMARY KEY, nome TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS preco (
  cod INTEGER PRIMARY KEY, codprd INTEGER NOT NULL REFERENCES produto(cod),
  codtbprc INTEGER NOT NULL REFERENCES tabela_preco(cod), vlrprc INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS preco_produto ON preco(codprd);
CREATE TABLE IF NOT EXISTS regra_desconto (
  cod INTEGER PRIMARY KEY, codgrupo INTEGER NOT NULL, qtdemin INTEGER NOT NULL,
  percentual_bp INTEGER NOT NULL, descricao TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS forma_pgto (
  id INTEGER PRIMARY KEY, nome TEXT NOT NULL, abv TEXT NOT NULL, tipolnc INTEGER NOT NULL,
  cor TEXT NOT NULL, ordem INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS prazo_pgto (cod INTEGER PRIMARY KEY, nome TEXT NOT NULL, dias TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS cliente (
  cod INTEGER PRIMARY KEY, nome TEXT NOT NULL, nome_busca TEXT NOT NULL, doc TEXT NOT NULL,
  doc_digitos TEXT NOT NULL, fone TEXT NOT NULL, fone_digitos TEXT NOT NULL,
  trvcarteira INTEGER NOT NULL DEFAULT 0, trvboleto INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS funcionario (
  cod INTEGER PRIMARY KEY, nome TEXT NOT NULL, nome_busca TEXT NOT NULL, cpf TEXT NOT NULL,
  cpf_digitos TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS parametros (
  id INTEGER PRIMARY KEY CHECK (id = 1), idclientepadrao INTEGER NOT NULL, idlcstq INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS venda (
  cod INTEGER PRIMARY KEY AUTOINCREMENT, codcx INTEGER NOT NULL, codctrlcx INTEGER NOT NULL,
  codcli INTEGER NOT NULL, codfun INTEGER NOT NULL, codusu INTEGER NOT NULL, stavnd INTEGER NOT NULL,
  obs TEXT NOT NULL DEFAULT '', dthrlnc TEXT NOT NULL, dthrfin TEXT, codlcstq INTEGER NOT NULL DEFAULT 0,
  codentsdavenda INTEGER NOT NULL DEFAULT 0, vlrtroco INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS venda_caixa ON venda(codcx, stavnd);
CREATE TABLE IF NOT EXISTS venda_item (
  cod INTEGER PRIMARY KEY AUTOINCREMENT, codvnd INTEGER NOT NULL REFERENCES venda(cod),
  codprod INTEGER NOT NULL REFERENCES produto(cod), qtde INTEGER NOT NULL, vlrunit INTEGER NOT NULL,
  vlrdsc INTEGER NOT NULL, vlrtot INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS venda_item_venda ON venda_item(codvnd);
CREATE TABLE IF NOT EXISTS venda_pgto (
  cod INTEGER PRIMARY KEY AUTOINCREMENT, codvnd INTEGER NOT NULL REFERENCES venda(cod),
  idforma INTEGER NOT NULL, valor INTEGER NOT NULL, idprazo INTEGER, dtavnc TEXT);
CREATE TABLE IF NOT EXISTS movcx (
  cod INTEGER PRIMARY KEY AUTOINCREMENT, codctrlcx INTEGER NOT NULL REFERENCES ctrlcx(cod),
  tipo TEXT NOT NULL, hist TEXT NOT NULL, dthr TEXT NOT NULL, valor INTEGER NOT NULL, codvnd INTEGER,
  codusu INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS movcx_ctrl ON movcx(codctrlcx);
)SQL");
    // Comes last because it builds on produto and cliente and writes its version into meta. On
    // SQLite the triggers only pick up rows written from now on, and the version then tells
    // updateSearchIndexes that nothing is left to do.
    createSearchIndexes(db);
}

} // namespace movira
