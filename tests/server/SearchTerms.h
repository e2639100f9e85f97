// What cashiers type into the product and customer searches: the table both storage engines must
// answer alike, in the same order.
#pragma once

#include <vector>

namespace movira::test {

inline const std::vector<const char *> &searchTerms()
{
    static const std::vector<const char *> terms = {
        // accents and capitals either way, inside words and across them
        "acucar", "AÇÚCAR", "Açúcar Cristal", "pão de", "PAO DE QUEIJO", "  feijão preto ", "limão", "LIMAO", "ção",
        "água com gás", "cafe", "café", "coco", "maracujá", "da silva", "GONÇALVES", "araujo", "Sebastião", "ines",
        // one and two characters: searched without the index
        "a", "ã", "de", "ç", "x", "ze", "%", "_", "\\",
        // characters the index's query language would read as operators, taken literally
        "\"", "a\"b", "o'", "70%", "1,5l", "cer*", "NEAR", "chá OR café", "AND", "-gas", "(coco)", "{nome}: a",
        "nome_busca : leite",
        // digits: sizes, CPF and telephone pieces
        "500", "500ml", "123", "123.456", "(11)", "9 9", "2kg",
        // nothing
        "nada disso existe", "zzz"};
    return terms;
}

} // namespace movira::test
