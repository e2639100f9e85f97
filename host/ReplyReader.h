// Reading one reply line of the server link and parsing it while it arrives.
#pragma once

#include "host/Bridge.h"

#include <cstddef>
#include <functional>
#include <string>

namespace tarvio::host {

// Where reply bytes come from: fills up to `capacity` bytes and returns the count, 0 when the server closed
// the connection, or -1 with `error` set.
using ReadSome = std::function<long(char* buffer, std::size_t capacity, std::string& error)>;

// How the reading ended, for the caller that owns the connection.
struct ReplyEnd {
    bool readFailed = false; // an I/O error or time-out: the reply was not read whole
    bool closed = false;     // the server closed the connection before (or instead of) a line feed
};

// Reads up to and including the first line feed, or to the end of the stream, and parses the line as one
// JSON value while it is read. Bytes after the line feed that arrived in the same read are dropped. The
// failures are the link's texts: "Erro ao ler resposta: {}", "Resposta vazia do servidor" and
// "Erro ao parsear resposta JSON: {} — conteúdo: {}" (the whole line without its trailing line ends).
//
// Only the parsed value is kept while reading (never the line as well), except for what a fault
// description needs: the line is put back together from the value read so far when the parse fails.
Outcome readReply(const ReadSome& source, ReplyEnd& end);

} // namespace tarvio::host
