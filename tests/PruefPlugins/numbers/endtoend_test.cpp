// The module loaded by name runs in the check driver over an English-German XLIFF
// document read by the XLIFF filter, into the core's error list; findings and
// corrections are read back from the list.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>
#include "errlist.h"
#include "processfiles.h"
#include "runfixture.h"
#include "support.h"
#include "support/com_ptr.h"

using qvtest::Ptr;

namespace {

std::string Findings(runtest::ListHolder &holder) {
  ULONG count = 0;
  EXPECT_EQ(holder.report->GetErrorCount(&count), S_OK);
  std::string findings;
  for (ULONG i = 0; i < count; ++i) {
    ERROR_INFO info{};
    info.size = sizeof(ERROR_INFO);
    EXPECT_EQ(holder.report->GetError(i, &info), S_OK);
    findings += std::to_string(info.segment) + " " + checktest::Narrow(info.errorId ? info.errorId : u"") + " " +
                checktest::Narrow(info.message ? info.message : u"") + " | " +
                checktest::Narrow(info.value ? info.value : u"") + " | w" + std::to_string(info.weight);
    if (info.flags & ERRINFO_SOURCERANGE)
      findings += " s:" + std::to_string(info.sourceStart) + "-" + std::to_string(info.sourceEnd);
    if (info.flags & ERRINFO_TARGETRANGE)
      findings += " t:" + std::to_string(info.targetStart) + "-" + std::to_string(info.targetEnd);
    findings += "\n";
  }
  return findings;
}

TEST(NumbersEndToEnd, FindingsOfAnEnglishGermanDocument) {
  runtest::BindCoreTexts();
  numtest::BindTexts();
  Ptr<IProcessSegments> check;
  ASSERT_EQ(checktest::FromModule(u"QVNumbers.dll", IID_IProcessSegments, &check.p), S_OK);
  Ptr<IImportFilter> filter(runtest::XliffFilter());
  ASSERT_TRUE(filter.p);
  Ptr<IUnknown> languages(runtest::LanguageModule());
  ASSERT_TRUE(languages.p);
  // Automatic corrections on, the rest as by default. Unit 5 (1,234.5 against 1.234,5)
  // and unit 8 are clean; unit 6 holds 65 against 64 numbers, more than the pairing
  // takes: it is paired on its numbered-line items only, and the one left over is
  // reported as too many numbers. Unit 7
  // has its numbers beside an element: the ranges are those of the texts as received.
  ASSERT_EQ(checktest::LoadThroughPage(check, "<figures><val Name=\"options\">57</val></figures>"), S_OK);

  auto *holder = new runtest::ListHolder(languages);
  ASSERT_EQ(runtest::RunOneDocument(filter, check, QV_TEST_DATA "/PruefPlugins/numbers/numbers.xlf", *holder), S_OK);
  holder->list->Commit();
  EXPECT_EQ(Findings(*holder),
            "0 1.2.1.1 Unmatched number | 1.5 \xE2\x89\xA0 2 [number] | w100 s:5-8 t:11-12\n"
            "1 1.2.1.2 Missing number | [number] 3 | w100 s:4-5 t:0-0\n"
            "2 1.2.2.3 Source missing number | [number] 5 | w80 s:0-0 t:22-23\n"
            "3 1.2.1.10 Unmatched number and expected format | 1,234.5 \xE2\x89\xA0 1,2345 [number] | w100 s:13-20 "
            "t:18-25\n"
            "5 1.2.1.11 Too many numbers | [line] 65 | w100 s:190-192 t:0-0\n"
            "6 1.2.1.1 Unmatched number | 12 \xE2\x89\xA0 13 [number] | w100 s:10-12 t:16-18\n");
  std::string corrections;
  for (ULONG n = 0;; ++n) {
    REPLACEMENT r{};
    r.size = sizeof(REPLACEMENT);
    if (holder->list->GetReplacement(n, &r) != S_OK) break;
    corrections += std::to_string(r.segment) + " " + std::to_string(r.key1) + "-" + std::to_string(r.key2) + " \"" +
                   checktest::Narrow(r.text ? r.text : u"") + "\" " + (IsEqualGuid(r.keyId, CLSID_QVNumbers) ? "own" : "other") +
                   "\n";
  }
  EXPECT_EQ(corrections, "0 11-12 \"1,5\" own\n3 18-25 \"1.234,5\" own\n6 16-18 \"12\" own\n");
  delete holder;
}

// The host of a single-segment check: the run's error list, through which the finding's
// page asks for the stored correction (the answers are noted).
class CListHost final : public bUnk, public IErrorList {
 public:
  explicit CListHost(IErrorList *list) : list(list) { list->AddRef(); }
  ~CListHost() override { list->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IErrorList)) {
      *ppv = static_cast<IErrorList *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT BeginFile(const WCHAR *, const WCHAR *, IUnknown *) override { return E_NOTIMPL; }
  HRESULT GetSourceFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetTargetFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetImportFilter(IUnknown **) override { return E_NOTIMPL; }
  HRESULT AddError(const ERROR_INFO *) override { return E_NOTIMPL; }
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT AddReplacement(const REPLACEMENT *) override { return E_NOTIMPL; }
  HRESULT FindReplacement(REPLACEMENT *r) override {
    HRESULT hr = list->FindReplacement(r);
    if (hr == S_OK && r->text) found = checktest::Narrow(r->text);
    return hr;
  }
  IErrorList *list;
  std::string found;
};

TEST(NumbersEndToEnd, AFindingCheckedAgainGivesItsPageWithTheStoredCorrection) {
  runtest::BindCoreTexts();
  numtest::BindTexts();
  Ptr<IProcessSegments> check;
  ASSERT_EQ(checktest::FromModule(u"QVNumbers.dll", IID_IProcessSegments, &check.p), S_OK);
  Ptr<IImportFilter> filter(runtest::XliffFilter());
  Ptr<IUnknown> languages(runtest::LanguageModule());
  ASSERT_EQ(checktest::LoadThroughPage(check, "<figures><val Name=\"options\">57</val></figures>"), S_OK);
  auto *holder = new runtest::ListHolder(languages);
  ASSERT_EQ(runtest::RunOneDocument(filter, check, QV_TEST_DATA "/PruefPlugins/numbers/numbers.xlf", *holder), S_OK);
  holder->list->Commit();
  // The first finding: 1.5 against 2 in unit 0, with the correction "1,5" stored.
  ERROR_INFO info{};
  info.size = sizeof(ERROR_INFO);
  ASSERT_EQ(holder->report->GetError(0, &info), S_OK);
  ASSERT_EQ(checktest::Narrow(info.errorId ? info.errorId : u""), "1.2.1.1");
  ERROR_INFO record = info;
  record.allocator = nullptr;
  record.flags &= ~ERRINFO_ALLOCATOR;
  holder->list->SetSelection(0, 1);  // the finding chosen in the table
  auto *host = new CListHost(holder->list);
  Ptr<IHostDepends> depends;
  ASSERT_EQ(check->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends.p)), S_OK);
  depends->SetHost(static_cast<IErrorList *>(host));
  // The segment as the core hands it over, with its class words.
  checktest::CLanguage en(1033), de(1031);
  ASSERT_TRUE(en.language && de.language);
  std::u16string source = u"Take 1.5 l of water.", target = u"Nehmen Sie 2 l Wasser.";
  auto *heap = new iMallocHeap;
  DWORD *sc = nullptr, *tc = nullptr;
  ULONG sn = 0, tn = 0;
  ASSERT_EQ(en.language->ClassifyText(source.c_str(), -1, heap, &sc, &sn), S_OK);
  ASSERT_EQ(de.language->ClassifyText(target.c_str(), -1, heap, &tc, &tn), S_OK);
  check->SetLanguages(en.language, de.language);
  SEGMENT_DATA segment{};
  segment.size = sizeof(SEGMENT_DATA);
  segment.index = 0;
  segment.source = source.c_str();
  segment.sourceClasses = sc;
  segment.sourceLength = static_cast<uint32_t>(source.size());
  segment.target = target.c_str();
  segment.targetClasses = tc;
  segment.targetLength = static_cast<uint32_t>(target.size());
  IUnknown *page = nullptr;
  ASSERT_EQ(check->CheckSegment(&segment, reinterpret_cast<IUnknown *>(&record), &page), S_OK);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(host->found, "1,5");  // the stored correction, found through the list
  Ptr<IEnumSuggest> suggest;
  ASSERT_EQ(page->QueryInterface(IID_IEnumSuggest, reinterpret_cast<void **>(&suggest.p)), S_OK);
  ULONG count = 0;
  EXPECT_EQ(suggest->GetCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  WCHAR *text = nullptr;
  ASSERT_EQ(suggest->GetSuggestion(0, heap, &text), S_OK);
  EXPECT_EQ(checktest::Narrow(text), "1,5");
  heap->Free(text);
  text = nullptr;
  EXPECT_EQ(suggest->GetSuggestion(1, heap, &text), QV_S_NOMOREITEMS);
  EXPECT_EQ(text, nullptr);
  suggest.p->Release();
  suggest.p = nullptr;
  page->Release();
  depends->SetHost(nullptr);
  host->Release();
  heap->Free(sc);
  heap->Free(tc);
  heap->Release();
  delete holder;
}

