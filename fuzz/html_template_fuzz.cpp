// The HTML report's template engine on arbitrary templates, run over a small fake list and
// summary whose texts all carry a marker. Every run ends within a bound of processed items
// far above any real template, and no value escapes the encoder: the output never holds
// the marker. The marker's second byte is U+0001, which the encoder always writes as a
// character reference, so only a template holding that byte could spell the marker itself
// (such inputs are skipped); letters of a template around fields that print nothing cannot.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <win32/nls.h>
#include "htmlfakes.h"

namespace {

void Fill(htest::World &w) {
  htest::Row row;
  row.type = u"<\x01qv-x type \"'&";
  row.message = u"<\x01qv-x message\r\n\r\nsecond";
  row.value = u"<\x01qv-x value";
  row.source = u"<\x01qv-x source \u20ac";
  row.target = u"<\x01qv-x target \U0001F600";
  row.comment = u"<\x01qv-x comment";
  row.file = u"/p/<\x01qv-x file.ttx";
  htest::Row warning = row;
  warning.state = 6;
  htest::Row fine = row;
  fine.state = 2;
  w.list->rows = {row, warning, fine, row};
  w.rows[0].Add(0);
  w.rows[0].Add(3);
  w.rows[1].Add(1);
  w.rows[2].Add(2);
  auto &e = w.summary->entries;
  e[u""] = htest::Entry{u"<\x01qv-x all", u"<\x01qv-x", 4, 3, 1, -1, 2, 1, true, {u"1"}};
  e[u"1"] = htest::Entry{u"<\x01qv-x checks", u"", 4, 3, 1, -1, 2, 1, true, {u"1.6", u"1.7"}};
  e[u"1.6"] = htest::Entry{u"<\x01qv-x terms", u"", 3, 2, 1, -1, 2, 1, true, {u"1.6.1"}};
  e[u"1.6.1"] = htest::Entry{u"<\x01qv-x book", u"", 3, 2, 1, -1, 2, 1, true, {u"1.6.1.2", u"1.6.1.8"}};
  e[u"1.6.1.2"] = htest::Entry{u"", u"<\x01qv-x missing", 2, 1, 0, 50, 1, 0, true, {}};
  e[u"1.6.1.8"] = htest::Entry{u"", u"", 1, 1, 1, 100, 1, 1, false, {}};
  e[u"1.7"] = htest::Entry{u"<\x01qv-x numbers", u"", 1, 1, 0, -1, 0, 0, false, {u"1.7.1"}};
  e[u"1.7.1"] = htest::Entry{u"<\x01qv-x n", u"", 1, 1, 0, -1, 0, 0, false, {u"1.7.1.1"}};
  e[u"1.7.1.1"] = htest::Entry{u"", u"<\x01qv-x number", 1, 1, 0, -1, 0, 0, true, {}};
  w.settings->texts[ReportKey::Customer] = u"<\x01qv-x customer";
  w.settings->texts[ReportKey::Translator] = u"<\x01qv-x translator";
  w.settings->texts[ReportKey::Tester] = u"<\x01qv-x tester";
  w.environment.locale[LOCALE_SSHORTDATE] = u"<\x01qv-x dd.MM.yyyy";
  w.environment.locale[LOCALE_STIMEFORMAT] = u"<\x01qv-x HH:mm:ss";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 14) return 0;
  std::string text(reinterpret_cast<const char *>(data), size);
  if (text.find('\x01') != std::string::npos) return 0;
  htest::World w;
  Fill(w);
  tArr<SASF> items;
  ParseTemplate(reinterpret_cast<const BYTE *>(text.data()), static_cast<UINT>(text.size()), items);
  ULONG processed = 0;
  std::string out = htest::Run(text, w.Make(), &processed);
  // Rows, categories and sub-entries are each at most four: every loop nesting of the
  // three positions stays far below this.
  unsigned long long bound = (static_cast<unsigned long long>(items.Count()) + 1) * 6 * 6 * 6 * 8;
  if (processed > bound) std::abort();
  if (out.find("<\x01qv-x") != std::string::npos) std::abort();
  return 0;
}
