// Password values of connection texts: "key=value;key=value" texts, found whatever the key's
// spelling and however the value is quoted, and the exchange modules' quoted-field forms (the
// SQL Server form plain or stored behind "+", the MySQL and the Access forms), so that no
// secret reaches a file, a log or a field.
#pragma once
#include <string>
#include <string_view>

// A key that names a password: "PWD", or any key containing "password" (letter case and
// spaces around the key do not matter).
bool IsPasswordKey(std::u16string_view key);
// The text with every password value left out: the part keeps its key and '=', the other
// parts stay as they were. A value in braces ({...}, "}}" inside) or quotes ("..." or
// '...', the quote doubled inside) may hold ';'; an unclosed one runs to the end. A quoted-field
// form keeps its fields with the password field empty; a stored SQL Server text stays stored
// ("+" and scrambled).
std::u16string ConnectionWithoutPasswords(std::u16string_view text);
// The text with every character of each password value replaced by '*'.
std::u16string MaskConnectionPasswords(std::u16string_view text);
