// Fuzz target of the database modules' connection texts (CConnectText): the bytes (UTF-16
// units) are read as a SQL Server text (plain, and the same behind "+" scrambled) and as a
// MySQL text; the parts read are built again in every form and read back, which must give the
// same parts and time-out. The password removal and masking read the same texts: the stored
// form of the parts read loses its password and nothing else, and masking keeps a text's length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "objects/connecttext.h"
#include "objects/connsecrets.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void RoundTrip(const CConnectText &parts) {
  for (bool withTimeOut : {false, true}) {
    CConnectText given = parts;
    given.timeOutGiven = withTimeOut;
    if (!withTimeOut) given.timeOut = 0;
    CConnectText scrambled, plain;
    Check(scrambled.Parse(given.Build(withTimeOut)));
    Check(scrambled == given);
    Check(plain.Parse(given.BuildPlain(withTimeOut)));
    Check(plain == given);
  }
  CConnectText mysql, expected = parts;
  expected.timeOutGiven = false;
  expected.timeOut = 0;
  Check(mysql.ParseMySQL(parts.BuildMySQL()));
  Check(mysql == expected);
}

void Secrets(const std::u16string &text, const CConnectText &parts) {
  CConnectText without, expected = parts;
  expected.Set(CConnectText::kPassword, u"");
  expected.timeOutGiven = true;
  Check(without.Parse(ConnectionWithoutPasswords(parts.Build(true))));
  Check(without == expected);
  Check(MaskConnectionPasswords(text).size() == text.size());
  const std::u16string removed = ConnectionWithoutPasswords(text);
  Check(removed.size() <= text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text += char16_t(data[i] | (data[i + 1] << 8));
  CConnectText parts;
  parts.Parse(text);
  RoundTrip(parts);
  parts.Parse(u"+" + ScrambleConnectText(text));
  RoundTrip(parts);
  parts.ParseMySQL(text);
  RoundTrip(parts);
  Check(UnscrambleConnectText(ScrambleConnectText(text)) == text);
  parts.Parse(text);
  Secrets(text, parts);
  Secrets(u"+" + ScrambleConnectText(text), parts);
  return 0;
}