TEST(NumbersEndToEnd, DatesAndAmountsOfAnEnglishGermanDocument) {
  runtest::BindCoreTexts();
  numtest::BindTexts();
  Ptr<IProcessSegments> check;
  ASSERT_EQ(checktest::FromModule(u"QVNumbers.dll", IID_IProcessSegments, &check.p), S_OK);
  Ptr<IImportFilter> filter(runtest::XliffFilter());
  Ptr<IUnknown> languages(runtest::LanguageModule());
  // Numbers, dates and times, amounts; automatic corrections and every finding.
  ASSERT_EQ(checktest::LoadThroughPage(
                check, "<figures><val Name=\"options\">57</val><val Name=\"executechecks\">25</val></figures>"),
            S_OK);
  auto *holder = new runtest::ListHolder(languages);
  ASSERT_EQ(runtest::RunOneDocument(filter, check, QV_TEST_DATA "/PruefPlugins/numbers/locale.xlf", *holder), S_OK);
  holder->list->Commit();
  // Units 0 and 2 are localised correctly (5/12/2008 as 12.05.2008, $1,234.56 as
  // $1.234,56); unit 1 moves the date by one day, unit 3 changes the amount, unit 4 keeps
  // the English form.
  EXPECT_EQ(Findings(*holder),
            "1 1.2.1.1 Unmatched number | 5/12/2008 \xE2\x89\xA0 13.05.2008 [date] | w100 s:18-27 t:19-29\n"
            "3 1.2.1.1 Unmatched number | $1234.56 \xE2\x89\xA0 1243,56 $ [currency] | w100 s:9-18 t:16-25\n"
            "4 1.2.1.1 Unmatched number | $1234.56 \xE2\x89\xA0 1,23 $ [currency] | w100 s:9-18 t:16-25\n");
  std::string corrections;
  for (ULONG n = 0;; ++n) {
    REPLACEMENT r{};
    r.size = sizeof(REPLACEMENT);
    if (holder->list->GetReplacement(n, &r) != S_OK) break;
    corrections += std::to_string(r.segment) + " " + std::to_string(r.key1) + "-" + std::to_string(r.key2) + " \"" +
                   checktest::Narrow(r.text ? r.text : u"") + "\"\n";
  }
  // The source values in the target's conventions (the amount keeps its currency).
  EXPECT_EQ(corrections, "1 19-29 \"12.05.2008\"\n3 16-25 \"1234,56 $\"\n4 16-25 \"1234,56 $\"\n");
  delete holder;
}

