// Text helpers of the back office: accent-free search keys, digits, check digits, base64.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace movira {

// Lower case without accents, as SQLite's unicode61 tokenizer folds with remove_diacritics 2, so
// "AÇÚCAR" and "acucar" meet in a search. Text between words is kept (ASCII in lower case), but NULs.
std::string foldForSearch(std::string_view text);
std::string digitsOnly(std::string_view text);
// Escapes the LIKE wildcards of user text; used with ESCAPE '\'.
std::string escapeLike(std::string_view text);
int ean13CheckDigit(std::string_view first12);
bool isValidEan13(std::string_view code);
std::string base64Encode(const std::vector<uint8_t> &bytes);
bool isValidDbName(std::string_view name); // [A-Za-z0-9_]{1,63}

} // namespace movira
