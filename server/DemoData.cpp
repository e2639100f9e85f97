// Demo company "Mercadinho Boa Vista": catalogue, customers, staff, registers. Same content on every run.
#include "server/DemoData.h"

#include "server/Clock.h"
#include "server/Jpeg.h"
#include "server/Params.h"
#include "server/Schema.h"
#include "server/Text.h"

#include <sodium.h>

#include <array>
#include <cstdio>
#include <vector>

namespace movira {

namespace {

// Small deterministic generator, so the demo is the same on every machine.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : m_state(seed) {}
    uint32_t next()
    {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
        m_state = m_state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short cycles, so eight are dropped.
        // Results lie between 0 and 16777215.
        return m_state >> 8;
    }
    // Both ends are included: range(250, 1490) picks among 1241 values. hi must not be below lo,
    // since hi = lo - 1 would divide by zero.
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)); }

private:
    uint32_t m_state;
};

// One product group with its catalogue. The unit is only a default that fillDemoDatabase overrides
// for a few names, and prices are drawn between precoMin and precoMax, both included.
struct GroupDef {
    const char *nome;
    const char *unidade; // default unit of the group
    Rgb cor;
    int precoMin, precoMax; // centavos
    std::vector<const char *> produtos;
};

// The order is part of the data: position plus one becomes the group code, and the discount rules
// refer to groups 1 and 3, Bebidas and Hortifrúti. Moving or inserting a group before those would
// attach the rules to the wrong goods. The list is built once, on the first call.
const std::vector<GroupDef> &groups()
{
    static const std::vector<GroupDef> defs = {
        {"Bebidas", "UN", {37, 99, 235}, 250, 1490,
         {"Água Mineral 500ml", "Água Mineral com Gás 500ml", "Água de Coco 1L", "Refrigerante Cola 2L",
          "Refrigerante Guaraná 2L", "Refrigerante Limão 350ml", "Suco de Laranja Integral 1L",
          "Suco de Uva Integral 1L", "Suco de Maracujá 1L", "Chá Mate Limão 1,5L", "Chá Gelado Pêssego 1L",
          "Energético 250ml", "Isotônico Tangerina 500ml", "Refrigerante Cola 350ml", "Guaraná Zero 350ml",
          "Néctar de Pêssego 1L", "Néctar de Caju 1L", "Água Tônica 350ml", "Café Gelado 280ml",
          "Bebida Láctea Morango 200ml", "Refresco de Acerola", "Suco de Abacaxi com Hortelã 1L",
          "Água Mineral 1,5L", "Limonada Suíça 500ml", "Caldo de Cana 500ml"}},
        {"Mercearia", "UN", {202, 138, 4}, 350, 3290,
         {"Arroz Branco Tipo 1 5kg", "Feijão Carioca 1kg", "Feijão Preto 1kg", "Açúcar Refinado 1kg",
          "Açúcar Cristal 2kg", "Café Torrado e Moído 500g", "Óleo de Soja 900ml", "Azeite Extra Virgem 500ml",
          "Macarrão Espaguete 500g", "Macarrão Parafuso 500g", "Farinha de Trigo 1kg", "Farinha de Mandioca 500g",
          "Fubá Mimoso 1kg", "Sal Refinado 1kg", "Molho de Tomate 340g", "Extrato de Tomate 140g",
          "Milho Verde em Conserva", "Ervilha em Conserva", "Atum Sólido 170g", "Sardinha em Óleo 125g",
          "Aveia em Flocos 200g", "Leite em Pó Integral 400g", "Achocolatado em Pó 400g", "Maionese 500g",
          "Vinagre de Álcool 750ml"}},
        {"Hortifrúti", "KG", {22, 163, 74}, 199, 1299,
         {"Banana Prata", "Banana Nanica", "Maçã Gala", "Maçã Fuji", "Laranja Pêra", "Limão Taiti",
          "Mamão Formosa", "Melão Amarelo", "Melancia", "Abacaxi Pérola", "Manga Palmer", "Uva Itália",
          "Tomate Italiano", "Cebola", "Alho", "Batata Inglesa", "Batata-Doce", "Cenoura", "Beterraba",
          "Abóbora Cabotiá", "Chuchu", "Pimentão Verde", "Pepino Japonês", "Alface Crespa", "Mandioca"}},
        {"Padaria", "UN", {180, 83, 9}, 90, 2490,
         {"Pão Francês", "Pão de Queijo", "Pão de Forma Tradicional", "Pão Integral", "Pão de Leite",
          "Pão Doce com Coco", "Sonho de Creme", "Rosca de Leite Condensado", "Bolo de Fubá", "Bolo de Cenoura",
          "Bolo de Chocolate", "Croissant de Presunto e Queijo", "Baguete", "Broa de Milho", "Biscoito de Polvilho",
          "Torrada Temperada", "Esfiha de Carne", "Coxinha de Frango", "Empada de Palmito", "Pastel de Forno",
          "Pão de Mel", "Cuca de Banana", "Folhado de Frango", "Pão Sírio", "Bisnaguinha"}},
        {"Açougue", "KG", {185, 28, 28}, 1590, 7990,
         {"Alcatra", "Picanha", "Contrafilé", "Patinho Moído", "Acém", "Costela Bovina", "Fraldinha", "Maminha",
          "Cupim", "Músculo", "Coxão Mole", "Coxão Duro", "Peito de Frango", "Coxa e Sobrecoxa", "Asa de Frango",
          "Filé de Frango", "Linguiça Toscana", "Linguiça Calabresa", "Pernil Suíno", "Bisteca Suína",
          "Lombo Suíno", "Costelinha Suína", "Fígado Bovino", "Coração de Frango", "Filé de Tilápia"}},
        {"Frios e Laticínios", "UN", {234, 179, 8}, 299, 5990,
         {"Leite Integral 1L", "Leite Desnatado 1L", "Iogurte Natural 170g", "Iogurte de Morango 1L",
          "Queijo Muçarela Fatiado", "Queijo Prato Fatiado", "Queijo Minas Frescal", "Requeijão Cremoso 200g",
          "Manteiga com Sal 200g", "Margarina 500g", "Presunto Cozido Fatiado", "Peito de Peru Defumado",
          "Mortadela Fatiada", "Salame Italiano", "Creme de Leite 200g", "Leite Condensado 395g",
          "Queijo Parmesão Ralado", "Ricota Fresca", "Coalhada Seca", "Bebida Láctea Chocolate",
          "Queijo Coalho Espeto", "Nata 300g", "Doce de Leite 400g", "Petit Suisse Morango", "Kefir Natural"}},
        {"Limpeza", "UN", {8, 145, 178}, 199, 3490,
         {"Detergente Neutro 500ml", "Sabão em Pó 1kg", "Sabão Líquido 3L", "Amaciante 2L", "Água Sanitária 2L",
          "Desinfetante Lavanda 2L", "Limpador Multiuso 500ml", "Álcool 70% 1L", "Esponja Dupla Face",
          "Palha de Aço", "Saco de Lixo 50L", "Pano de Chão", "Lustra-Móveis 200ml", "Limpa-Vidros 500ml",
          "Sabão em Barra", "Tira-Manchas 450g", "Desengordurante 500ml", "Luva de Borracha", "Vassoura",
          "Rodo de Espuma", "Flanela Amarela", "Inseticida Aerossol", "Pedra Sanitária", "Cloro Gel 1L",
          "Odorizador de Ambiente"}},
        {"Higiene", "UN", {219, 39, 119}, 249, 3990,
         {"Sabonete Erva-Doce", "Sabonete Líquido 250ml", "Xampu Anticaspa 400ml", "Condicionador Hidratação",
          "Creme Dental Menta 90g", "Escova Dental Macia", "Fio Dental 50m", "Enxaguante Bucal 500ml",
          "Desodorante Aerossol", "Desodorante Roll-On", "Papel Higiênico 12 Rolos", "Lenço de Papel",
          "Fralda Infantil M", "Lenço Umedecido", "Absorvente com Abas", "Algodão 100g", "Hastes Flexíveis",
          "Protetor Solar FPS 50", "Hidratante Corporal", "Aparelho de Barbear", "Espuma de Barbear",
          "Talco Antisséptico", "Curativo Adesivo", "Óleo Corporal", "Creme para Pentear"}},
        {"Doces e Sobremesas", "UN", {147, 51, 234}, 99, 2490,
         {"Chocolate ao Leite 90g", "Chocolate Meio Amargo 90g", "Bombom Sortido 250g", "Paçoca Rolha",
          "Pé de Moleque", "Goiabada Cascão", "Cocada Branca", "Brigadeiro Gourmet", "Beijinho de Coco",
          "Bala de Goma", "Pirulito", "Chiclete Hortelã", "Biscoito Recheado Chocolate", "Biscoito Maisena",
          "Biscoito Água e Sal", "Wafer de Morango", "Gelatina de Framboesa", "Pudim de Leite", "Mousse de Maracujá",
          "Sorvete de Creme 2L", "Picolé de Limão", "Doce de Abóbora", "Marshmallow", "Amendoim Japonês",
          "Cereal Matinal Açucarado"}},
        {"Congelados", "UN", {14, 165, 233}, 599, 3990,
         {"Pizza de Calabresa", "Pizza de Muçarela", "Lasanha à Bolonhesa", "Lasanha Quatro Queijos",
          "Hambúrguer Bovino", "Empanado de Frango", "Batata Pré-Frita 1kg", "Pão de Queijo Congelado 1kg",
          "Polpa de Açaí", "Polpa de Cajá", "Polpa de Goiaba", "Sorvete de Flocos 1,5L", "Nuggets de Frango",
          "Peixe Empanado", "Camarão Cinza 400g", "Legumes Congelados", "Ervilha Congelada", "Brócolis Congelado",
          "Escondidinho de Carne", "Strogonoff de Frango", "Feijoada Congelada", "Esfiha Congelada",
          "Torta de Frango", "Coxinha Congelada", "Mandioca Congelada"}},
        {"Bebidas Alcoólicas", "UN", {126, 34, 206}, 399, 8990,
         {"Cerveja Pilsen Lata 350ml", "Cerveja Puro Malte Long Neck", "Cerveja Artesanal IPA",
          "Cerveja Sem Álcool", "Vinho Tinto Seco", "Vinho Branco Suave", "Espumante Brut", "Cachaça Envelhecida",
          "Cachaça Prata", "Vodca 1L", "Gim Seco", "Uísque 8 Anos", "Licor de Jabuticaba", "Conhaque de Alcatrão",
          "Rum Dourado", "Caipirinha Pronta", "Sidra", "Cerveja de Trigo", "Chope de Vinícola",
          "Batida de Coco", "Vermute Tinto", "Cerveja Preta", "Quentão Pronto", "Vinho Rosé",
          "Cerveja Pilsen Garrafa 600ml"}},
        {"Utilidades", "UN", {71, 85, 105}, 199, 4990,
         {"Pilha Alcalina AA", "Pilha Alcalina AAA", "Lâmpada LED 9W", "Fósforo", "Isqueiro", "Vela Branca",
          "Copo Descartável 200ml", "Prato Descartável", "Guardanapo de Papel", "Papel-Alumínio 30cm",
          "Filme de PVC", "Filtro de Café 103", "Carvão Vegetal 3kg", "Fita Adesiva", "Caderno Universitário",
          "Caneta Esferográfica", "Extensão Elétrica", "Pregador de Roupa", "Balde Plástico 10L",
          "Garrafa Térmica 1L", "Pote Plástico com Tampa", "Tábua de Corte", "Abridor de Latas",
          "Ração para Cães 1kg", "Areia Higiênica para Gatos"}},
    };
    return defs;
}