// Professional English to German pairs at the check's defaults (no settings page) and with
// written numbers switched off: a number the source writes as a word ("two", or "one", which
// is also an article), a hyphen between a word and digits, an afternoon time with "p.m." and
// a version number kept after its name give no finding; each planted change does.
TEST(NumbersEndToEnd, ProfessionalPairsGiveOnlyTheirPlantedFaults) {
  runtest::BindCoreTexts();
  numtest::BindTexts();
  const struct {
    const char *name, *settings, *findings;
  } runs[] = {
      {"the defaults", "<figures/>",
       "1 1.2.1.1 Unmatched number | two \xE2\x89\xA0 3 [written number] | w100 s:33-36 t:23-24\n"
       "3 1.2.1.1 Unmatched number | 4:00:00 PM \xE2\x89\xA0 04:00:00 [time] | w100 s:26-35 t:15-20\n"
       "5 1.2.1.1 Unmatched number | 1.8 \xE2\x89\xA0 1,9 [number] | w100 s:19-22 t:20-23\n"
       "7 1.2.2.3 Source missing number | [number] 2 | w80 s:0-0 t:14-15\n"},
      {"without written numbers", "<figures><val Name=\"executechecks\">25</val></figures>",
       "1 1.2.2.3 Source missing number | [number] 3 | w80 s:0-0 t:23-24\n"
       "3 1.2.1.1 Unmatched number | 4:00:00 PM \xE2\x89\xA0 04:00:00 [time] | w100 s:26-35 t:15-20\n"
       "5 1.2.1.1 Unmatched number | 1.8 \xE2\x89\xA0 1,9 [number] | w100 s:19-22 t:20-23\n"
       "7 1.2.2.3 Source missing number | [number] 2 | w80 s:0-0 t:14-15\n"},
  };
  for (const auto &run : runs) {
    SCOPED_TRACE(run.name);
    Ptr<IProcessSegments> check;
    ASSERT_EQ(checktest::FromModule(u"QVNumbers.dll", IID_IProcessSegments, &check.p), S_OK);
    Ptr<IImportFilter> filter(runtest::XliffFilter());
    Ptr<IUnknown> languages(runtest::LanguageModule());
    ASSERT_EQ(checktest::LoadThroughPage(check, run.settings), S_OK);
    auto *holder = new runtest::ListHolder(languages);
    ASSERT_EQ(runtest::RunOneDocument(filter, check, QV_TEST_DATA "/PruefPlugins/numbers/professional.xlf", *holder),
              S_OK);
    holder->list->Commit();
    EXPECT_EQ(Findings(*holder), run.findings);
    delete holder;
  }
}

