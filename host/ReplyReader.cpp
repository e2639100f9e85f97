// The reply line parsed while it is read, and put back together only when it has to be shown.
#include "host/ReplyReader.h"

#include "host/JsonText.h"
#include "host/Utf8.h"

#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace tarvio::host {

namespace {

// One read asks for this much: a large catalogue arrives in a few hundred reads, not thousands.
constexpr std::size_t kChunkSize = 64 * 1024;

// What the link adds to a reader's fault description when the line was cut short because the server
// closed the connection: the exchange failed because the connection is gone, not because the server
// answered badly.
constexpr const char* kClosedMidReply = " (connection closed by the server)";

// The bytes of one reply line as the parser takes them: up to the first line feed (or the end of the
// stream), without the carriage returns that end the line. What the parser has been handed is kept in
// `skeleton`, except the texts of string values written without escapes: those are the very bytes of the
// parsed value, so only a mark of where they were is kept, and the line can be rebuilt from the two.
class LineStream {
public:
    explicit LineStream(const ReadSome& source) : m_source(source) {}

    // Whether the parser has taken every byte of the line; reads the next piece when it needs one.
    bool atEnd()
    {
        if (m_pos < m_len)
            return false;
        return !refill();
    }
    [[nodiscard]] char current() const { return m_buffer[m_pos]; }
    void advance() { ++m_pos; }

    // A string value was just parsed into `value` (its closing quote is the last byte handed out).
    void noteString(const std::string* value)
    {
        const std::size_t n = value->size();
        if (m_pos == 0 || m_buffer[m_pos - 1] != '"')
            return; // not where a string ends: keep the bytes as they are
        const std::size_t close = m_pos - 1;
        if (close >= m_mark + n + 1) {
            // The whole string lies in this piece, not yet kept. A quote right before n bytes of text that
            // is not itself escaped opens the string, so the text had no escape and is the value itself.
            const std::size_t open = close - n - 1;
            const char before = open >= 1 ? m_buffer[open - 1] : (m_skeleton.empty() ? '\0' : m_skeleton.back());
            if (m_buffer[open] != '"' || before == '\\')
                return;
            m_skeleton.append(&m_buffer[m_mark], open + 1 - m_mark);
            m_marks.emplace_back(m_skeleton.size(), value);
            m_mark = close;
            return;
        }
        // The string began in an earlier piece: keep the rest of it, then cut the text out again.
        m_skeleton.append(&m_buffer[m_mark], close - m_mark);
        m_mark = close;
        if (m_skeleton.size() < n + 1)
            return;
        const std::size_t open = m_skeleton.size() - n - 1;
        if (!m_marks.empty() && m_marks.back().first > open)
            return;
        const char before = open >= 1 ? m_skeleton[open - 1] : '\0';
        if (m_skeleton[open] != '"' || before == '\\')
            return;
        m_skeleton.resize(open + 1);
        m_marks.emplace_back(m_skeleton.size(), value);
    }

    // Reads what the parser left of the line and rebuilds the whole line (trailing line ends removed).
    std::string wholeLine()
    {
        while (refill()) {
        }
        keepUnkept();
        std::size_t size = m_skeleton.size();
        for (const auto& mark : m_marks)
            size += mark.second->size();
        std::string line;
        line.reserve(size);
        std::size_t from = 0;
        for (const auto& [at, value] : m_marks) {
            line.append(m_skeleton, from, at - from);
            line.append(*value);
            from = at;
        }
        line.append(m_skeleton, from, std::string::npos);
        return line;
    }

    // Whether the line opens with a byte-order mark (which the parser would skip without a word).
    bool startsWithByteOrderMark()
    {
        keepUnkept();
        return m_skeleton.compare(0, 3, "\xEF\xBB\xBF") == 0 && (m_marks.empty() || m_marks.front().first >= 3);
    }

    [[nodiscard]] bool readFailed() const { return m_readFailed; }
    [[nodiscard]] bool closed() const { return m_closed; }
    [[nodiscard]] const std::string& error() const { return m_error; }

private:
    void keepUnkept()
    {
        if (m_mark < m_len)
            m_skeleton.append(&m_buffer[m_mark], m_len - m_mark);
        m_mark = m_len;
    }

    // Reads the next piece of the line. False when the line has ended (line feed, end of stream or error).
    bool refill()
    {
        keepUnkept();
        m_pos = m_mark = m_len = 0;
        while (!m_done) {
            // Carriage returns held back from the previous piece come first: they were not the line's end.
            const std::size_t held = m_heldReturns;
            m_heldReturns = 0;
            if (m_buffer.size() < held + kChunkSize)
                m_buffer.resize(held + kChunkSize);
            std::memset(m_buffer.data(), '\r', held);
            const long count = m_source(m_buffer.data() + held, kChunkSize, m_error);
            if (count < 0) {
                m_readFailed = m_done = true;
                return false;
            }
            if (count == 0) {
                m_closed = m_done = true; // the server closed the connection: the end of the data
                return false;
            }
            std::size_t end = held + static_cast<std::size_t>(count);
            if (const void* feed = std::memchr(m_buffer.data() + held, '\n', static_cast<std::size_t>(count))) {
                end = static_cast<std::size_t>(static_cast<const char*>(feed) - m_buffer.data());
                m_done = true; // what follows the line feed in this read is dropped with the buffer
            }
            std::size_t content = end;
            while (content > 0 && m_buffer[content - 1] == '\r')
                --content;
            if (!m_done)
                m_heldReturns = end - content; // the line's end or not: the next piece tells
            m_len = content;
            if (m_len > 0)
                return true;
        }
        return false;
    }

