// Every command the terminal sends to the back office, and whether running it twice could change the
// back office's data twice.
#pragma once

#include <QString>

#include <array>
#include <string_view>

namespace tarvio::client {

struct CatalogueCommand {
    std::string_view name; // module, point, action: "pdv.obterVenda"
    // True for a command that changes the back office's data (opens, alters or ends a sale, moves cash).
    // When the connection breaks after such a request went out, nobody knows whether the server executed
    // it, so it is never sent again by itself: a second add or withdrawal would be real. The others only
    // read (a second login only opens a second session) and are safe to send again.
    bool changesData;
};

inline constexpr std::array<CatalogueCommand, 24> kCommandCatalogue{{
    {"auth.login", false},
    {"caixa.listar", false},
    {"pdv.ping", false},
    {"pdv.listarGrupos", false},
    {"pdv.produtosPorGrupo", false},
    {"pdv.buscarProdutos", false},
    {"pdv.listarFormasPgto", false},
    {"pdv.listarPrazosPgto", false},
    {"pdv.carregarParametros", false},
    {"pdv.buscarCliente", false},
    {"pdv.buscarFuncionarios", false},
    {"pdv.obterVenda", false},
    {"pdv.listarVendasAbertas", false},
    {"pdv.saldoCaixa", false},
    {"produto.listarprecos", false},
    {"pdv.abrirVenda", true},
    {"pdv.adicionarItem", true},
    {"pdv.alterarItemQtde", true},
    {"pdv.removerItem", true},
    {"pdv.cancelarVenda", true},
    {"pdv.finalizarVenda", true},
    {"pdv.atualizarObsVenda", true},
    {"pdv.sangria", true},
    {"pdv.entradaCaixa", true},
}};

// Whether `command` may change the back office's data. A name outside the catalogue counts as changing
// it: what is not known to be safe to repeat is not repeated.
inline bool changesServerData(const QString& command)
{
    const QByteArray name = command.toUtf8();
    for (const CatalogueCommand& entry : kCommandCatalogue)
        if (std::string_view(name.constData(), std::size_t(name.size())) == entry.name)
            return entry.changesData;
    return true;
}

} // namespace tarvio::client