TEST(NumbersEndToEnd, APhoneNumberPairsBeforeTheNumbersInsideIt) {
  runtest::BindCoreTexts();
  numtest::BindTexts();
  Ptr<IProcessSegments> check;
  ASSERT_EQ(checktest::FromModule(u"QVNumbers.dll", IID_IProcessSegments, &check.p), S_OK);
  Ptr<IImportFilter> filter(runtest::XliffFilter());
  Ptr<IUnknown> languages(runtest::LanguageModule());
  // Numbers, dates, amounts and phone numbers; every finding.
  ASSERT_EQ(checktest::LoadThroughPage(
                check, "<figures><val Name=\"options\">56</val><val Name=\"executechecks\">537</val></figures>"),
            S_OK);
  auto *holder = new runtest::ListHolder(languages);
  ASSERT_EQ(runtest::RunOneDocument(filter, check, QV_TEST_DATA "/PruefPlugins/numbers/phones.xlf", *holder), S_OK);
  holder->list->Commit();
  // Unit 0 writes the international number in the national form: nothing, not the country
  // code as a missing number. Unit 1 changes a digit, unit 2 leaves the number out: one
  // finding each, of the phone number. Units 3 and 4 hold an address whose digit groups the
  // phone validator reads as bare subscriber numbers, which never compare equal: unit 3
  // gives one finding of the whole address, unit 4 (unchanged) none.
  EXPECT_EQ(Findings(*holder),
            "1 1.2.1.1 Unmatched number | +49 301234567 \xE2\x89\xA0 +49 (0)301234568 [phone number] | w100 s:11-25 "
            "t:26-37\n"
            "2 1.2.1.2 Missing number | [phone number] +49 301234567 | w100 s:11-25 t:0-0\n"
            "3 1.2.1.1 Unmatched number | 192.168.1.20 \xE2\x89\xA0 192.168.1.21 [line] | w100 s:34-46 t:37-49\n");
  delete holder;
}

