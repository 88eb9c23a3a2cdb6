// The statement side of the broker: the kind of a statement, the small Jet-to-SQLite rewrite the
// termbase statements need, and the names a statement may read tables by.
#pragma once
#include <string>
#include <vector>

namespace jet {

// 1 SELECT, 2 UPDATE, 3 INSERT, 4 DELETE, 0 anything else. The first word is the text up to the
// first tab, line feed, carriage return or space, compared exactly (no leading blanks skipped).
int ClassifyStatement(const std::u16string &text);

// Jet's dialect as SQLite reads it. Only this is changed; everything else is passed as it is:
// - bracketed names stay as they are (SQLite reads [name] too);
// - "TOP n" right after the statement's first SELECT (or SELECT DISTINCT) is dropped and
//   " LIMIT n" is put at the end of the statement (before a closing ";" and blanks);
// - a double-quoted text (Jet's string literal; "" inside stands for one ") becomes a
//   single-quoted SQLite literal, its single quotes doubled;
// - a "+" whose nearest neighbour on either side (blanks skipped) is a string literal
//   becomes "||" (Jet's "+" joins texts, SQLite's adds numbers);
// - the bare word "index" (a column of the termbase's field values, a keyword of SQLite) is
//   bracketed.
// Single-quoted texts are copied unchanged. The rewrite adds no text of its own beyond these.
std::u16string RewriteForSqlite(const std::u16string &jet);

// The names (bare or bracketed) that follow FROM or JOIN, or a comma of a FROM list, outside
// string literals, once each in order: the tables the statement reads.
std::vector<std::u16string> TablesInStatement(const std::u16string &text);

}  // namespace jet
