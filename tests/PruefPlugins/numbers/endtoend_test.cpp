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

}  // namespace