// Returns a small JPEG as base64 text. Only the lowest two bits of `variant` count, so there are
// four disc positions: variant 5 centres it at (4, 3), just like variant 1.
std::string pictureFor(Rgb base, int variant)
{
    auto jpeg = encodeBlockJpeg(8, 8, [&](int bx, int by) {
        // A lighter disc on a diagonal gradient of the group's colour; `variant` shifts the disc.
        int cx = 3 + variant % 2, cy = 3 + (variant / 2) % 2;
        int dx = bx - cx, dy = by - cy;
        // Radius two, compared as squares to stay in integers.
        bool disc = dx * dx + dy * dy <= 4;
        int shade = (bx + by) * 6;
        auto mix = [&](int c) {
            // Disc blocks move three fifths of the way to white: 37 becomes 37 + 218 * 3 / 5 =
            // 167. Other blocks start 30 darker and gain 6 per diagonal step, so 37 gives 7 at
            // block (0, 0).
            int v = disc ? c + (255 - c) * 3 / 5 : c - 30 + shade;
            // Clamped before the cast, which would otherwise wrap: a component of 22 reaches -8 in
            // the first corner and would turn into 248.
            return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        };
        return Rgb{mix(base.r), mix(base.g), mix(base.b)};
    });
    return base64Encode(jpeg);
}