TEST(NumbersEndToEnd, DatesTimesAndAmountsOfAnEnglishFrenchDocument) {
  runtest::BindCoreTexts();
  numtest::BindTexts();
  Ptr<IProcessSegments> check;
  ASSERT_EQ(checktest::FromModule(u"QVNumbers.dll", IID_IProcessSegments, &check.p), S_OK);
  Ptr<IImportFilter> filter(runtest::XliffFilter());
  Ptr<IUnknown> languages(runtest::LanguageModule());
  // Numbers, dates and times, amounts and phone numbers.
  ASSERT_EQ(checktest::LoadThroughPage(
                check, "<figures><val Name=\"options\">56</val><val Name=\"executechecks\">537</val></figures>"),
            S_OK);
  auto *holder = new runtest::ListHolder(languages);
  ASSERT_EQ(runtest::RunOneDocument(filter, check, QV_TEST_DATA "/PruefPlugins/numbers/locale_fr.xlf", *holder), S_OK);
  holder->list->Commit();
  // French forms are clean (1 234,56 $ with the narrow no-break space, 12/05/2008, 22:30,
  // 1 234,5); unit 1 changes the amount, unit 3 moves the date by one day.
  EXPECT_EQ(Findings(*holder),
            "1 1.2.1.1 Unmatched number | $1234.56 \xE2\x89\xA0 1243,56 $ [currency] | w100 s:9-18 t:9-19\n"
            "3 1.2.1.1 Unmatched number | 5/12/2008 \xE2\x89\xA0 11/05/2008 [date] | w100 s:18-27 t:21-31\n");
  delete holder;
}

}  // namespace

namespace {

// Opt-in: QV_NUMBERS_FILE names an XLIFF document whose findings are printed (for
// reading a real document's findings; nothing is compared); QV_NUMBERS_CHECKS the enable
// word (25 by default).
TEST(NumbersEndToEnd, FindingsOfAGivenDocument) {
  const char *path = std::getenv("QV_NUMBERS_FILE");
  if (!path || !*path) GTEST_SKIP() << "QV_NUMBERS_FILE not set";
  runtest::BindCoreTexts();
  numtest::BindTexts();
  Ptr<IProcessSegments> check;
  ASSERT_EQ(checktest::FromModule(u"QVNumbers.dll", IID_IProcessSegments, &check.p), S_OK);
  Ptr<IImportFilter> filter(runtest::XliffFilter());
  Ptr<IUnknown> languages(runtest::LanguageModule());
  std::string checks = std::getenv("QV_NUMBERS_CHECKS") ? std::getenv("QV_NUMBERS_CHECKS") : "25";
  ASSERT_EQ(checktest::LoadThroughPage(check, "<figures><val Name=\"options\">57</val><val Name=\"executechecks\">" +
                                                  checks + "</val></figures>"),
            S_OK);
  auto *holder = new runtest::ListHolder(languages);
  ASSERT_EQ(runtest::RunOneDocument(filter, check, path, *holder), S_OK);
  holder->list->Commit();
  std::printf("%s", Findings(*holder).c_str());
  delete holder;
}

}  // namespace