    const ReadSome& m_source;
    std::vector<char> m_buffer;
    std::size_t m_len = 0;  // bytes of this piece that belong to the line
    std::size_t m_pos = 0;  // next byte for the parser
    std::size_t m_mark = 0; // bytes before it are kept in the skeleton or are a marked string's text
    std::size_t m_heldReturns = 0;
    bool m_done = false;
    bool m_readFailed = false;
    bool m_closed = false;
    std::string m_error;
    std::string m_skeleton;
    std::vector<std::pair<std::size_t, const std::string*>> m_marks;
};

// The parser's view of a LineStream: an input iterator of chars; a default-made one is the end.
class LineIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    LineIterator() = default;
    explicit LineIterator(LineStream& stream) : m_stream(&stream) {}
    char operator*() const { return m_stream->current(); }
    LineIterator& operator++()
    {
        m_stream->advance();
        return *this;
    }
    LineIterator operator++(int)
    {
        LineIterator before = *this;
        m_stream->advance();
        return before;
    }
    friend bool operator==(const LineIterator& a, const LineIterator& b)
    {
        if (a.m_stream && !b.m_stream)
            return a.m_stream->atEnd();
        if (!a.m_stream && b.m_stream)
            return b.m_stream->atEnd();
        return a.m_stream == b.m_stream;
    }

private:
    LineStream* m_stream = nullptr;
};

// Builds the value as nlohmann's own DOM reader does, with three differences: nesting deeper than
// kMaxJsonDepth stops the parse, each string value is reported to the line stream, and a value replaced by
// a repeated key is kept until the end (the line stream may point into it).
class ValueBuilder {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    explicit ValueBuilder(LineStream& stream) : m_stream(stream) {}

    json& root() { return m_root; }

    bool null() { return place(nullptr) != nullptr; }
    bool boolean(bool value) { return place(value) != nullptr; }
    bool number_integer(number_integer_t value) { return place(value) != nullptr; }
    bool number_unsigned(number_unsigned_t value) { return place(value) != nullptr; }
    bool number_float(number_float_t value, const string_t&) { return place(value) != nullptr; }
    bool string(string_t& value)
    {
        json* placed = place(value);
        m_stream.noteString(placed->get_ptr<const string_t*>());
        return true;
    }
    bool binary(binary_t&) { return false; } // JSON text has no binary values

    bool start_object(std::size_t)
    {
        if (++m_depth > kMaxJsonDepth)
            return false;
        m_open.push_back(place(json::value_t::object));
        return true;
    }
    bool key(string_t& key)
    {
        auto& members = *m_open.back()->get_ptr<json::object_t*>();
        auto [it, added] = members.try_emplace(key);
        if (!added) {
            m_replaced.push_back(std::move(it->second)); // a repeated key keeps its last value
            it->second = nullptr;
        }
        m_member = &it->second;
        return true;
    }
    bool end_object()
    {
        --m_depth;
        m_open.pop_back();
        return true;
    }
    bool start_array(std::size_t)
    {
        if (++m_depth > kMaxJsonDepth)
            return false;
        m_open.push_back(place(json::value_t::array));
        return true;
    }
    bool end_array()
    {
        --m_depth;
        m_open.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    template <class Value>
    json* place(Value&& value)
    {
        if (m_open.empty()) {
            m_root = json(std::forward<Value>(value));
            return &m_root;
        }
        json* parent = m_open.back();
        if (parent->is_array()) {
            auto& elements = *parent->get_ptr<json::array_t*>();
            elements.emplace_back(std::forward<Value>(value));
            return &elements.back();
        }
        *m_member = json(std::forward<Value>(value));
        return m_member;
    }

    LineStream& m_stream;
    json m_root;
    std::vector<json*> m_open;
    json* m_member = nullptr;
    std::vector<json> m_replaced;
    int m_depth = 0;
};

} // namespace

Outcome readReply(const ReadSome& source, ReplyEnd& end)
{
    LineStream stream(source);
    ValueBuilder builder(stream);
    bool parsed = false;
    try {
        parsed = json::sax_parse(LineIterator(stream), LineIterator(), &builder, json::input_format_t::json, true);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        parsed = false; // described below from the whole line, as any other fault
    }
    if (parsed && !stream.startsWithByteOrderMark()) {
        // The parser read to the end of the line, so a read failure can only have ended it early.
        end.closed = stream.closed();
        if (stream.readFailed()) {
            end.readFailed = true;
            return Outcome::failure("Erro ao ler resposta: " + stream.error());
        }
        return Outcome::success(std::move(builder.root()));
    }

    // A fault: read the rest of the line and describe it exactly as a reader of the whole line would.
    std::string line = stream.wholeLine();
    end.closed = stream.closed();
    if (stream.readFailed()) {
        end.readFailed = true;
        return Outcome::failure("Erro ao ler resposta: " + stream.error());
    }
    if (!isValidUtf8(line))
        return Outcome::failure("Erro ao ler resposta: " + std::string(kInvalidUtf8));
    if (line.empty())
        return Outcome::failure("Resposta vazia do servidor");
    std::string error;
    std::optional<json> reply = parseJsonText(line, error);
    if (reply)
        return Outcome::success(std::move(*reply));
    if (end.closed)
        error += kClosedMidReply;
    return Outcome::failure("Erro ao parsear resposta JSON: " + error + " — conteúdo: " + line);
}

} // namespace tarvio::host
