// Fuzz target of the database modules' connection texts (CConnectText): the bytes (UTF-16
// units) are read as a SQL Server text (plain, and the same behind "+" scrambled) and as a
// MySQL text; the parts read are built again in every form and read back, which must give the
// same parts and time-out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "objects/connecttext.h"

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
  return 0;
}
