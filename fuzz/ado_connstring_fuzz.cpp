// Fuzz target: bytes as a UTF-16 connection text mapped by the ADO stand-in; a mapped SQL
// Server text must read back as an ODBC text with the driver first and each of the mapping's
// keys at most once (a value can never add a key), and a text that goes through unchanged
// must stay byte for byte the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "ado/connstring.h"
#include "db/odbc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
  std::u16string why;
  auto target = qv::ado::MapConnectionText(text, u"Free}TDS;x", &why);
  if (!target) {
    if (why.empty()) abort();
    return 0;
  }
  if (target->text == text) return 0;  // passed through
  auto pairs = qv::odbc::ParseConnectionText(target->text);
  if (!pairs || pairs->empty()) abort();
  if ((*pairs)[0].first != u"Driver" || (*pairs)[0].second != u"Free}TDS;x") abort();
  const std::set<std::u16string> allowed = {u"Driver", u"Server", u"Port", u"Instance", u"Database"};
  std::set<std::u16string> seen;
  for (const auto &[key, value] : *pairs) {
    if (!allowed.count(key) || !seen.insert(key).second) abort();
    if (key == u"Server" && value.find(u'\\') != std::u16string::npos) abort();
    if (key == u"Port" && (value.empty() || value.find_first_not_of(u"0123456789") != std::u16string::npos)) abort();
  }
  return 0;
}
