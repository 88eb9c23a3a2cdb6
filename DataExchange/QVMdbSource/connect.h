// CConnectionParts: the four parts of an Access database connection, and its connection text:
// the parts as quoted texts joined by "," ("C:\\a.mdb","SELECT ..."), read back by the parser.
#pragma once
#include <string>
#include <string_view>

struct CConnectionParts {
  std::u16string database;
  std::u16string sql;
  std::u16string user;
  std::u16string password;
};

// The connection text of the parts: the database and the statement, always, as quoted texts.
// The user name and the password never go into the text (the text is stored in settings and
// projects, and the broker opens every file without them); they stay in memory only.
std::u16string BuildConnectionText(const CConnectionParts &parts);

// Reads the text into the parts (all four, as far as they are there; the others emptied).
// True when at least the statement part was present.
bool ParseConnectionText(std::u16string_view text, CConnectionParts *parts);
