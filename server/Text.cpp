// Text helpers of the back office.
#include "server/Text.h"

#include <sqlite3.h>

#include <cctype>
#include <mutex>
#include <stdexcept>

namespace movira {

namespace {

// SQLite's own Unicode folding, the one its full-text "unicode61" tokenizer applies with
// remove_diacritics 2: lower case, and letters without their accents in every script it knows.
// The tokenizer lives on a private in-memory connection; one fold at a time, as it keeps a buffer.
class UnicodeFolder {
public:
    // SQLite offers no C call that returns its tokenizers, so the constructor asks the FTS5
    // extension for its API and creates one tokenizer for later folds. An object that finishes
    // construction always has a usable m_tokenizer.
    UnicodeFolder()
    {
        if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error("SQLite indisponível para a busca");
        fts5_api *api = nullptr;
        sqlite3_stmt *st = nullptr;
        // The SQL function fts5(?1) returns nothing useful: it writes the API address into the
        // variable bound as a pointer of type "fts5_api_ptr". In an SQLite built without FTS5 the
        // prepare fails and api stays null.
        if (sqlite3_prepare_v2(m_db, "SELECT fts5(?1)", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_pointer(st, 1, &api, "fts5_api_ptr", nullptr);
            sqlite3_step(st);
        }
        sqlite3_finalize(st);
        void *userData = nullptr;
        const char *args[] = {"remove_diacritics", "2"};
        // The null test must come first, as the later calls go through api. The 2 counts the
        // strings in args, an option name and its value.
        if (!api || api->xFindTokenizer(api, "unicode61", &userData, &m_module) != SQLITE_OK ||
            m_module.xCreate(userData, args, 2, &m_tokenizer) != SQLITE_OK) {
            sqlite3_close(m_db);
            throw std::runtime_error("SQLite sem o tokenizador unicode61 do FTS5");
        }
    }
    // The tokenizer goes first, because its module belongs to the connection closed after it.
    ~UnicodeFolder()
    {
        m_module.xDelete(m_tokenizer);
        sqlite3_close(m_db);
    }
    UnicodeFolder(const UnicodeFolder &) = delete;
    UnicodeFolder &operator=(const UnicodeFolder &) = delete;

    // Each word is replaced by the tokenizer's folded form; what lies between words (blanks,
    // punctuation, symbols) is kept, in lower case where it is ASCII.
    std::string fold(std::string_view text)
    {
        // State shared with the tokenizer callback. `done` is the first input byte not yet written
        // to `out`, either as it was or as part of a folded word.
        struct Walk {
            std::string_view text;
            std::string out;
            size_t done = 0;
            void keepUpTo(size_t end)
            {
                // A NUL is no character of a name, and would end the full-text query's text early.
                for (; done < end; ++done)
                    if (text[done] != '\0')
                        out += static_cast<char>(std::tolower(static_cast<unsigned char>(text[done])));
            }
        } walk{text, {}, 0};
        walk.out.reserve(text.size());
        std::lock_guard lock(m_mutex);
        // The callback receives byte offsets into the original text, so the gap before a word can
        // be copied from there. For "Pão-Doce!" it gets "pao" for bytes 0 to 4 and "doce" for 5 to
        // 9; the hyphen is copied before the second word, giving "pao-doce" so far.
        m_module.xTokenize(m_tokenizer, &walk, FTS5_TOKENIZE_DOCUMENT, text.data(), static_cast<int>(text.size()),
                           [](void *ctx, int, const char *token, int tokenSize, int start, int end) {
                               auto *w = static_cast<Walk *>(ctx);
                               w->keepUpTo(static_cast<size_t>(start));
                               w->out.append(token, static_cast<size_t>(tokenSize));
                               w->done = static_cast<size_t>(end);
                               return SQLITE_OK;
                           });
        // Copies what follows the last word, such as the "!" above. Text with no word at all is
        // copied wholly here.
        walk.keepUpTo(text.size());
        return std::move(walk.out);
    }

private:
    sqlite3 *m_db = nullptr;
    fts5_tokenizer m_module{};
    Fts5Tokenizer *m_tokenizer = nullptr;
    std::mutex m_mutex;
};

} // namespace

// The folder is built at the first call and shared by all threads. If its constructor throws, the
// next call tries again.
std::string foldForSearch(std::string_view text)
{
    static UnicodeFolder folder;
    return folder.fold(text);
}

// Leading zeros stay, since the result is text: "012.345-6" gives "0123456". Text without digits
// gives an empty string.
std::string digitsOnly(std::string_view text)
{
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9')
            out += c;
    return out;
}

// The backslash is escaped too, or one typed by the user would act on the character after it.
// "50%_a" becomes "50\%\_a".
std::string escapeLike(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// Weights run 1, 3, 1, 3 from the left. For "400638133393" the sum is 89, so the digit is 10 - 9 =
// 1. The outer modulo turns 10 into 0 when the sum is a multiple of ten. Characters are taken as
// digits unchecked, which is why isValidEan13 tests them first.
int ean13CheckDigit(std::string_view first12)
{
    int sum = 0;
    for (size_t i = 0; i < 12 && i < first12.size(); ++i) {
        int d = first12[i] - '0';
        sum += (i % 2 == 0) ? d : 3 * d;
    }
    return (10 - sum % 10) % 10;
}

bool isValidEan13(std::string_view code)
{
    if (code.size() != 13)
        return false;
    for (char c : code)
        if (c < '0' || c > '9')
            return false;
    return ean13CheckDigit(code.substr(0, 12)) == code[12] - '0';
}

std::string base64Encode(const std::vector<uint8_t> &bytes)
{
    static const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each started group of three bytes becomes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One or two bytes can remain. Missing bits count as zero and "=" fills the group to four
    // characters: the single byte 0x4D gives "TQ==".
    size_t rest = bytes.size() - i;
    if (rest == 1) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Plain ASCII ranges keep the result independent of the locale. Slash and dot are refused, which
// matters where the name is joined to the data folder to form a file name.
bool isValidDbName(std::string_view name)
{
    if (name.empty() || name.size() > 63)
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace movira