namespace {

TEST(NumbersEndToEnd, HexadecimalAddressesWordsRomanAndLines) {
  runtest::BindCoreTexts();
  numtest::BindTexts();
  Ptr<IProcessSegments> check;
  ASSERT_EQ(checktest::FromModule(u"QVNumbers.dll", IID_IProcessSegments, &check.p), S_OK);
  Ptr<IImportFilter> filter(runtest::XliffFilter());
  Ptr<IUnknown> languages(runtest::LanguageModule());
  // Numbers, Roman numerals, written numbers, IP addresses, hexadecimal numbers and lines.
  ASSERT_EQ(checktest::LoadThroughPage(
                check, "<figures><val Name=\"options\">57</val><val Name=\"executechecks\">8519</val></figures>"),
            S_OK);
  auto *holder = new runtest::ListHolder(languages);
  ASSERT_EQ(runtest::RunOneDocument(filter, check, QV_TEST_DATA "/PruefPlugins/numbers/kinds.xlf", *holder), S_OK);
  holder->list->Commit();
  // 0x1f is the value of 0x1F in lower case; "twelve" pairs with 12, XIV with 14 and IV
  // with IV; the 65 numbers against 64 are paired on their line items only; unit 5 is clean.
  EXPECT_EQ(Findings(*holder),
            "0 1.2.1.9 Expected target number format not found | 0x1F \xE2\x89\xA0 0x1F [hexadecimal] | w100 "
            "s:16-20 t:25-29\n"
            "1 1.2.1.1 Unmatched number | 192.168.0.1 \xE2\x89\xA0 192.168.0.2 [IP address] | w100 s:11-22 t:30-41\n"
            "4 1.2.1.11 Too many numbers | [line] 65 | w100 s:190-192 t:0-0\n");
  delete holder;
}

TEST(NumbersEndToEnd, NumerationsAndCommonAndExpressionExclusions) {
  runtest::BindCoreTexts();
  numtest::BindTexts();
  Ptr<IProcessSegments> check;
  ASSERT_EQ(checktest::FromModule(u"QVNumbers.dll", IID_IProcessSegments, &check.p), S_OK);
  Ptr<IImportFilter> filter(runtest::XliffFilter());
  Ptr<IUnknown> languages(runtest::LanguageModule());
  // Numbers, numerations and exclusions: "ISO 9001" as a common exclusion injected for the
  // run, part codes by an expression of the own list.
  ASSERT_EQ(checktest::LoadThroughPage(
                check, "<figures><val Name=\"options\">57</val><val Name=\"executechecks\">1153</val>"
                       "<NumTyp CLSID=\"{AD79A824-130B-4F87-A6A1-775821A0CDB4}\">"
                       "<item option=\"0\" src=\"ISO 9001\" dst=\"ISO 9001\"/></NumTyp>"
                       "<NumTyp CLSID=\"{B06A773D-D806-4E49-B02B-069F36406DCF}\">"
                       "<item option=\"1\" src=\"[A-Z]{2}-[0-9]+\" dst=\"[A-Z]{2}-[0-9]+\"/></NumTyp>"
                       "</figures>"),
            S_OK);
  auto *holder = new runtest::ListHolder(languages);
  ASSERT_EQ(runtest::RunOneDocument(filter, check, QV_TEST_DATA "/PruefPlugins/numbers/numerations.xlf", *holder),
            S_OK);
  holder->list->Commit();
  // "ISO 9001" and the part codes pair by their entries (AB-1234 against AB-1243 too:
  // the entry has no content match); '1.2.' pairs with '1.2' and '2.4.' with '2.4'; only
  // the changed chapter number is reported.
  EXPECT_EQ(Findings(*holder),
            "3 1.2.1.1 Unmatched number | 1.2. \xE2\x89\xA0 1.3. [Numeration] | w100 s:8-11 t:8-11\n");
  delete holder;
}

}  // namespace