// Builds a formatted CPF whose two check digits add up, from any seed. The same seed gives the
// same number.
std::string cpfFrom(uint32_t seed)
{
    // Starting at 100000000 guarantees exactly nine digits; a smaller number would lose its
    // leading zeros in to_string and shift the cuts below.
    std::string d = std::to_string(100000000u + seed % 900000000u);
    // The second round includes the digit added by the first, so weights run from 10 down to 2,
    // then from 11 down to 2. For 100000000 the first sum is 10, giving 11 - 10 = 1; the second is
    // 11 + 2 = 13, remainder 2, giving 9.
    for (int round = 0; round < 2; ++round) {
        int n = static_cast<int>(d.size()), sum = 0;
        for (int i = 0; i < n; ++i)
            sum += (d[i] - '0') * (n + 1 - i);
        int r = sum % 11;
        // Remainders 0 and 1 map to 0, because 11 - r would be 11 or 10 and not fit one digit.
        d += static_cast<char>('0' + (r < 2 ? 0 : 11 - r));
    }
    return d.substr(0, 3) + "." + d.substr(3, 3) + "." + d.substr(6, 3) + "-" + d.substr(9, 2);
}

} // namespace

// Returns libsodium's self-describing string, which holds the salt and cost settings beside the
// hash. Hashes made with either value of `fast` can therefore be verified the same way, and the
// same password gives a different string on each call. libsodium must be initialised beforehand.
std::string hashPassword(const std::string &password, bool fast)
{
    char out[crypto_pwhash_STRBYTES];
    unsigned long long ops = fast ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    size_t mem = fast ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    // Argon2id needs a large block of memory, and failing to get it is the usual cause of a
    // non-zero result.
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw DbError("Memória insuficiente para gerar o hash da senha");
    return out;
}

