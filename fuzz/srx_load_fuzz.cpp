// Fuzz target: arbitrary bytes as an SRX rule file, loaded, compiled and applied to a text by
// both splitting paths, which must agree.
#include <cstddef>
#include <cstdint>

#include "rules.h"
#include "srxregex.h"
#include "xml.h"

// The process-wide character tables and class sets are built before the first input, so that
// each input's time is its own.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  static const char16_t kClasses[] =
      u"\\w\\s\\d\\p{L}\\p{Lu}\\p{Ll}\\p{Lt}\\p{Lo}\\p{N}\\p{Nd}\\p{P}\\p{Pe}\\p{Pf}\\p{Pi}\\p{Ps}\\p{Po}\\p{Pd}";
  srx::CRegex::Compile(kClasses, sizeof kClasses / 2 - 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  srx::CTextPool pool;
  srx::CRuleStore store(pool);
  srx::CXmlDoc doc;
  if (doc.Parse(data, size) == 0) return 0;
  std::u16string written = doc.Write();
  srx::XmlNode *root = doc.Root();
  if (!root) return 0;
  store.Load(doc, *root);
  UINT first = 0;
  if (!store.FirstLanguageRules(&first)) return 0;
  srx::CRuleSet rules;
  rules.Compile(store.RulesUnder(first));
  static const char16_t kText[] =
      u"Mr. Smith came. He left! Dr. Who? 1. Item\n2. Item\u00e4\u2029 e.g. this. U.S.A. ok.  \U0001F600 End"
      u" Am 3. Januar\u2026 \u00abQuote.\u00bb (a) 3.5 und 10:30. Wait... Gen. 1:3 ok? \"Yes.\" A. B. Smith, J. came";
  std::vector<const WCHAR *> segments, plain;
  bool ok = rules.Split(kText, sizeof kText / 2 - 1, pool, segments);
  // The plain path searches the text for each rule on its own, which with thousands of rules
  // takes longer than everything else here together; large rule sets are compared in the tests.
  if (rules.BreakCount() + rules.ExceptionCount() > 400) return 0;
  rules.SetReference(true);
  // The plain path may give up where the fast one does not, never the other way.
  if (rules.Split(kText, sizeof kText / 2 - 1, pool, plain) && (!ok || segments != plain)) __builtin_trap();
  return 0;
}
