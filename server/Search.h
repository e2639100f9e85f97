// Name search of products and customers: SQLite full-text indexes (FTS5, trigram tokenizer) over the
// folded names, kept in step with the tables by triggers.
#pragma once

#include "server/Db.h"

#include <string>
#include <string_view>

namespace movira {

// Version of the folded names and their indexes; a database built under another is redone at open.
constexpr int kSearchVersion = 2;

// Creates the indexes and their triggers when absent (a new, empty database).
void createSearchIndexes(Db &db);

// At open: brings an existing database to the current fold and indexes (names folded again, indexes
// built from the tables). Does nothing when the database is already current.
void updateSearchIndexes(Db &db);

// The trigram index finds only texts of three characters or more; shorter ones are searched by scan.
bool indexable(std::string_view folded);

// The folded text as one FTS5 phrase: quoted, so the operators and quotes a user types are plain text.
std::string ftsPhrase(std::string_view folded);

} // namespace movira