// Expects the tables to exist and to hold none of these rows, since the codes are fixed.
// Everything up to the commit is stored together or not at all; the two registers are opened
// afterwards, each in its own transaction.
void fillDemoDatabase(Db &db, const DemoSettings &settings)
{
    Transaction tx(db);
    db.prepare("INSERT INTO meta(chave, valor) VALUES ('dbuser', 'movira'), ('versao', ?)")
        .bind(1, std::to_string(kSchemaVersion))
        .run();
    db.prepare("INSERT INTO empresa(cod, nome) VALUES (1, 'Mercadinho Boa Vista')").run();
    // The cashier is employee 1 as well: the seller a terminal records by default (the logged-in user's
    // code) is then the person whose name it shows.
    db.prepare("INSERT INTO usuario(cod, login, nome, senha_hash) VALUES (1, 'caixa', 'Ana Beatriz Sá', ?)")
        .bind(1, hashPassword(settings.password, settings.fastHash))
        .run();

    // Registers 1 and 2 must be among these, because openCashPeriod refuses a code it cannot find.
    for (int i = 1; i <= 3; ++i)
        db.prepare("INSERT INTO caixa(cod, nome) VALUES (?, ?)").bind(1, i).bind(2, "Caixa " + std::to_string(i)).run();

    // Groups and products
    Lcg rng(20261216);
    // Prepared once and reused for every row, so SQLite parses the SQL a single time.
    auto insGroup = db.prepare("INSERT INTO grupo(cod, nome, img) VALUES (?, ?, ?)");
    auto insProd = db.prepare("INSERT INTO produto(cod, codgrupo, nome, nome_busca, vlrvnd, codund, codbrras, img) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    auto insPreco = db.prepare("INSERT INTO preco(codprd, codtbprc, vlrprc) VALUES (?, ?, ?)");
    db.prepare("INSERT INTO tabela_preco(cod, nome) VALUES (1, 'Atacado'), (2, 'Cliente Fidelidade')").run();
    // Counts across all groups without restarting, so the modulo tests below spread their special
    // cases over the whole catalogue.
    int cod = 0;
    std::string previousCode;
    for (size_t g = 0; g < groups().size(); ++g) {
        const GroupDef &def = groups()[g];
        const int codgrupo = static_cast<int>(g) + 1;
        // Reset comes before binding, never between binding and run, because it also clears the
        // bound values.
        insGroup.reset();
        insGroup.bind(1, codgrupo).bind(2, def.nome).bind(3, pictureFor(def.cor, 0)).run();
        for (size_t p = 0; p < def.produtos.size(); ++p) {
            ++cod;
            std::string nome = def.produtos[p];
            std::string unidade = def.unidade;
            if (std::string(def.nome) == "Bebidas" && nome.find("Caldo de Cana") != std::string::npos)
                unidade = "LT";
            // Matches "Leite Integral 1L" but not "Leite em Pó Integral 400g", where the words are
            // not adjacent.
            if (nome.find("Leite Integral") != std::string::npos)
                unidade = "LT";
            // An exact comparison, so "Pão de Queijo Congelado 1kg" keeps the group's unit.
            if (nome == "Pão Francês" || nome == "Pão de Queijo")
                unidade = "KG";
            // Each product uses two draws, one for the price and one for the bar code. Adding or
            // removing a product therefore changes the values of all later products, and the CPFs
            // and telephones too.
            int preco = rng.range(def.precoMin, def.precoMax);
            // Only multiples of ten change: 500 becomes 499 while 505 stays. A draw equal to
            // precoMin can so end one centavo below it.
            preco -= preco % 10 == 0 ? 1 : 0; // prices like 4,99 rather than 5,00
            // Prefix plus nine digits makes the twelve that the check digit is computed from. The
            // largest possible sum, 999999999, still fits an int.
            std::string ean12 = "789" + std::to_string(100000000 + static_cast<int>(rng.next() % 900000000u));
            std::string ean = ean12 + static_cast<char>('0' + ean13CheckDigit(ean12));
            // A few products share a bar code with the one before (repacked goods): the scan must choose.
            if (cod % 97 == 0 && !previousCode.empty())
                ean = previousCode;
            // Stored after the replacement above. Product 97 carries the code of product 96, and
            // its own draw is simply discarded, which leaves the later draws unchanged.
            previousCode = ean;
            insProd.reset();
            insProd.bind(1, cod).bind(2, codgrupo).bind(3, nome).bind(4, foldForSearch(nome)).bind(5, preco);
            insProd.bind(6, unidade).bind(7, ean);
            // Every third product has a NULL image, so readers of this table must cope with a
            // missing picture.
            if (cod % 3 != 0)
                insProd.bind(8, pictureFor(def.cor, cod));
            else
                insProd.bindNull(8);
            insProd.run();
            // Products 1, 5, 9 and so on get a price in both tables; the others have no row in
            // preco.
            if (cod % 4 == 1) {
                insPreco.reset();
                // Multiplying before dividing keeps the integer result useful, with fractions cut
                // off: 499 gives 449 here and 474 at 95 percent.
                insPreco.bind(1, cod).bind(2, 1).bind(3, preco * 90 / 100).run();
                insPreco.reset();
                insPreco.bind(1, cod).bind(2, 2).bind(3, preco * 95 / 100).run();
            }
        }
    }

    // Quantity discounts: six or more of a drink, two kilos or more of fruit and vegetables.
    db.exec("INSERT INTO regra_desconto(cod, codgrupo, qtdemin, percentual_bp, descricao) VALUES "
            "(1, 1, 6000, 1000, 'Bebidas: 10% a partir de 6 unidades'),"
            "(2, 3, 2000, 500, 'Hortifrúti: 5% a partir de 2 kg')");

    db.exec("INSERT INTO forma_pgto(id, nome, abv, tipolnc, cor, ordem) VALUES "
            "(1, 'Dinheiro', 'DIN', 0, '#16a34a', 1),"
            "(2, 'Cartão de Crédito', 'CC', 1, '#2563eb', 2),"
            "(3, 'Cartão de Débito', 'CD', 0, '#7c3aed', 3),"
            "(4, 'Carteira', 'CART', 1, '#ea580c', 4),"
            "(5, 'Boleto', 'BOL', 1, '#0891b2', 5),"
            "(6, 'PIX', 'PIX', 0, '#0d9488', 6)");
    // The days are a comma-separated list with one entry per instalment, so "30,60" means two.
    db.exec("INSERT INTO prazo_pgto(cod, nome, dias) VALUES "
            "(1, '30 dias', '30'), (2, '30/60 dias', '30,60'), (3, '30/60/90 dias', '30,60,90')");

    // Customers: the default one first, then people with CPF and telephone.
    static const std::array<const char *, 20> nomes = {
        "João", "Maria", "José", "Ana", "Antônio", "Francisca", "Luís", "Márcia", "Sebastião", "Conceição",
        "Raimundo", "Luíza", "Cláudio", "Fátima", "Vinícius", "Lúcia", "Sérgio", "Inês", "Júlio", "Débora"};
    static const std::array<const char *, 12> sobrenomes = {
        "da Silva", "Gonçalves", "Araújo", "Simões", "Magalhães", "Guimarães", "Brandão", "Conceição",
        "Falcão", "Assunção", "Romão", "Estêvão"};
    auto insCli = db.prepare("INSERT INTO cliente(cod, nome, nome_busca, doc, doc_digitos, fone, fone_digitos, "
                             "trvcarteira, trvboleto) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Customer 1 is the one that parametros names as the default below. The first use of the
    // statement needs no reset.
    insCli.bind(1, 1).bind(2, "Consumidor Final").bind(3, foldForSearch("Consumidor Final")).bind(4, "");
    insCli.bind(5, "").bind(6, "").bind(7, "").bind(8, 1).bind(9, 1).run();
    for (int i = 2; i <= 50; ++i) {
        // Steps of 7 over 20 names and 5 over 12 surnames repeat a pair only after 60 customers,
        // so these 49 all differ. Customer 2 takes indexes 14 and 10.
        std::string nome = std::string(nomes[(i * 7) % nomes.size()]) + " " + sobrenomes[(i * 5) % sobrenomes.size()];
        std::string cpf = cpfFrom(rng.next());
        char fone[32];
        // Every part has a fixed width: the area code runs from 13 to 61, the first block has no
        // leading zero and the second is padded. The number therefore always has eleven digits.
        std::snprintf(fone, sizeof fone, "(%02d) 9%04d-%04d", 11 + i % 80, rng.range(1000, 9999), rng.range(0, 9999));
        insCli.reset();
        insCli.bind(1, i).bind(2, nome).bind(3, foldForSearch(nome)).bind(4, cpf).bind(5, digitsOnly(cpf));
        // The first flag is set for multiples of 7 and the second for multiples of 9. No customer
        // in this loop has both, as the first common multiple is 63.
        insCli.bind(6, fone).bind(7, digitsOnly(fone)).bind(8, i % 7 == 0 ? 1 : 0).bind(9, i % 9 == 0 ? 1 : 0).run();
    }

    static const std::array<const char *, 10> funcionarios = {
        "Ana Beatriz Sá", "Bruno Conceição", "Cecília Araújo", "Diógenes Lima", "Élida Pereira",
        "Fábio Assunção", "Gláucia Moreira", "Hélio Nogueira", "Irene Magalhães", "Jéssica Simões"};
    auto insFun = db.prepare("INSERT INTO funcionario(cod, nome, nome_busca, cpf, cpf_digitos) VALUES (?, ?, ?, ?, ?)");
    // The first name must stay first: it becomes employee 1 and has to match the name of user 1
    // inserted above.
    for (size_t i = 0; i < funcionarios.size(); ++i) {
        std::string cpf = cpfFrom(rng.next());
        insFun.reset();
        // The cast picks the int64_t overload; a plain size_t would be ambiguous between the
        // integer versions of bind.
        insFun.bind(1, static_cast<int64_t>(i + 1)).bind(2, funcionarios[i]).bind(3, foldForSearch(funcionarios[i]));
        insFun.bind(4, cpf).bind(5, digitsOnly(cpf)).run();
    }

    db.exec("INSERT INTO parametros(id, idclientepadrao, idlcstq) VALUES (1, 1, 1)");
    // Must come before the registers are opened: openCashPeriod begins a transaction on the same
    // connection, and SQLite refuses a BEGIN inside another.
    tx.commit();

    // Registers 1 and 2 start open, register 3 closed.
    openCashPeriod(db, 1, 10000);
    openCashPeriod(db, 2, 15000);
}

// Builds the database under a temporary name and renames it when complete, so an interrupted run
// leaves no half-filled file under the final name. Returns false, touching nothing, if the file
// already exists.
bool createDemoDatabaseFile(const std::filesystem::path &file, const DemoSettings &settings)
{
    if (std::filesystem::exists(file))
        return false;
    std::filesystem::path temp = file;
    // Appends to the name without a separator, so loja.db becomes loja.db.criando. Staying in the
    // same directory lets the rename work within one file system.
    temp += ".criando";
    auto removeTemp = [&] {
        // The bare name and the side files SQLite may put next to it.
        for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
            std::filesystem::path p = temp;
            p += suffix;
            std::error_code ec;
            // The error_code form does not throw, so a file that cannot be removed does not stop
            // the clean-up.
            std::filesystem::remove(p, ec);
        }
    };
    // Leftovers of an interrupted run would otherwise be opened as an existing database, and the
    // schema would be created on top of it.
    removeTemp();
    {
        // The inner block closes the connection before the rename; Windows, for one, does not
        // normally let an open database file be renamed.
        Db db(temp.string(), true);
        createSchema(db);
        fillDemoDatabase(db, settings);
        // Moves all pages from the write-ahead log into the main file, since the rename below
        // carries only that file.
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    std::filesystem::rename(temp, file);
    removeTemp();
    return true;
}

// Opens a cash period for register `codcx` and returns its new code. The check and the insert
// share one write transaction, so no Transaction may already be active on `db`.
int64_t openCashPeriod(Db &db, int64_t codcx, int64_t vlrabrt)
{
    Transaction tx(db);
    // The register's row stays locked until the commit: two servers opening it at once take turns.
    auto exists = db.prepare(std::string("SELECT 1 FROM caixa WHERE cod = ?") + db.forUpdate());
    // No row means an unknown register. On a throw the statements are destroyed before `tx`, being
    // declared after it, and then the rollback runs.
    if (!exists.bind(1, codcx).step())
        throw Refusal("Caixa " + std::to_string(codcx) + " não encontrado");
    // An open period is one whose dtafch is still NULL, and a register may have at most one.
    auto open = db.prepare("SELECT cod FROM ctrlcx WHERE codcx = ? AND dtafch IS NULL");
    if (open.bind(1, codcx).step())
        throw Refusal("Caixa " + std::to_string(codcx) + " já está aberto (controle " +
                      std::to_string(open.getInt(0)) + ")");
    auto ins = db.prepare("INSERT INTO ctrlcx(codcx, dtabrt, vlrabrt) VALUES (?, ?, ?) RETURNING cod");
    ins.bind(1, codcx).bind(2, localTimestamp()).bind(3, vlrabrt);
    // RETURNING delivers the new code as a result row, so the insert is run with step() and not
    // with run(), which would discard it.
    if (!ins.step())
        throw DbError("período sem código");
    int64_t cod = ins.getInt(0);
    // Ends the insert, which is still waiting on its row; SQLite refuses to commit while a writing
    // statement is unfinished. The code has to be read before this.
    ins.reset();
    tx.commit();
    return cod;
}

// Closes the register's open period and returns its code. An unknown register gets the same
// refusal as a closed one, because only ctrlcx is searched.
int64_t closeCashPeriod(Db &db, int64_t codcx)
{
    Transaction tx(db);
    // Locks the period's row where the engine has row locks: a second close waits, then no longer
    // finds dtafch NULL and is refused.
    auto open = db.prepare(std::string("SELECT cod FROM ctrlcx WHERE codcx = ? AND dtafch IS NULL") + db.forUpdate());
    if (!open.bind(1, codcx).step())
        throw Refusal("Caixa " + std::to_string(codcx) + " não está aberto");
    int64_t cod = open.getInt(0);
    // Updates by period code, so earlier periods of the same register keep their closing times.
    db.prepare("UPDATE ctrlcx SET dtafch = ? WHERE cod = ?").bind(1, localTimestamp()).bind(2, cod).run();
    tx.commit();
    return cod;
}

} // namespace movira
