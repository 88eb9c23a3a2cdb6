// The terminology check's objects: identifiers of both directions, the run mode, the
// configuration exchange, the settings and their user-mode limits, and the findings of
// small segments against a CSV term book read by the CSV term source with the real
// en-US and de-DE language objects.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <win32/qvtest.h>
#include "plugin.h"
#include "processpage.h"
#include "user/golden.h"
#include "pluginshell/settingsstring.h"
#include "settings/settingstext.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"
#include "termfakes.h"
#include "termhost.h"
#include "texts.h"

using termtest::CRecordingList;
using termtest::CSegment;
using termtest::CTermHost;

namespace {

// Converts a UTF-16 string for comparison with a narrow literal. A null pointer counts as an empty
// string, so a missing name or text shows up as a failed comparison with readable output instead
// of a crash in the conversion.
std::string N(const WCHAR *s) { return checktest::Narrow(s ? s : u""); }

// Collects the identifiers of a check by asking for index 0, 1, 2 and so on until GetErrorId
// answers something other than S_OK. No count is asked for, so a check that answered S_OK for
// every index would keep this loop running; the first refusal is the only end of the list.
std::vector<std::string> Ids(iQVP_Term3 &check) {
  std::vector<std::string> out;
  for (ULONG i = 0;; ++i) {
    WCHAR buffer[32];
    // The size is both input and output: it goes in as the room in the buffer and comes back as
    // the length of the text. It is therefore set anew in every round; left alone, the short
    // length of one identifier would become the buffer room for the next.
    ULONG size = 32;
    if (check.GetErrorId(i, buffer, &size) != S_OK) break;
    out.push_back(checktest::Narrow(std::u16string(buffer, size)));
  }
  return out;
}

// Connects the text table with the module's resources. The static variable is initialised through
// the lambda the first time a test gets here, so later calls do nothing, and the module handle is
// not given back, which keeps the texts available to all tests of the process.
void BindTexts() {
  static bool bound = [] {
    TermTexts().Bind(LoadLibraryW(u"QVTermCheck.dll"));
    return true;
  }();
  (void)bound;
}

// Compares a check that owns a nested check for the opposite direction (constructed with true)
// with one that has none. The outer check lists 17 identifiers and the lone one 14; the difference
// of three is the 1.10 group at the end, which belongs to the nested check. Both directions share
// one class id but have their own order numbers, 801 and 802.
TEST(TermCheckObjects, IdentifiersOfBothDirections) {
  BindTexts();
  auto *outer = new iQVP_Term3(true);
  auto *alone = new iQVP_Term3(false);
  std::vector<std::string> ids = Ids(*outer);
  // An ASSERT and not an EXPECT, since the statements below index the vector and step three back
  // from its end; with a shorter list they would reach outside it.
  ASSERT_EQ(ids.size(), 17u);
  EXPECT_EQ(ids[0], "1.1");
  EXPECT_EQ(std::vector<std::string>(ids.end() - 3, ids.end()),
            (std::vector<std::string>{"1.10", "1.10.2.1", "1.10.2.8"}));
  EXPECT_EQ(Ids(*alone).size(), 14u);
  LONG order = 0;
  outer->GetOrder(&order);
  EXPECT_EQ(order, 801);
  outer->InverseObject()->GetOrder(&order);
  EXPECT_EQ(order, 802);
  CLSID a{}, b{};
  outer->GetClassID(&a);
  outer->InverseObject()->GetClassID(&b);
  EXPECT_TRUE(IsEqualGuid(a, b));
  EXPECT_TRUE(IsEqualGuid(a, CLSID_QVTermCheck));

  // The length is a capacity that includes the terminator. With 1 there is room for the terminator
  // alone, so the call succeeds and reports 0 characters; with 0 even the terminator must not be
  // written. The first character is set back to x in between, because the call with length 1 may
  // have replaced it.
  WCHAR buffer[64] = {u'x', u'y'};
  ULONG size = 1;
  EXPECT_EQ(outer->GetErrorText(u"1.1.1.1", buffer, &size), S_OK);
  EXPECT_EQ(size, 0u) << "a length of 1 copies nothing";
  buffer[0] = u'x';
  size = 0;
  EXPECT_EQ(outer->GetErrorText(u"1.1.1.1", buffer, &size), S_OK);
  EXPECT_EQ(buffer[0], u'x') << "a length of 0 writes nothing";
  // The same rule for identifiers: index 3 exists, so the answer is S_OK, but with no room the x
  // of the previous step must still stand in the buffer.
  size = 0;
  EXPECT_EQ(outer->GetErrorId(3, buffer, &size), S_OK);
  EXPECT_EQ(buffer[0], u'x');
  size = 64;
  EXPECT_EQ(outer->GetErrorText(u"1.10.2.1", buffer, &size), S_OK) << "answered by the nested check";
  EXPECT_EQ(N(buffer), "Term not found in source");
  size = 64;
  // Without a nested check nobody knows the identifier 1.10.2.1. The two methods refuse it with
  // different codes, E_FAIL for the text and E_INVALIDARG for the enabled state, and a caller that
  // looks at the code has to expect both.
  EXPECT_EQ(alone->GetErrorText(u"1.10.2.1", buffer, &size), E_FAIL);
  int enabled = 0;
  EXPECT_EQ(alone->IsErrorEnabled(u"1.10.2.1", &enabled), E_INVALIDARG);
  EXPECT_EQ(outer->IsErrorEnabled(u"1.10.2.1", &enabled), S_OK);
  EXPECT_EQ(enabled, 1);

  // The module's icon at the two sizes the call asks for.
  HICON large = nullptr, small = nullptr;
  IExtractIconW *icons = outer;
  EXPECT_EQ(icons->Extract(nullptr, 0, &large, &small, (32u << 16) | 16u), S_OK);
  EXPECT_NE(large, nullptr);
  EXPECT_NE(small, nullptr);
  // The icons handed out by Extract belong to the caller, so the test destroys them. Each is
  // checked for null first because the expectations above do not stop the test when an icon is
  // missing.
  if (large) DestroyIcon(large);
  if (small) DestroyIcon(small);

  // The count starts at 5 so that the 0 afterwards proves that the call wrote it. Null arrays are
  // answered with the error for a too small buffer, and the count is set even though the call
  // fails.
  ULONG count = 5;
  EXPECT_EQ(outer->GetTaggedItems(nullptr, nullptr, &count), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(count, 0u);
  // The nested check is not released here: InverseObject gives a borrowed pointer, and the nested
  // object goes with the outer one. Nothing obtained from InverseObject may be used after this.
  outer->Release();
  alone->Release();
}

// ---- settings ----

struct LOADED {
  // One configuration and the state it must produce. The option bits are compared over the low 24
  // bits, with 0x1000 taken out on both sides; the excluded and required masks describe which
  // words count as repeated, and tagItems is the number of patterns that survive loading.
  std::string xml;
  int runMode;
  DWORD options;  // masked with 0x7FFFFF
  int minLength;
  DWORD excluded, required;
  size_t tagItems;
};

TEST(TermCheckSettings, LoadedValues) {
  // The first case gives the defaults, and the others differ from it by what their XML says. For
  // example, report_recurring adds 0x100. Turning limitmessage off and giving an unusable termtext
  // takes 0x2000 and 0x800000 away, so 0x842080 becomes 0x40080. With hasdigits 0 and noonlydigits
  // 1 the bit 0x100 moves from required (0x118 to 0x18) to excluded. Of three tag items the one
  // without a closing text is dropped, which leaves 2.
  const LOADED cases[] = {
      {"<qvterm3/>", 1, 0x842080 | 0x1000, 3, 0, 0x118, 0},
      {"<qvterm3><val Name=\"report_recurring\">1</val><val Name=\"both_in_one\">3</val></qvterm3>", 3,
       0x842080 | 0x1000 | 0x100, 3, 0, 0x118, 0},
      {"<qvterm3><val Name=\"limitmessage\">0</val><val Name=\"termtext\">x</val>"
       "<val Name=\"recurring_minlen\">5</val></qvterm3>",
       1, 0x40080 | 0x1000, 5, 0, 0x118, 0},
      {"<qvterm3><val Name=\"recurring_hasdigits\">0</val><val Name=\"recurring_noonlydigits\">1</val></qvterm3>", 1,
       0x842080 | 0x1000, 3, 0x100, 0x18, 0},
      {"<qvterm3><taglist><item><open>[</open><close>]</close></item><item><open>{</open></item>"
       "<item><open>a</open><close>b</close><flags>1</flags></item></taglist></qvterm3>",
       1, 0x842080 | 0x1000, 3, 0, 0x118, 2},
  };
  for (const LOADED &c : cases) {
    auto *check = new iQVP_Term3(true);
    // The bit 0x1000 is set before loading and masked out of the comparison below, so the result
    // of a case does not depend on what loading does with this one option.
    check->SetOptions(check->Options() | 0x1000);  // examine_tagged etc. unchanged when missing
    ASSERT_EQ(checktest::LoadThroughPage(static_cast<IPlugIn *>(check), c.xml), S_OK) << c.xml;
    EXPECT_EQ(check->RunMode(), c.runMode) << c.xml;
    EXPECT_EQ(check->Options() & 0xFFFFFF & ~DWORD(0x1000), c.options & ~DWORD(0x1000)) << c.xml;
    EXPECT_EQ(check->Recurring().minLength, c.minLength) << c.xml;
    EXPECT_EQ(check->Recurring().excluded, c.excluded) << c.xml;
    EXPECT_EQ(check->Recurring().required, c.required) << c.xml;
    EXPECT_EQ(check->TaggedItems().size(), c.tagItems) << c.xml;
    // Loading also fills the nested check. Since none of the cases names a term book, the nested
    // check has to answer S_FALSE; S_OK here would mean that it believes it has terms.
    EXPECT_EQ(check->InverseObject()->HasTerms(), S_FALSE) << "nothing to copy without term books";
    check->Release();
  }
}

// LimitOptions is a pure function of the option bits and the user mode, so it is tested without an
// object. Mode 0 discards the input and gives a fixed pair of options, also for input 0. Mode 1
// keeps three of the five options, dropping the one for groups and the one for refused findings.
// The modes 2, 5 and 100 keep the input. The learning option is added in every row.
TEST(TermCheckSettings, UserModeLimits) {
  const DWORD all = TO_SHOW_FOUND | TO_TERMMATCH | TO_SHOWALLERRORS | TO_IGNOREGROUPS | TO_TUTORA_REFUSED;
  const struct {
    int mode;
    DWORD in, out;
  } cases[] = {
      {0, all, TO_FIND_UNIQUE | TO_LEARNING},
      {0, 0, TO_FIND_UNIQUE | TO_LEARNING},
      {1, all, TO_SHOW_FOUND | TO_TERMMATCH | TO_SHOWALLERRORS | TO_LEARNING},
      {2, all, all | TO_LEARNING},
      {5, all, all | TO_LEARNING},
      {100, 0, TO_LEARNING},
  };
  for (const auto &c : cases) EXPECT_EQ(iQVP_Term3::LimitOptions(c.in, c.mode), c.out) << c.mode;
}

// Saves the check into a new document and turns the result into one comparable string: "key=value
// " for each requested key that can be read back, in the order of the keys, then "item " for each
// saved tag item. A key that was not written is left out without an error, so the expected string
// also shows which keys exist.
std::string Saved(iQVP_Term3 *check, std::vector<std::string> keys) {
  qvtest::Ptr<IQVXmlDocument> doc;
  qvtest::Ptr<IQVXmlNode> node;
  EXPECT_EQ(checktest::SettingsNode("<qvterm3/>", &doc, &node), S_OK);
  EXPECT_EQ(check->SaveSettings(doc, node), S_OK);
  std::string out;
  for (const std::string &k : keys) {
    WCHAR text[300] = {};
    // Widens the key character by character, which is right for the plain ASCII setting names used
    // here and would not be for anything else.
    std::u16string key(k.begin(), k.end());
    if (ReadSettingString(*check, doc, node, key.c_str(), text, 300) == S_OK) out += k + "=" + N(text) + " ";
  }
  // The tag list as saved.
  iMallocHeap *heap = new iMallocHeap;
  if (IQVXmlNode *list = FindChildElement(node, nullptr, u"taglist", nullptr, nullptr, nullptr)) {
    // Each element found is a reference of its own and has to be released. The successor is looked
    // up before the current item is released, because the search starts from the current item; in
    // the opposite order it would start from a pointer that has already been given up.
    for (IQVXmlNode *item = FindChildElement(list, nullptr, u"item", nullptr, nullptr, nullptr); item;) {
      out += "item ";
      IQVXmlNode *next = FindChildElement(list, item, u"item", nullptr, nullptr, nullptr);
      item->Release();
      item = next;
    }
    list->Release();
  }
  heap->Release();
  return out;
}

// Loads a configuration, saves it, loads the saved form into a second check and saves again. A
// value may change its spelling on the first save: report_recurring is given as 1 and written as
// 256, the value of its bit. After that the text must be stable, which is why the second save is
// compared with the first and not with the XML given at the start.
TEST(TermCheckSettings, SaveLoadSaveKeepsTheMembersAndTheNestedCopy) {
  auto *check = new iQVP_Term3(true);
  ASSERT_EQ(checktest::LoadThroughPage(static_cast<IPlugIn *>(check),
                                       "<qvterm3><val Name=\"report_recurring\">1</val>"
                                       "<val Name=\"recurring_hasdigits\">1</val><val Name=\"examine_tagged\">2</val>"
                                       "<taglist><item><open>[</open><close>]</close><flags>1</flags></item>"
                                       "<item><open>{</open></item></taglist></qvterm3>"),
            S_OK);
  const std::vector<std::string> keys = {"report_recurring", "recurring_hasdigits", "examine_tagged",
                                         "limitmessage", "recurring_minlen", "both_in_one"};
  const std::string first = Saved(check, keys);
  // A single item appears although two were given, since the one with the opening text { has no
  // closing text and was dropped on loading. The keys that were not in the XML, such as
  // recurring_minlen, are written with their defaults, so a saved configuration does not depend on
  // later defaults for these keys.
  EXPECT_EQ(first,
            "report_recurring=256 recurring_hasdigits=1 examine_tagged=2 limitmessage=8192 recurring_minlen=3 "
            "both_in_one=1 item ");
  // Read back what was saved: the same members, and the same text again.
  qvtest::Ptr<IQVXmlDocument> doc;
  qvtest::Ptr<IQVXmlNode> node;
  ASSERT_EQ(checktest::SettingsNode("<qvterm3/>", &doc, &node), S_OK);
  ASSERT_EQ(check->SaveSettings(doc, node), S_OK);
  // The second check loads the node directly, without the settings page that the first one went
  // through, so the two ways of loading have to arrive at the same members.
  auto *again = new iQVP_Term3(true);
  again->LoadSettings(doc, node);
  EXPECT_EQ(again->Options(), check->Options());
  EXPECT_EQ(again->Recurring().excluded, check->Recurring().excluded);
  EXPECT_EQ(again->Recurring().separators, check->Recurring().separators);
  ASSERT_EQ(again->TaggedItems().size(), 1u);
  EXPECT_EQ(again->TaggedItems()[0].flags, 1u);
  EXPECT_EQ(Saved(again, keys), first);
  check->Release();
  again->Release();
}

// Builds a predefined data source in a profile and checks that it arrives as an alias, then that
// the user mode from the same profile limits what is saved. The check reaches the profile through
// its host, so the profile is complete and set in the host before SetHost is called.
TEST(TermCheckSettings, ProfileGivesAliasesAndTheUserMode) {
  auto *profile = new qvtest::FakeProfile;
  const GUID id = {0x35FE5F5B, 0xB92F, 0x436E, {0xAA, 0x40, 0xE2, 0xE7, 0x9C, 0x54, 0xB0, 0x78}};
  // The record starts with the 16 bytes of the source's class id as they lie in memory. Two texts
  // follow, the connection and the display name, each in UTF-16 with its own terminator. The
  // connection is made long on purpose, so that the value exceeds a short first read.
  std::vector<BYTE> record(reinterpret_cast<const BYTE *>(&id), reinterpret_cast<const BYTE *>(&id) + 16);
  for (const std::u16string &text : {std::u16string(u"C:\\terms\\a long path to the book.csv"), std::u16string(u"Book")}) {
    // Each character is written low byte first and then high byte, so the letter B (0x42) becomes
    // the bytes 42 00. The two zero bytes after the loop are the terminator that separates the
    // path from the name and ends the record.
    for (char16_t c : text) record.push_back(static_cast<BYTE>(c)), record.push_back(static_cast<BYTE>(c >> 8));
    record.push_back(0), record.push_back(0);
  }
  profile->binaries[{u"Predefined", u"DataSource"}] = record;
  profile->values[QVPROF_USERMODE] = 0;
  auto *host = new CTermHost;
  host->profile = profile;
  auto *check = new iQVP_Term3(true);
  static_cast<IPlugIn *>(check)->SetHost(static_cast<ILogFile *>(host));
  ASSERT_EQ(check->Aliases().Count(), 1) << "read again with room for the whole value";
  const WCHAR *name = nullptr;
  check->Aliases().Get(0, nullptr, nullptr, &name);
  EXPECT_EQ(N(name), "Book");
  // The option is removed by hand and still comes out as 4096 in the saved settings, because in
  // user mode 0 the limits put it back, as the second row of the limits test shows for an input of
  // 0.
  check->SetOptions(check->Options() & ~DWORD(TO_FIND_UNIQUE));
  EXPECT_EQ(Saved(check, {"find_unique"}), "find_unique=4096 ") << "user mode 0 does not offer it";
  // The check is detached from the host while host and profile still exist, and only then are the
  // three objects released, in the order from user to used.
  static_cast<IPlugIn *>(check)->SetHost(nullptr);
  check->Release();
  host->Release();
  profile->Release();
}

// ---- findings ----

std::string Attr(const std::string &s) {
  std::string out;
  // Escapes the ampersand and the double quote and leaves all other characters alone. The
  // connection text needs both: it joins its parts with an ampersand, and its condition has quotes
  // around a word. Text with an opening angle bracket must not be passed through here, since it
  // would stay as it is.
  for (char c : s) out += c == '&' ? std::string("&amp;") : c == '"' ? std::string("&quot;") : std::string(1, c);
  return out;
}

// A UTF-16 term book "Term;Translation;Case;Status" in a fresh folder; its book element.
std::string Book(const std::string &folder, const std::u16string &rows) {
  // The folder is made fresh for each call, so rows of an earlier run cannot be read by mistake.
  // Two books given the same folder name replace each other, and for that reason runs that exist
  // side by side need different names.
  std::filesystem::path file = qvtest::FreshFolder(folder) / "terms.csv";
  std::u16string text = u"\ufeffTerm;Translation;Case;Status\r\n" + rows;
  // Writes the code units as raw bytes, two per character, after the byte order mark that tells
  // the reader the encoding. Binary mode keeps the line ends as they are. The stream is a
  // temporary, so the file is closed at the end of this statement and complete before a check
  // opens it.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char *>(text.data()), static_cast<std::streamsize>(text.size() * 2));
  // The class id is that of the CSV source, and the field attributes name columns from the header
  // row written above, so the two must be changed together. The condition in the command compares
  // the Status column with a word that a single row of kRows contains, the rendering Fileserver;
  // the watch list findings depend on it.
  return "<wordbooks><book CLSID=\"{35FE5F5B-B92F-436E-AA40-E2E79C54B078}\" FLD_SRC=\"Term\" "
         "FLD_DST=\"Translation\" FLD_SRC_CS=\"Case\" State=\"3\" ifSEP=\";\" sLCID=\"0\" tLCID=\"0\"><command>" +
         Attr(file.string() + "?dr=1&tpr=Status == \"forbidden\"") + "</command></book></wordbooks>";
}

const std::u16string kRows = u"toolbar;Symbolleiste;0;\r\n"
                             u"file server;Dateiserver;0;\r\n"
                             u"file server;Fileserver;0;forbidden\r\n"
                             u"database;Datenbank;0;\r\n"
                             u"print queue;Druckwarteschlange;0;\r\n";

// The objects of one run as plain pointers. Nothing is released automatically: Stop has to be
// called at the end, and it treats the members differently, releasing the counted objects and
// deleting the two languages.
struct RUN {
  CTermHost *host;
  iQVP_Term3 *check;
  CRecordingList *list;
  checktest::CLanguage *english, *german;
};

RUN StartWithBooks(const std::string &settings);

// Adds a term book to the options and starts a run on it. The counter gives every run its own
// folder (termfix0, termfix1 and so on), so a test can keep two runs open at once without one
// overwriting the book of the other.
RUN Start(const std::string &options, const std::u16string &rows = kRows) {
  static int n = 0;
  return StartWithBooks(options + Book("termfix" + std::to_string(n++), rows));
}

// A run over the given "qvterm3" content (options and "wordbooks").
RUN StartWithBooks(const std::string &settings) {
  BindTexts();
  RUN r{new CTermHost, new iQVP_Term3(true), new CRecordingList, new checktest::CLanguage(0x409),
        new checktest::CLanguage(0x407)};
  // The CSV source becomes the first member of the host, before the check gets the host. Tests
  // that add further modules put them behind it and later cut the list back to one entry, which
  // relies on this position.
  r.host->members.push_back(termtest::CsvSource());
  static_cast<IPlugIn *>(r.check)->SetHost(static_cast<ILogFile *>(r.host));
  EXPECT_EQ(checktest::LoadThroughPage(static_cast<IPlugIn *>(r.check), "<qvterm3>" + settings + "</qvterm3>"), S_OK);
  // The order is the one a real run has: settings, BeginRun, SetLanguages, BeginFile. SetLanguages
  // is the step that reads the term books, so the configuration must be in place before it. A test
  // that adds modules afterwards repeats these three calls, because the check looks for them at
  // the start of a run.
  r.check->BeginRun(r.list, nullptr);
  r.check->SetLanguages(*r.english, *r.german);
  r.check->BeginFile(r.list, nullptr);
  return r;
}

// Ends the file and the run, detaches the host and then releases. The languages come last, since
// the check has been given their parsers and must be gone before they are deleted. Tests that have
// already ended the file or the run still come here, so both end calls have to tolerate being
// repeated.
void Stop(RUN &r) {
  r.check->EndFile(nullptr);
  r.check->EndRun(nullptr);
  static_cast<IPlugIn *>(r.check)->SetHost(nullptr);
  r.check->Release();
  r.list->Release();
  r.host->Release();
  delete r.english;
  delete r.german;
}

// A segment and the exact list of findings it must give; an empty list means that the segment must
// stay silent. A finding is written as identifier, percentage, title, text and then the ranges in
// source (s) and target (t), with an exclusive end: "toolbar" in "Open the toolbar." is s:9-16.
struct FINDING_CASE {
  const char *name;
  std::u16string source, target;
  std::vector<std::string> findings;
};

// Runs all cases through one check, clearing the recorded findings before each segment. The cases
// therefore share a run and a loaded term book, and a case that depended on the one before it
// would show here. The parser of the English language is asserted first, as without it no term can
// be matched.
void RunCases(const std::string &options, const std::vector<FINDING_CASE> &cases,
              const std::u16string &rows = kRows) {
  RUN r = Start(options, rows);
  ASSERT_NE(static_cast<IParseTable *>(*r.english), nullptr);
  for (const FINDING_CASE &c : cases) {
    r.list->findings.clear();
    CSegment s(*r.english, *r.german, c.source, c.target);
    EXPECT_EQ(r.check->ProcessSegment(&s.data), S_OK) << c.name;
    EXPECT_EQ(r.list->findings, c.findings) << c.name;
  }
  Stop(r);
}

// Shows how the percentage and the identifier come about with no options set. A term that is the
// whole segment gives 100, or 90 when its case differs; inside a longer text the same two give 80
// and 75. A source term standing unchanged in the target has an identifier of its own and 90. A
// forbidden rendering is reported only when no allowed one is there, and an empty or blank target
// gives nothing.
TEST(TermCheckFindings, DefaultOptions) {
  RunCases("", {
      {"term alone, no rendering", u"Toolbar", u"Werkzeugleiste",
       {"1.1.1.1 90 Term not found | For \"Toolbar\" term \"Symbolleiste\" not found. s:0-7"}},
      {"exact term alone", u"toolbar", u"Werkzeugleiste",
       {"1.1.1.1 100 Term not found | For \"toolbar\" term \"Symbolleiste\" not found. s:0-7"}},
      {"case-insensitive inside a longer text", u"Open the Toolbar settings.", u"Öffnen Sie die Einstellungen.",
       {"1.1.1.1 75 Term not found | For \"Toolbar\" term \"Symbolleiste\" not found. s:9-16"}},
      {"term left in the source language", u"Click toolbar.", u"Klicken Sie auf toolbar.",
       {"1.1.1.10 90 Term not found | For \"toolbar\" term \"Symbolleiste\" not found. s:6-13 t:16-23"}},
      {"rendering found", u"Open the toolbar.", u"Öffnen Sie die Symbolleiste.", {}},
      {"forbidden rendering", u"Restart the file server.", u"Starten Sie den Fileserver neu.",
       {"1.1 1 Watch list word | file server \u2192 Fileserver s:12-23 t:16-26 state:1"}},
      {"allowed rendering beside a forbidden one", u"Restart the file server.", u"Starten Sie den Dateiserver neu.",
       {}},
      {"two-word term with one word missing", u"Clear the print queue.", u"Leeren Sie die Druckliste.",
       {"1.1.1.1 80 Term not found | For \"print queue\" term \"Druckwarteschlange\" not found. s:10-21"}},
      {"no term", u"Nothing here.", u"Nichts hier.", {}},
      {"empty target: the completeness check's finding", u"Open the database.", u"", {}},
      {"blank target", u"Open the database.", u"  ", {}},
      {"source word only inside a longer target word", u"Open the toolbar.", u"Öffnen Sie toolbarleiste.",
       {"1.1.1.1 80 Term not found | For \"toolbar\" term \"Symbolleiste\" not found. s:9-16"}},
  });
}

// The options here report found terms too and let a target word count once. In the second case the
// source has "database" twice and the target "Datenbank" once: the first occurrence takes the
// words at t:17-26, so nothing is left for the second at s:25-33, and it is reported as missing
// although the rendering is in the text.
TEST(TermCheckFindings, FoundTermsAndUniqueness) {
  RunCases("<val Name=\"termmatch\">65536</val><val Name=\"show_found\">32</val><val Name=\"find_unique\">4096</val>",
           {
               {"term found", u"Open the database.", u"Öffnen Sie die Datenbank.",
                {"1.1 1 Term found | database \u2192 Datenbank s:9-17 t:15-24"}},
               {"second occurrence on used words", u"Copy the database to the database.",
                u"Kopieren Sie die Datenbank.",
                {"1.1 1 Term found | database \u2192 Datenbank s:9-17 t:17-26",
                 "1.1.1.6 100 Not all term occurrences found | For \"database\" term \"Datenbank\" not found. s:25-33"}},
           });
}

// Repeated words are sought in the target. The range covers the whole group, and the percentages
// fit the share of the words that are repetitions: 1 of 2 gives 50, 2 of 3 gives 67. Punctuation
// between two equal words breaks the group, and single letters stay below the minimum length of 2
// set here.
TEST(TermCheckFindings, RepeatedWords) {
  RunCases("<val Name=\"report_recurring\">256</val><val Name=\"recurring_minlen\">2</val>",
           {
               {"die die", u"Save the file.", u"Speichern Sie die die Datei.",
                {"1.1.2.5 50 Duplicate words | die die t:14-21"}},
               {"case ignored", u"Save the file.", u"Die die Datei.", {"1.1.2.5 50 Duplicate words | Die die t:0-7"}},
               {"three words", u"x", u"das das das Ende", {"1.1.2.5 67 Duplicate words | das das das t:0-11"}},
               {"too short", u"x", u"a a b", {}},
               {"separator between", u"x", u"Wort, Wort", {}},
               {"digits counted", u"x", u"12 12", {"1.1.2.5 50 Duplicate words | 12 12 t:0-5"}},
           });
  // The same check with case sensitivity on, digits excluded and no minimum given. "Die die" are
  // then two different words, "12 12" is left out, and "an an" falls under the default minimum of
  // 3, while the run above with a minimum of 2 would have admitted words of two letters.
  RunCases("<val Name=\"report_recurring\">256</val><val Name=\"recurring_case\">512</val>"
           "<val Name=\"recurring_hasdigits\">0</val>",
           {
               {"case sensitive", u"x", u"Die die Datei.", {}},
               {"digits excluded", u"x", u"12 12", {}},
               {"minimum 3 by default on load", u"x", u"an an", {}},
           });
}

// When the source is nothing but the term, the whole target can be replaced. The record reads
// segment number, target range and new text: segment 4, characters 0 to 14, which is all of
// "Werkzeugleiste", becomes "Symbolleiste".
TEST(TermCheckFindings, AutomaticCorrectionOfATermAlone) {
  RUN r = Start("<val Name=\"auto_correct\">16</val>");
  CSegment s(*r.english, *r.german, u"toolbar", u"Werkzeugleiste", 4);
  r.check->ProcessSegment(&s.data);
  EXPECT_EQ(r.list->replacements, (std::vector<std::string>{"4 0-14 Symbolleiste"}));
  Stop(r);
}

// Pins the limit at its edge. 58 characters pass unchanged; from 59 on the first 59 are kept and
// dots are added, so a text of exactly 59 loses nothing and still gets the dots. In the last case
// a surrogate pair occupies the positions 58 and 59; a cut after 59 units would leave half of it,
// so the cut moves back to 58.
TEST(TermCheckFindings, LimitedValueKeepsSurrogatePairsWhole) {
  auto *check = new iQVP_Term3(false);
  const std::u16string short58(58, u'a');
  EXPECT_EQ(check->LimitValue(short58), short58);
  const std::u16string long59(59, u'a');
  EXPECT_EQ(check->LimitValue(long59), long59 + u"...");
  std::u16string pair = std::u16string(58, u'a') + u"\U0001F600" + u"bc";
  EXPECT_EQ(check->LimitValue(pair), std::u16string(58, u'a') + u"...") << "the pair is not cut";
  check->Release();
}

// With the value 2 only the nested check reports, looking up target terms and expecting their
// source terms. The finding therefore carries an identifier of the 1.10 group, names the German
// word first and has a target range, t:18-27, instead of a source range.
TEST(TermCheckFindings, TargetToSourceCheckFindsTargetTerms) {
  RunCases("<val Name=\"both_in_one\">2</val>",
           {
               {"target term without source term", u"Save the data.", u"Speichern Sie die Datenbank.",
                {"1.10.2.1 80 Term not found | For \"Datenbank\" term \"database\" not found. t:18-27"}},
               {"both present", u"Open the database.", u"Öffnen Sie die Datenbank.", {}},
           });
}

// ---- term loading ----

TEST(TermCheckLoading, SamePairLoadsOnceAndAMissingParserKeepsTheBooks) {
  // Follows the loading of terms through the host's log. The languages count as modified when the
  // pair differs from the last one or when a run has begun since; all five rows of the book are
  // loaded, the forbidden one included.
  RUN r = Start("");
  EXPECT_EQ(r.host->Count("SetLanguages: modified"), 1);
  EXPECT_EQ(r.host->Count("5 terms loaded"), 1);
  r.check->SetLanguages(*r.english, *r.german);
  EXPECT_EQ(r.host->Count("SetLanguages: modified"), 1) << "the same pair again";
  r.check->BeginRun(r.list, nullptr);
  r.check->SetLanguages(*r.english, *r.german);
  EXPECT_EQ(r.host->Count("SetLanguages: modified"), 2) << "every run loads again";
  // Without a target parser the rows are dropped but the data sources stay in the list. Dropping
  // the sources as well would lose the user's term books at the next save, and this is what the
  // following steps check in the saved XML.
  r.check->SetLanguages(*r.english, nullptr);
  EXPECT_EQ(r.check->DataSources().RowCount(), 0u);
  EXPECT_EQ(r.check->DataSources().Count(), 1u) << "the user's term book stays";
  qvtest::Ptr<IQVXmlDocument> doc;
  qvtest::Ptr<IQVXmlNode> node;
  ASSERT_EQ(checktest::SettingsNode("<qvterm3/>", &doc, &node), S_OK);
  ASSERT_EQ(r.check->SaveSettings(doc, node), S_OK);
  IQVXmlNode *books = FindChildElement(node, nullptr, u"wordbooks", nullptr, nullptr, nullptr);
  ASSERT_NE(books, nullptr);
  IQVXmlNode *book = FindChildElement(books, nullptr, u"book", nullptr, nullptr, nullptr);
  EXPECT_NE(book, nullptr) << "the next save still writes the book";
  if (book) book->Release();
  books->Release();
  // No new run is begun here. Going from a missing target parser back to the real one is a change
  // of the pair in itself, so the rows are read again.
  r.check->SetLanguages(*r.english, *r.german);
  EXPECT_EQ(r.check->DataSources().RowCount(), 5u);
  Stop(r);
}

// Checks the two ways in which a configuration gets from one check to another: the copy that the
// outer check makes for its nested one, and CopyFrom on an unrelated check. The nested copy loses
// the automatic correction and keeps everything else, including the flags of the tag items.
TEST(TermCheckLoading, CopyFromTakesTheOtherChecksTerms) {
  RUN r = Start("<val Name=\"report_recurring\">256</val><val Name=\"auto_correct\">16</val>"
                "<taglist><item><open>[</open><close>]</close><flags>1</flags></item></taglist>");
  iQVP_Term3 *nested = r.check->InverseObject();
  EXPECT_EQ(nested->DataSources().Count(), 1u) << "the nested check carries the configuration";
  EXPECT_EQ(nested->Options(), r.check->Options() & ~DWORD(TO_AUTO_CORRECT)) << "and never corrects";
  ASSERT_EQ(nested->TaggedItems().size(), 1u);
  EXPECT_EQ(nested->TaggedItems()[0].flags, 1u);
  auto *other = new iQVP_Term3(false);
  EXPECT_EQ(other->HasTerms(), S_FALSE);
  EXPECT_EQ(other->CopyFrom(static_cast<ITerminologyDataExchange *>(r.check)), S_OK);
  EXPECT_EQ(other->HasTerms(), S_OK);
  EXPECT_EQ(other->DataSources().Count(), 1u);
  EXPECT_EQ(other->Options() & TO_RECURRING, TO_RECURRING);
  // Copying from a check without terms succeeds too, but afterwards bit 2 of the state flags is
  // clear. A successful return value alone therefore does not say that terms were received.
  auto *empty = new iQVP_Term3(false);
  EXPECT_EQ(other->CopyFrom(static_cast<ITerminologyDataExchange *>(empty)), S_OK);
  EXPECT_EQ(other->StateFlags() & 2, 0u) << "a check without terms gives nothing";
  other->Release();
  empty->Release();
  Stop(r);
}

// ---- tagged items ----

const char kTags[] = "<val Name=\"examine_tagged\">2</val><val Name=\"auto_correct\">16</val><taglist>"
                     "<item><open>[</open><close>]</close></item><item><open>{</open><close>}</close></item>"
                     "</taglist>";

// With tagged items examined, a term counts only inside brackets, and its rendering has to stand
// in an item of the same pattern. Depending on what the target has, the finding differs: rendering
// outside any item, no rendering at all, a forbidden one, or one in the other kind of bracket. The
// ranges cover the text between the brackets: in "Open the [toolbar]." that is s:10-17. Terms
// outside brackets, and items holding more than the term, give nothing.
TEST(TermCheckTagged, TermsInsideTaggedItems) {
  RunCases(kTags, {
      {"rendering in an item of the same pattern", u"Open the [toolbar].", u"Öffnen Sie die [Symbolleiste].", {}},
      {"no tagged item in the target", u"Open the [toolbar].", u"Öffnen Sie die Symbolleiste.",
       {"1.1.1.7 50 Term found but not grouped | toolbar \u2192 Symbolleiste s:10-17"}},
      {"no rendering", u"Open the [toolbar].", u"Öffnen Sie die [Leiste].",
       {"1.1.1.4 100 Term not found | For \"toolbar\" term \"Symbolleiste\" not found. s:10-17"}},
      {"forbidden rendering in the item", u"Restart the [file server].", u"Starten Sie den [Fileserver] neu.",
       {"1.1.1.8 100 Watch list word | file server \u2192 Fileserver s:13-24 t:17-27 state:1"}},
      {"items of different patterns", u"Open the [toolbar].", u"Öffnen Sie die {Symbolleiste}.",
       {"1.1.1.1 100 Application group mismatch | Tag \"{\" used instead of \"[\". s:10-17 t:16-28"}},
      {"rendering reaching into an item", u"Open the [toolbar].", u"Öffnen Sie die Symbolleiste [neu].",
       {"1.1.1.7 50 Term found but not grouped | For \"toolbar\" term \"Symbolleiste\" not found. s:10-17 "
        "t:15-27"}},
      {"item without a whole term", u"Open the [toolbar settings].", u"Öffnen Sie die [Leiste].", {}},
      {"only tagged terms are checked", u"Open the toolbar.", u"Öffnen Sie die Leiste.", {}},
  });
}

// Decides between several renderings of one term. For "disk" both "Platte" and "Platte Eins" fit
// the target, and the longer one wins with t:4-15. For "drive" both renderings are equally good
// and the first is taken, unless the term is in a tagged item: then the rendering inside a target
// item wins, wherever it stands in the sentence.
TEST(TermCheckFindings, TheBestOfSeveralRenderings) {
  const std::u16string rows = kRows + u"drive;Laufwerk;0;\r\ndrive;Antrieb;0;\r\ndisk;Platte;0;\r\n"
                                      u"disk;Platte Eins;0;\r\n";
  const std::string found = "<val Name=\"termmatch\">65536</val><val Name=\"show_found\">32</val>";
  RunCases(found,
           {
               {"the longer contiguous rendering", u"Check the disk.", u"Die Platte Eins ist voll.",
                {"1.1 1 Term found | disk \u2192 Platte Eins s:10-14 t:4-15"}},
               {"the first of two equally good renderings", u"Check the drive.", u"Das Laufwerk und der Antrieb.",
                {"1.1 1 Term found | drive \u2192 Laufwerk s:10-15 t:4-12"}},
           },
           rows);
  // In a tagged item the equally good rendering that stands in a target item counts.
  RunCases(found + kTags,
           {
               {"the later rendering stands in the item", u"Check the [drive].", u"Das Laufwerk und der [Antrieb].",
                {"1.1 100 Term found | drive \u2192 Antrieb s:11-16 t:22-29"}},
               {"the first rendering stands in the item", u"Check the [drive].", u"Das [Laufwerk] und der Antrieb.",
                {"1.1 100 Term found | drive \u2192 Laufwerk s:11-16 t:5-13"}},
           },
           rows);
}

// Corrections in tagged items replace what is between the brackets and leave the brackets
// standing. For a missing rendering the content of the item is replaced, 16-22 for "Leiste"; for a
// forbidden one its range, 17-27, gets the allowed rendering "Dateiserver" that the book has for
// the same term.
TEST(TermCheckTagged, ReplacementsOfTheTaggedPass) {
  RUN r = Start(kTags);
  CSegment missing(*r.english, *r.german, u"Open the [toolbar].", u"Öffnen Sie die [Leiste].", 1);
  r.check->ProcessSegment(&missing.data);
  CSegment forbidden(*r.english, *r.german, u"Restart the [file server].", u"Starten Sie den [Fileserver] neu.", 2);
  r.check->ProcessSegment(&forbidden.data);
  EXPECT_EQ(r.list->replacements, (std::vector<std::string>{"1 16-22 Symbolleiste", "2 17-27 Dateiserver"}));
  Stop(r);
}

// Feeds the search with patterns whose opening text, closing text or both are empty, which match
// without consuming a character. The search must still advance. For the 7 characters of the text
// and 3 patterns the bound is 3 * 7 + 3 = 24 items, one per pattern at each of the 8 positions; a
// search that stood still would never return.
TEST(TermCheckTagged, SearchEndsWithEmptyTextsAndMatches) {
  auto *check = new iQVP_Term3(false);
  check->TaggedItems().resize(3);
  check->TaggedItems()[0].open = u"";
  check->TaggedItems()[0].close = u"";
  check->TaggedItems()[1].open = u"<";
  check->TaggedItems()[1].close = u"";
  check->TaggedItems()[2].open = u"";
  check->TaggedItems()[2].close = u">";
  std::vector<iQVP_Term3::TAGGED_RANGE> items;
  const std::u16string text = u"a <b> c";
  EXPECT_LE(check->FindTaggedItems(text.c_str(), nullptr, static_cast<UINT>(text.size()), false, items),
            3 * text.size() + 3)
      << "every step moves on";
  check->Release();
}

// Calls the comparison of the counts directly, outside the normal processing of a segment. It
// looks at numbers alone: "[a]" against "{b}" is equal, although pattern and content differ. When
// both sides have items but not the same number, the finding points at the first source item,
// s:1-2.
TEST(TermCheckTagged, CountOfTaggedItems) {
  RUN r = Start(kTags);
  const FINDING_CASE cases[] = {
      {"source only", u"Open [a].", u"Öffnen.", {"1.1.1.4 100 Term not found in target | a s:6-7"}},
      {"target only", u"Open.", u"Öffnen [a].", {"1.1.1.4 100 Term not found in source | a t:8-9"}},
      {"counts differ", u"[a] [b]", u"[a]", {"1.1.1.4 100 Unequal number of tagged terms | source (2) target (1) s:1-2"}},
      {"equal", u"[a]", u"{b}", {}},
  };
  for (const FINDING_CASE &c : cases) {
    r.list->findings.clear();
    CSegment s(*r.english, *r.german, c.source, c.target);
    r.check->CheckTaggedCounts(s.data);
    EXPECT_EQ(r.list->findings, c.findings) << c.name;
  }
  Stop(r);
}

// ---- learned terms ----

class CLearning final : public bUnk, public ITerminologyLearning {
 public:
  // Takes the learned terms as pairs of text and flag value. The flag value decides for which
  // kinds of finding the term is refused.
  CLearning(std::vector<std::pair<std::u16string, DWORD>> e) : entries(std::move(e)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // The object answers to the general id of learning plug-ins as well as to its own interface,
    // with the same pointer for both, so a search for either id finds it.
    if (IsEqualGuid(riid, IID_ILearnPlugins) || IsEqualGuid(riid, IID_ITerminologyLearning)) {
      *ppv = static_cast<ITerminologyLearning *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetCount(ULONG *count) override {
    *count = static_cast<ULONG>(entries.size());
    return S_OK;
  }
  // The text is allocated with the caller's allocator, two bytes per character plus a terminator,
  // and becomes the caller's to free. The index is not checked here, so a caller has to stay below
  // the number that GetCount gives.
  HRESULT GetEntry(ULONG index, IMalloc *allocator, LEARN_TERM_ITEM *item) override {
    const std::u16string &t = entries[index].first;
    item->text = static_cast<WCHAR *>(allocator->Alloc((t.size() + 1) * 2));
    std::copy(t.begin(), t.end(), item->text);
    item->text[t.size()] = 0;
    item->value = entries[index].second;
    item->mask = 3;
    return S_OK;
  }
  // Appends what it is told to one string, as "text=count " per term, so that a test can compare a
  // whole report, including its order, in one step.
  HRESULT ReportCounts(const WCHAR *const *texts, const ULONG *counts, ULONG number) override {
    for (ULONG i = 0; i < number; ++i) reported += N(texts[i]) + "=" + std::to_string(counts[i]) + " ";
    return S_OK;
  }
  std::vector<std::pair<std::u16string, DWORD>> entries;
  std::string reported;
};

// The table shows which kinds a flag value refuses: 1 refuses the kinds 4 and 6, 3 refuses 3 and
// 5, 5 refuses 6 alone, and 7 refuses 5 alone. A text that was not learned is accepted for every
// kind tried, and kind 0 is accepted for every text tried.
TEST(TermCheckLearnedTerms, FlagsDecidePerKind) {
  auto *provider = new CLearning({{u"seven", 7}, {u"one", 1}, {u"three", 3}, {u"five", 5}});
  CLearnedWordList list;
  list.Load(provider);
  EXPECT_EQ(list.LearnedCount(), 4u);
  const struct {
    const char16_t *text;
    int k3, k4, k5, k6, k0;
  } cases[] = {
      {u"unknown", 1, 1, 1, 1, 1}, {u"seven", 1, 1, 0, 1, 1}, {u"one", 1, 0, 1, 0, 1},
      {u"three", 0, 1, 0, 1, 1},   {u"five", 1, 1, 1, 0, 1},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(list.Accept(c.text, 3), c.k3) << N(c.text);
    EXPECT_EQ(list.Accept(c.text, 4), c.k4) << N(c.text);
    EXPECT_EQ(list.Accept(c.text, 5), c.k5) << N(c.text);
    EXPECT_EQ(list.Accept(c.text, 6), c.k6) << N(c.text);
    EXPECT_EQ(list.Accept(c.text, 0), c.k0) << N(c.text);
  }
  // Asking is counting: each of the five Accept calls per text raised its count by one, whatever
  // the answer was, and Count adds one more. The report therefore also contains "unknown", which
  // was never learned, and the expected order is alphabetical.
  EXPECT_EQ(list.SeenCountOf(u"one"), 5u);
  list.Count(u"one");
  EXPECT_EQ(list.SeenCountOf(u"one"), 6u);
  list.Report(static_cast<ITerminologyLearning *>(provider));
  EXPECT_EQ(provider->reported, "five=5 one=6 seven=5 three=5 unknown=5 ");
  provider->Release();
}

// The learned term has the flag value 1, which refuses kind 4, and so a missing rendering is no
// longer reported. The provider joins the host after the run was started, hence the second
// BeginRun, SetLanguages and BeginFile.
TEST(TermCheckLearnedTerms, LearnedTermDropsTheFindingAndIsReported) {
  auto *provider = new CLearning({{u"toolbar", 1}});
  RUN r = Start("");
  r.host->members.push_back(static_cast<ITerminologyLearning *>(provider));
  r.check->BeginRun(r.list, nullptr);
  r.check->SetLanguages(*r.english, *r.german);
  r.check->BeginFile(r.list, nullptr);
  CSegment s(*r.english, *r.german, u"Open the toolbar.", u"Öffnen Sie die Leiste.");
  r.check->ProcessSegment(&s.data);
  r.check->ProcessSegment(&s.data);
  EXPECT_TRUE(r.list->findings.empty()) << "refused for class 4";
  r.check->EndFile(nullptr);
  // The report is compared only after the run has ended. The count of 2 stands for the two times
  // the same segment was processed, so dropped findings are counted as well.
  r.check->EndRun(nullptr);
  EXPECT_EQ(provider->reported, "toolbar=2 ");
  // Leaves only the CSV source in the host before the run is stopped and the provider is released.
  r.host->members.resize(1);
  Stop(r);
  provider->Release();
}

// ---- scripting ----

QV_DEFINE_GUID(CLSID_FakeMdb, 0xF18A66E5, 0xA921, 0x4AA5, 0xA5, 0x9C, 0x96, 0x12, 0xB9, 0xE1, 0xFB, 0x35);

// The look-up database module as "AddDictionary" drives it.
class CFakeMdb final : public bUnk, public IExchangeData, public IPersist, public IExchangeDataDB,
                       public IExchangeDataInfo {
 public:
  // Each interface is a separate base class with its own address inside the object, so every
  // branch needs its own cast. The single AddRef below serves all of them. With builderOnly set,
  // the database interface is denied here, which forces a caller to go through OpenSource.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IExchangeData))
      *ppv = static_cast<IExchangeData *>(this);
    else if (IsEqualGuid(riid, IID_IPersist))
      *ppv = static_cast<IPersist *>(this);
    else if (IsEqualGuid(riid, IID_IExchangeDataDB) && !builderOnly)
      *ppv = static_cast<IExchangeDataDB *>(this);
    else if (IsEqualGuid(riid, IID_IExchangeDataInfo))
      *ppv = static_cast<IExchangeDataInfo *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  // The parts through the connection builder that OpenSource gives (the MDB module's way).
  HRESULT OpenSource(const WCHAR *, REFIID riid, void **out) override {
    // The counterpart of the denial in QueryInterface: the builder is handed out here only while
    // builderOnly is set, and for no other interface. So a test knows which of the two ways the
    // check has taken.
    if (!builderOnly || !IsEqualGuid(riid, IID_IExchangeDataDB)) return E_NOTIMPL;
    *out = static_cast<IExchangeDataDB *>(this);
    AddRef();
    return S_OK;
  }
  HRESULT ChooseSource(HWND, IMalloc *, const WCHAR *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetClassID(CLSID *id) override {
    *id = CLSID_FakeMdb;
    return S_OK;
  }
  HRESULT SetConnection(const WCHAR *text, LONG length) override {
    // A negative length means that the text ends with a terminator and has to be measured;
    // otherwise exactly the given number of characters is taken. SetSQL follows the same rule.
    database.assign(text, length < 0 ? std::char_traits<char16_t>::length(text) : size_t(length));
    return S_OK;
  }
  HRESULT GetSQL(IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT SetSQL(const WCHAR *text, LONG length) override {
    sql.assign(text, length < 0 ? std::char_traits<char16_t>::length(text) : size_t(length));
    return S_OK;
  }
  HRESULT GetUser(IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT SetUser(const WCHAR *, LONG) override { return E_NOTIMPL; }
  HRESULT GetPassword(IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT SetPassword(const WCHAR *, LONG) override { return E_NOTIMPL; }
  HRESULT GetPart(ULONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT SetPart(ULONG, const WCHAR *, LONG) override { return E_NOTIMPL; }
  HRESULT Reserved13() override { return E_NOTIMPL; }
  HRESULT Reserved14() override { return E_NOTIMPL; }
  HRESULT GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) override {
    // Joins what the two setters received into one text, so a single comparison shows that the
    // check passed on both, for instance "mdb:terms.mdb|SELECT * FROM t". With noConnection the
    // call still succeeds but gives an empty text, which the caller has to recognise by its
    // length.
    const std::u16string c = noConnection ? u"" : u"mdb:" + database + u"|" + sql;
    *text = static_cast<WCHAR *>(allocator->Alloc((c.size() + 1) * 2));
    std::copy(c.begin(), c.end(), *text);
    (*text)[c.size()] = 0;
    *length = static_cast<ULONG>(c.size());
    return S_OK;
  }
  HRESULT SetConnection(const WCHAR *) override { return E_NOTIMPL; }
  std::u16string database, sql;
  bool noConnection = false;  // gives an empty connection text
  bool builderOnly = false;   // the module object itself does not answer IExchangeDataDB
};

// Calls the method the way a script does: by name through IDispatch, with all arguments as
// strings. The name is looked up first and Invoke follows only when that worked, while the
// arguments are freed in either case. The result belongs to the caller, who clears it before using
// it again.
HRESULT CallAddDictionary(iQVP_Term3 *check, const std::vector<std::u16string> &args, VARIANT *result) {
  IDispatch *dispatch = nullptr;
  if (FAILED(check->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)))) return E_NOINTERFACE;
  std::u16string name = u"AddDictionary";
  LPOLESTR names[] = {name.data()};
  DISPID id = 0;
  HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  std::vector<VARIANT> values(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    // Automation expects the arguments in reverse order, the last one first. With six arguments
    // the first goes to position 5 and the last to position 0; filled in forward, the database
    // path and the last field name would change places.
    VariantInit(&values[args.size() - 1 - i]);
    values[args.size() - 1 - i].vt = VT_BSTR;
    values[args.size() - 1 - i].bstrVal = SysAllocString(args[i].c_str());
  }
  DISPPARAMS params{values.data(), nullptr, static_cast<UINT>(values.size()), 0};
  if (SUCCEEDED(hr)) hr = dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
  for (VARIANT &v : values) VariantClear(&v);
  dispatch->Release();
  return hr;
}

// Goes from no module at all to a normal one, then to one whose builder has to be opened, and last
// to one without a connection. The number of data sources is checked along the way, because a
// failed call must not leave a half-made entry behind.
TEST(TermCheckScripting, AddDictionaryMakesABookOnTheLookupDatabase) {
  auto *mdb = new CFakeMdb;
  auto *host = new CTermHost;
  auto *check = new iQVP_Term3(true);
  static_cast<IPlugIn *>(check)->SetHost(static_cast<ILogFile *>(host));
  VARIANT result;
  VariantInit(&result);
  const std::vector<std::u16string> args = {u"terms.mdb", u"SELECT * FROM t", u"Source", u"Target",
                                            u"SourceCase", std::u16string(70, u'x')};
  EXPECT_EQ(CallAddDictionary(check, args, &result), E_FAIL) << "no look-up database module";
  host->members.push_back(static_cast<IExchangeData *>(mdb));
  // The host is set a second time so that the check looks at its modules again; the module was
  // added after the first call.
  static_cast<IPlugIn *>(check)->SetHost(static_cast<ILogFile *>(host));
  ASSERT_EQ(CallAddDictionary(check, args, &result), S_OK);
  EXPECT_EQ(result.vt, VT_BOOL);
  EXPECT_EQ(result.boolVal, VARIANT_TRUE);
  ASSERT_EQ(check->DataSources().Count(), 1u);
  iDataSource *entry = check->DataSources()[0];
  EXPECT_TRUE(IsEqualGuid(entry->clsid, CLSID_FakeMdb));
  EXPECT_EQ(N(entry->Connection()), "mdb:terms.mdb|SELECT * FROM t");
  EXPECT_EQ(N(entry->Field(iDataSource::F_SRC)), "Source");
  // The last argument has 70 characters and arrives with 63, cut without an error. The call as a
  // whole still succeeds, so a script gets no hint that a field name was shortened.
  EXPECT_EQ(N(entry->Field(iDataSource::F_DST_CS)), std::string(63, 'x')) << "at most 63 characters";
  EXPECT_EQ(check->HasTerms(), S_OK);

  // A module whose builder comes from OpenSource (the module itself answering only IExchangeData).
  mdb->builderOnly = true;
  VariantClear(&result);
  const std::vector<std::u16string> other = {u"other.mdb", u"SELECT 2", u"S", u"T", u"", u""};
  ASSERT_EQ(CallAddDictionary(check, other, &result), S_OK);
  ASSERT_EQ(check->DataSources().Count(), 2u);
  EXPECT_EQ(N(check->DataSources()[1]->Connection()), "mdb:other.mdb|SELECT 2");
  mdb->builderOnly = false;

  // A module that gives an empty connection text adds no entry.
  mdb->noConnection = true;
  VariantClear(&result);
  EXPECT_EQ(CallAddDictionary(check, args, &result), E_FAIL);
  EXPECT_EQ(check->DataSources().Count(), 2u);
  static_cast<IPlugIn *>(check)->SetHost(nullptr);
  check->Release();
  host->Release();
  mdb->Release();
}

// ---- a marker of untranslatable text ----

// Prepares the texts of a segment: the target it hands over is its own.
class CTextSource final : public bUnk, public ISegmentTextSource, public IPlugIn, public IFindPlugin {
 public:
  // The parameter has the same name as the member and is empty after the move, so the body has to
  // say this->target. The map gives each position its own number, including the one after the last
  // character: the prepared text has the same positions as the original one.
  CTextSource(IParseTable *german, std::u16string target) : target(std::move(target)) {
    CSegment::Classify(german, this->target, classes);
    for (UINT i = 0; i <= this->target.size(); ++i) map.push_back(i);
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_ISegmentTextSource))
      *ppv = static_cast<ISegmentTextSource *>(this);
    else if (IsEqualGuid(riid, IID_IPlugIn))
      *ppv = static_cast<IPlugIn *>(this);
    else if (IsEqualGuid(riid, IID_IFindPlugin))
      *ppv = static_cast<IFindPlugin *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  // IPlugIn
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT SetLanguage(LANGID) override { return S_OK; }
  HRESULT GetOrder(LONG *) override { return E_NOTIMPL; }
  // IFindPlugin: itself
  HRESULT Find(const IID *const *, ULONG, const CLSID *, IUnknown **out) override {
    *out = static_cast<ISegmentTextSource *>(this);
    AddRef();
    return S_OK;
  }
  HRESULT FindActive(const IID *const *, ULONG, const CLSID *, IUnknown **) override { return E_NOTIMPL; }
  // ISegmentTextSource
  HRESULT GetState(DWORD *state) override {
    *state = 0;
    return S_OK;
  }
  // Keeps the four arguments as one text, so a test can see both that the mode was set and with
  // which values. The arguments are not otherwise used.
  HRESULT SetMode(DWORD a, DWORD b, DWORD mask, DWORD marks) override {
    mode = std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(mask) + "," + std::to_string(marks);
    return S_OK;
  }
  // Hands out pointers into the object's own members, which stay valid until the next call for a
  // source text or the end of the object. The source is copied only when provideSource is set,
  // with one class more than there are characters. The flags in "provided" tell the caller which
  // of the two texts it may use.
  HRESULT Prepare(IUnknown *, const SEGMENT_DATA *segment, SEGMENT_TEXT_RECORD *r) override {
    ++prepared;
    if (provideSource) {
      source.assign(segment->source, segment->sourceLength);
      sourceClasses.assign(segment->sourceClasses, segment->sourceClasses + segment->sourceLength + 1);
      sourceMap.clear();
      for (UINT i = 0; i <= source.size(); ++i) sourceMap.push_back(i);
      r->sourceText = source.c_str();
      r->sourceClasses = sourceClasses.data();
      r->sourceMap = sourceMap.data();
      r->sourceLength = static_cast<uint32_t>(source.size());
    }
    r->targetText = target.c_str();
    r->targetClasses = classes.data();
    r->targetMap = map.data();
    r->targetLength = static_cast<uint32_t>(target.size());
    r->provided = provideSource ? uint32_t(SEGTEXT_TARGET | SEGTEXT_SOURCE) : uint32_t(SEGTEXT_TARGET);
    return S_OK;
  }
  // Counts the call and then returns S_OK through the comma operator. The test compares this count
  // with the number of prepared records, since each of them has to be given back, also when its
  // texts were not used.
  HRESULT ReleaseRecord(IUnknown *, SEGMENT_TEXT_RECORD *) override { return ++released, S_OK; }
  HRESULT EndRun() override { return ++ended, S_OK; }
  std::u16string target, source;
  std::vector<DWORD> classes, map, sourceClasses, sourceMap;
  bool provideSource = false;
  std::string mode;
  int prepared = 0, released = 0, ended = 0;
};

// The marker's target contains the right rendering and the segment's own target does not, so the
// presence of a finding tells which text was checked. The marker is set in the host after the run
// was started, and BeginFile is called again to bring it in.
TEST(TermCheckMarker, TextsOfTheMarkerOfUntranslatableText) {
  RUN r = Start("");
  auto *marker = new CTextSource(*r.german, u"Öffnen Sie die Symbolleiste.");
  r.host->finder = static_cast<IFindPlugin *>(marker);
  CSegment s(*r.english, *r.german, u"Open the toolbar.", u"Öffnen Sie die Leiste.");
  r.check->BeginFile(r.list, nullptr);
  EXPECT_EQ(marker->mode, "0,0,131072,131072");
  r.check->ProcessSegment(&s.data);
  EXPECT_EQ(marker->prepared, 1);
  EXPECT_EQ(marker->released, 1);
  EXPECT_EQ(r.list->findings, (std::vector<std::string>{"1.1.1.1 80 Term not found | For \"toolbar\" term "
                                                        "\"Symbolleiste\" not found. s:9-16"}))
      << "without the source it was asked for, the marker's texts are not used";
  r.check->EndFile(nullptr);
  EXPECT_EQ(marker->ended, 1);
  // With both texts the marker's target is the one checked.
  marker->provideSource = true;
  r.list->findings.clear();
  r.check->BeginFile(r.list, nullptr);
  r.check->ProcessSegment(&s.data);
  EXPECT_TRUE(r.list->findings.empty());
  EXPECT_EQ(marker->released, 2);
  r.check->EndFile(nullptr);
  // The pane of a segment: the marker takes part as for a file, its end call last.
  marker->provideSource = false;
  // Emptied so that the comparison below proves a new call for the pane, not the value left from
  // the file. By then the marker has been asked three times, for two files and one pane, and each
  // was followed by its release and its end call.
  marker->mode.clear();
  IUnknown *pane = nullptr;
  EXPECT_EQ(r.check->GetTermViewPage(&s.data, 0, &pane), S_OK);
  ASSERT_NE(pane, nullptr);
  pane->Release();
  EXPECT_EQ(marker->mode, "0,0,131072,131072");
  EXPECT_EQ(marker->prepared, 3);
  EXPECT_EQ(marker->released, 3);
  EXPECT_EQ(marker->ended, 3);
  EXPECT_TRUE(r.list->findings.empty()) << "the pane's matching reports nothing";
  r.host->finder = nullptr;
  Stop(r);
  marker->Release();
}

// ---- project packages ----

QV_DEFINE_GUID(CLSID_FakePackSource, 0x7A11E5ED, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA);

// A file-based source: its file goes into a package, and it takes the unpacked path.
class CPackSource final : public bUnk, public IPreparePack, public IExchangeDataInfo {
 public:
  // The source keeps a pointer to the path in its module, not a copy. A new file name set through
  // one source is seen by the next one that the module opens, and the module has to outlive its
  // sources.
  explicit CPackSource(std::u16string *path) : path(path) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IPreparePack))
      *ppv = static_cast<IPreparePack *>(this);
    else if (IsEqualGuid(riid, IID_IExchangeDataInfo))
      *ppv = static_cast<IExchangeDataInfo *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Begin(int) override { return S_OK; }
  HRESULT GetFileName(ULONG index, WCHAR *buffer, ULONG *size) override {
    // One file exists, so only index 0 is answered. The size must be greater than the length, as
    // the terminator needs its place; the size returned counts the characters without it.
    if (index || *size <= path->size()) return E_FAIL;
    std::copy(path->begin(), path->end(), buffer);
    buffer[path->size()] = 0;
    *size = static_cast<ULONG>(path->size());
    return S_OK;
  }
  HRESULT SetFileName(ULONG, const WCHAR *p) override {
    *path = p;
    return S_OK;
  }
  HRESULT GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) override {
    // The connection is the current path plus a fixed option. It is built on each call, so after
    // SetFileName it follows the new path and the option survives.
    std::u16string c = *path + u"?dr=1";
    *text = static_cast<WCHAR *>(allocator->Alloc((c.size() + 1) * 2));
    std::copy(c.begin(), c.end(), *text);
    (*text)[c.size()] = 0;
    *length = static_cast<ULONG>(c.size());
    return S_OK;
  }
  HRESULT SetConnection(const WCHAR *) override { return E_NOTIMPL; }
  std::u16string *path;
};

class CPackModule final : public bUnk, public IExchangeData, public IPersist {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IExchangeData))
      *ppv = static_cast<IExchangeData *>(this);
    else if (IsEqualGuid(riid, IID_IPersist))
      *ppv = static_cast<IPersist *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT OpenSource(const WCHAR *, REFIID riid, void **out) override {
    // The new source starts with one reference, which belongs to this method. QueryInterface adds
    // one for the caller and Release gives up the first, so on success the caller is the only
    // owner, and when the interface is unknown the object is destroyed here.
    auto *s = new CPackSource(&path);
    HRESULT hr = s->QueryInterface(riid, out);
    s->Release();
    return hr;
  }
  HRESULT ChooseSource(HWND, IMalloc *, const WCHAR *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetClassID(CLSID *id) override {
    *id = CLSID_FakePackSource;
    return S_OK;
  }
  std::u16string path = u"/data/terms.csv";
};

// Takes a term book file through both directions of a package: its name is asked for, then
// replaced by the unpacked path. The class id in the XML is the same as that of the module in the
// host, which is how the entry finds the module that knows its file.
TEST(TermCheckPackage, TermBookFilesGoIntoThePackageAndBack) {
  auto *module = new CPackModule;
  auto *host = new CTermHost;
  host->members.push_back(static_cast<IExchangeData *>(module));
  auto *check = new iQVP_Term3(true);
  static_cast<IPlugIn *>(check)->SetHost(static_cast<ILogFile *>(host));
  ASSERT_EQ(checktest::LoadThroughPage(static_cast<IPlugIn *>(check),
                                       "<qvterm3><wordbooks><book CLSID=\"{7A11E5ED-0001-0002-0304-05060708090A}\" "
                                       "State=\"3\"><command>/data/terms.csv?dr=1</command></book></wordbooks></qvterm3>"),
            S_OK);
  IPreparePack *pack = nullptr;
  ASSERT_EQ(check->QueryInterface(IID_IPreparePack, reinterpret_cast<void **>(&pack)), S_OK);
  EXPECT_EQ(pack->Begin(1), S_OK);
  WCHAR name[64];
  ULONG size = 64;
  ASSERT_EQ(pack->GetFileName(0, name, &size), S_OK);
  EXPECT_EQ(checktest::Narrow(std::u16string(name, size)), "/data/terms.csv");
  // The size was overwritten with the length of the name and is restored. Index 1 is then refused
  // because there is one term book with one file, which is how a caller finds the end of the list;
  // a null name is refused as well.
  size = 64;
  EXPECT_EQ(pack->GetFileName(1, name, &size), E_INVALIDARG);
  EXPECT_EQ(pack->SetFileName(0, nullptr), E_INVALIDARG);
  EXPECT_EQ(pack->SetFileName(0, u"/unpacked/terms.csv"), S_OK);
  // Setting the file name changed more than the source: the entry in the list of data sources now
  // has the new path too, with the option behind the question mark kept.
  EXPECT_EQ(N(check->DataSources()[0]->Connection()), "/unpacked/terms.csv?dr=1");
  pack->Release();
  static_cast<IPlugIn *>(check)->SetHost(nullptr);
  check->Release();
  host->Release();
  module->Release();
}

// ---- learning plug-ins ----

// A word-list provider among the learning plug-ins: the words kept unchanged in the target.
class CKeptWordList final : public bUnk, public ILearnTermSource {
 public:
  explicit CKeptWordList(std::vector<std::u16string> list) : words(std::move(list)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_ILearnPlugins) || IsEqualGuid(riid, IID_ILearnTermSource)) {
      *ppv = static_cast<ILearnTermSource *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetCount(ULONG *count) override {
    *count = static_cast<ULONG>(words.size());
    return S_OK;
  }
  // An index beyond the list is refused. The text is copied with the caller's allocator, and the
  // mask says that the text is the only part of the item that has been filled in.
  HRESULT GetItem(ULONG index, IMalloc *allocator, LEARN_ITEM *item) override {
    if (index >= words.size()) return E_FAIL;
    termtest::CopyOut(allocator, words[index], &item->text, nullptr);
    item->mask = LEARN_ITEM_TEXT;
    return S_OK;
  }
  HRESULT Reserved1(DWORD, DWORD, void *) override { return E_NOTIMPL; }
  HRESULT Reserved2(DWORD, DWORD, void *) override { return E_NOTIMPL; }
  std::vector<std::u16string> words;
};

// Words from the list act as terms whose rendering is the word itself, so "network location" is
// reported when the target translates it and stays silent when the target keeps it. The list has
// to work without a term book, beside one, and must not disturb one when it is empty.
TEST(TermCheckLearning, UntranslatablesListWithAndWithoutATermBook) {
  const std::vector<FINDING_CASE> listed = {
      {"listed term translated", u"Open the network location.", u"Öffnen Sie den Netzwerkpfad.",
       {"1.1.1.1 80 Term not found | For \"network location\" term \"network location\" not found. s:9-25"}},
      {"listed term kept unchanged", u"Open the network location.", u"Öffnen Sie network location.", {}},
      {"listed two-letter word translated", u"Press OK.", u"Drücken Sie Okay.",
       {"1.1.1.1 80 Term not found | For \"OK\" term \"OK\" not found. s:6-8"}},
      {"listed two-letter word kept unchanged", u"Press OK.", u"Drücken Sie OK.", {}},
  };
  const std::vector<FINDING_CASE> book = {
      {"book term without its rendering", u"Open the Toolbar settings.", u"Öffnen Sie die Einstellungen.",
       {"1.1.1.1 75 Term not found | For \"Toolbar\" term \"Symbolleiste\" not found. s:9-16"}},
      {"book term with its rendering", u"Open the toolbar.", u"Öffnen Sie die Symbolleiste.", {}},
      {"two-word book term with one word missing", u"Clear the print queue.", u"Leeren Sie die Druckliste.",
       {"1.1.1.1 80 Term not found | For \"print queue\" term \"Druckwarteschlange\" not found. s:10-21"}},
  };
  const struct {
    const char *name;
    bool withBook;
    std::vector<std::u16string> words;
  } runs[] = {{"the list alone", false, {u"network location", u"OK"}},
              {"the list and a term book", true, {u"network location", u"OK"}},
              {"an empty list and a term book", true, {}}};
  for (const auto &run : runs) {
    // The runs follow one another, so they can share a folder name; each call writes the book
    // anew.
    const std::string books = run.withBook ? Book("keptfix", kRows) : std::string();
    RUN r = StartWithBooks("<val Name=\"use_untranslatable_list\">64</val>" + books);
    auto *list = new CKeptWordList(run.words);
    r.host->members.push_back(static_cast<ILearnTermSource *>(list));
    r.check->BeginRun(r.list, nullptr);
    r.check->SetLanguages(*r.english, *r.german);
    r.check->BeginFile(r.list, nullptr);
    // With an empty list the cases for listed words are left out, since there would be nothing to
    // report. The cases for the book are added whenever there is one, so they are checked with a
    // filled and with an empty list.
    std::vector<FINDING_CASE> cases = run.words.empty() ? std::vector<FINDING_CASE>{} : listed;
    if (run.withBook) cases.insert(cases.end(), book.begin(), book.end());
    for (const FINDING_CASE &c : cases) {
      r.list->findings.clear();
      CSegment s(*r.english, *r.german, c.source, c.target);
      EXPECT_EQ(r.check->ProcessSegment(&s.data), S_OK) << run.name << ": " << c.name;
      EXPECT_EQ(r.list->findings, c.findings) << run.name << ": " << c.name;
    }
    r.host->members.resize(1);
    Stop(r);
    list->Release();
  }
}

// Follows two receivers of findings through a run with two files. The one that refuses at the
// beginning gets no records and no commit; the other gets one record per finding.
TEST(TermCheckLearning, EmittersOfTheRun) {
  auto *refusing = new termtest::CFakeEmitter(S_FALSE);
  auto *taking = new termtest::CFakeEmitter(S_OK);
  RUN r = Start("");
  r.host->members.push_back(static_cast<ILearnEmitError *>(refusing));
  r.host->members.push_back(static_cast<ILearnEmitError *>(taking));
  r.check->BeginRun(r.list, nullptr);
  EXPECT_EQ(r.check->LearnEmitterCount(), 1u) << "an emitter that refuses Begin takes no part";
  r.check->SetLanguages(*r.english, *r.german);
  r.check->BeginFile(r.list, nullptr);
  CSegment first(*r.english, *r.german, u"Open the toolbar.", u"Öffnen Sie die Leiste.", 3);
  r.check->ProcessSegment(&first.data);
  r.check->EndFile(nullptr);
  r.check->BeginFile(r.list, nullptr);
  CSegment second(*r.english, *r.german, u"Open the toolbar.", u"Öffnen Sie die Leiste.", 3);
  r.check->ProcessSegment(&second.data);
  r.check->EndFile(nullptr);
  ASSERT_EQ(taking->records.size(), 2u);
  EXPECT_EQ(taking->records[0].size, 128u);
  EXPECT_EQ(taking->records[0].parts & LEARN_PART_WORD, LEARN_PART_WORD);
  // The word holds the segment number, 3, in its low part. The finding of the second file has the
  // same number with the top bit set, 0x80000003, so equal segment numbers of different files stay
  // apart. BeginRun starts the counting of files anew, since the BeginFile made by Start has no
  // effect on it.
  EXPECT_EQ(taking->records[0].word, 3u) << "the first file adds nothing";
  EXPECT_EQ(taking->records[1].word, 0x80000003u) << "the second file's bit";
  // The first side block is the side where the term was found, whole, with its parser.
  const LEARN_ERROR_SIDE &side = taking->records[0].side[0];
  EXPECT_EQ(taking->records[0].parts & LEARN_PART_FIRST, LEARN_PART_FIRST);
  EXPECT_EQ(side.flags & (LEARN_SIDE_TEXT | LEARN_SIDE_CLASSES | LEARN_SIDE_TERMLENGTH | LEARN_SIDE_LANGUAGE),
            LEARN_SIDE_TEXT | LEARN_SIDE_CLASSES | LEARN_SIDE_TERMLENGTH | LEARN_SIDE_LANGUAGE);
  // The side carries the whole segment text, the 17 characters of "Open the toolbar.", and not
  // just the term; the term itself is checked separately below.
  EXPECT_EQ(side.textLength, 17u);
  EXPECT_TRUE(side.language != nullptr);
  EXPECT_EQ(taking->terms[0], u"toolbar");
  EXPECT_TRUE(refusing->records.empty());
  r.check->EndRun(nullptr);
  EXPECT_EQ(taking->commits, 1);
  EXPECT_EQ(refusing->commits, 0);
  // The run is ended a second time, and Stop does so once more. The commit count must stay at 1,
  // because repeated end calls must not hand in the same findings again.
  r.check->EndRun(nullptr);
  EXPECT_EQ(taking->commits, 1) << "committed once";
  r.host->members.resize(1);
  Stop(r);
  refusing->Release();
  taking->Release();
}

// The receiver is told to recognise the finding. By default such a finding disappears; with the
// option for refused findings it is shown under another title and with state 2, while identifier,
// percentage and range stay the same as for a normal finding.
TEST(TermCheckLearning, KnownFindingsAreDroppedOrShownAsRefused) {
  for (bool refusedShown : {false, true}) {
    auto *known = new termtest::CFakeEmitter(S_OK, 1);
    RUN r = Start(refusedShown ? "<val Name=\"termmatch\">65536</val><val Name=\"tutora_refused\">4194304</val>" : "");
    r.host->members.push_back(static_cast<ILearnEmitError *>(known));
    r.check->BeginRun(r.list, nullptr);
    r.check->SetLanguages(*r.english, *r.german);
    r.check->BeginFile(r.list, nullptr);
    CSegment s(*r.english, *r.german, u"Open the toolbar.", u"Öffnen Sie die Leiste.");
    r.check->ProcessSegment(&s.data);
    if (refusedShown) {
      EXPECT_EQ(r.list->findings, (std::vector<std::string>{"1.1.1.1 80 Refused by tutora | For \"toolbar\" term "
                                                            "\"Symbolleiste\" not found. s:9-16 state:2"}));
    } else {
      EXPECT_TRUE(r.list->findings.empty());
    }
    r.host->members.resize(1);
    Stop(r);
    known->Release();
  }
}

// ---- the term-relations partner ----

const std::u16string kDriveRows = kRows + u"drive;Laufwerk;0;\r\ndrive;Antrieb;0;\r\n";

// A run whose learning plug-ins are the partner alone.
RUN StartWithPartner(termtest::CFakeContext *partner, const std::string &options = "") {
  // Uses rows in which "drive" has two renderings, so that there is something to choose. The
  // partner joins after Start, and the three calls below begin a new run that picks it up.
  RUN r = Start(options, kDriveRows);
  r.host->members.push_back(static_cast<ITerminologyContext *>(partner));
  r.check->BeginRun(r.list, nullptr);
  r.check->SetLanguages(*r.english, *r.german);
  r.check->BeginFile(r.list, nullptr);
  return r;
}

// Takes the partner out of the host before the run is stopped. The partner itself is still held by
// the test, which releases it afterwards.
void StopWithPartner(RUN &r) {
  r.host->members.resize(1);
  Stop(r);
}

// With both directions active the partner hears the same four calls twice, once for each check,
// and both pass the languages as source then target, in hexadecimal. The calls come with the
// loading of the terms, so setting the same pair again is silent.
TEST(TermCheckContext, AttachedWhenTheTermsAreLoaded) {
  auto *partner = new termtest::CFakeContext;
  RUN r = StartWithPartner(partner, "<val Name=\"both_in_one\">3</val>");
  EXPECT_EQ(partner->calls, (std::vector<std::string>{"reset 0", "locales 409 407", "sources --", "second -",
                                                      "reset 0", "locales 409 407", "sources --", "second -"}))
      << "the nested check first, then the outer one; no term book gives objects for it";
  partner->calls.clear();
  r.check->SetLanguages(*r.english, *r.german);
  EXPECT_TRUE(partner->calls.empty()) << "the same pair loads nothing";
  // A new run drops the partner; without it among the learning plug-ins nothing reaches it.
  r.host->members.resize(1);
  r.check->BeginRun(r.list, nullptr);
  r.check->SetLanguages(*r.english, *r.german);
  r.check->BeginFile(r.list, nullptr);
  CSegment s(*r.english, *r.german, u"Check the drive.", u"Prüfen Sie das Laufwerk.");
  r.check->ProcessSegment(&s.data);
  EXPECT_TRUE(partner->calls.empty());
  EXPECT_FALSE(r.check->TermContext().IsHeld());
  Stop(r);
  partner->Release();
}

// A segment, what the partner will answer, and what must follow from it: the findings of the check
// and the calls that the partner received, in their order.
struct CONTEXT_CASE {
  const char *name;
  std::u16string prefer;  // the candidate the partner chooses by its text
  HRESULT answer;         // else its answer, with the index
  ULONG index;
  std::u16string source, target;
  std::vector<std::string> findings, calls;
};

// The partner first gets all source terms of the segment, then is asked once for each term whose
// rendering was found. A valid choice equal to the rendering used gives no finding, and another
// one gives the finding for a wrong context. Without a valid choice the check decides as usual and
// tells the partner which rendering was taken; the calls show "taken" in just these cases.
TEST(TermCheckContext, ThePartnersChoiceDecides) {
  const std::string drive = "choose Laufwerk,Antrieb";
  const CONTEXT_CASE cases[] = {
      {"the rendering used is chosen", u"Laufwerk", E_FAIL, 0, u"Check the drive.", u"Prüfen Sie das Laufwerk.", {},
       {"terms drive", drive}},
      {"another rendering is chosen", u"Antrieb", E_FAIL, 0, u"Check the drive.", u"Prüfen Sie das Laufwerk.",
       {"1.1.1.11 100 context-dependent term | \"Antrieb\" wrong in context s:10-15 t:15-23"},
       {"terms drive", drive}},
      {"no decision over several candidates: judged as without a partner", u"", S_FALSE, 0, u"Check the drive.",
       u"Prüfen Sie das Laufwerk.", {}, {"terms drive", drive, "taken Laufwerk"}},
      {"one candidate answered with 1 is chosen", u"", S_FALSE, 0, u"Open the toolbar.",
       u"Öffnen Sie die Symbolleiste.", {}, {"terms toolbar", "choose Symbolleiste"}},
      {"no choice: found, the rendering used is told", u"", E_FAIL, 0, u"Check the drive.",
       u"Prüfen Sie das Laufwerk.", {}, {"terms drive", drive, "taken Laufwerk"}},
      {"a choice outside the candidates counts as none", u"", S_OK, 7, u"Check the drive.",
       u"Prüfen Sie das Laufwerk.", {}, {"terms drive", drive, "taken Laufwerk"}},
      {"every source term before the first choice", u"Laufwerk", E_FAIL, 0, u"Check the drive and the toolbar.",
       u"Prüfen Sie das Laufwerk und die Symbolleiste.", {},
       {"terms drive,toolbar", drive, "choose Symbolleiste", "taken Symbolleiste"}},
      {"a term not found asks nothing", u"", S_FALSE, 0, u"Check the drive.", u"Prüfen Sie die Platte.",
       {"1.1.1.1 80 Term not found | For \"drive\" term \"Laufwerk\" not found. s:10-15"}, {"terms drive"}},
      {"no term: an empty list", u"", S_FALSE, 0, u"Nothing here.", u"Nichts hier.", {}, {"terms "}},
  };
  auto *partner = new termtest::CFakeContext;
  RUN r = StartWithPartner(partner);
  for (const CONTEXT_CASE &c : cases) {
    partner->calls.clear();
    // The partner serves all cases, so its answers are set anew before each segment and its
    // recorded calls are cleared.
    partner->prefer = c.prefer;
    partner->answer = c.answer;
    partner->index = c.index;
    r.list->findings.clear();
    CSegment s(*r.english, *r.german, c.source, c.target);
    EXPECT_EQ(r.check->ProcessSegment(&s.data), S_OK) << c.name;
    EXPECT_EQ(r.list->findings, c.findings) << c.name;
    EXPECT_EQ(partner->calls, c.calls) << c.name;
  }
  StopWithPartner(r);
  partner->Release();
}

// A single check of a segment switches the partner off, and it stays off after the call returns.
// Only the next normal processing of a segment switches it on again, so the state between the two
// is visible to whatever runs there.
TEST(TermCheckContext, TheSingleCheckLeavesThePartnerOut) {
  auto *partner = new termtest::CFakeContext;
  partner->answer = S_FALSE;
  RUN r = StartWithPartner(partner);
  partner->calls.clear();
  CSegment s(*r.english, *r.german, u"Check the drive.", u"Prüfen Sie das Laufwerk.");
  IUnknown *result = reinterpret_cast<IUnknown *>(1);
  EXPECT_EQ(r.check->CheckSegment(&s.data, nullptr, &result), S_OK) << "the pane of the term";
  ASSERT_NE(result, nullptr);
  result->Release();
  EXPECT_TRUE(r.list->findings.empty()) << "the single check's matching reports nothing";
  EXPECT_TRUE(partner->calls.empty()) << "disabled: the texts are not handed on";
  EXPECT_TRUE(r.check->TermContext().IsDisabled());
  // A match while the partner is disabled reports the term as context-dependent.
  r.check->RunSegmentChecks(s.data);
  // While the partner is disabled, a found term is reported as if the wrong rendering had been
  // chosen, although "Laufwerk" is in the book and no choice was asked for. Code that runs the
  // checks directly after a single check has to reckon with this.
  EXPECT_EQ(r.list->findings,
            (std::vector<std::string>{"1.1.1.11 100 context-dependent term | \"Laufwerk\" wrong in context s:10-15 "
                                      "t:15-23"}));
  EXPECT_TRUE(partner->calls.empty());
  // The next segment of a run takes it in again.
  r.list->findings.clear();
  r.check->ProcessSegment(&s.data);
  EXPECT_FALSE(r.check->TermContext().IsDisabled());
  EXPECT_EQ(partner->calls, (std::vector<std::string>{"terms drive", "choose Laufwerk,Antrieb", "taken Laufwerk"}));
  EXPECT_TRUE(r.list->findings.empty()) << "a partner without a decision changes no finding";
  StopWithPartner(r);
  partner->Release();
}

// ---- the languages' display fonts ----

TEST(TermCheckLoading, FontsOfTheLanguages) {
  // Traces the display fonts through repeated loading. A font is kept as long as its description
  // is the same or cannot be obtained, and replaced when a different description arrives. A check
  // that has never received a description has no font at all.
  auto *check = new iQVP_Term3(false);
  auto *source = new termtest::CFakeLanguage;
  auto *target = new termtest::CFakeLanguage;
  source->locale = 0x409;
  target->locale = 0x407;
  auto load = [&] {
    // Without a new run the same two languages would be taken as unchanged, and their fonts would
    // not be asked for again.
    check->BeginRun(nullptr, nullptr);  // the next languages count as changed
    check->SetLanguages(source, target);
  };
  load();
  EXPECT_EQ(check->SourceFont(), nullptr) << "a language without a font gives none";
  source->fontFace = u"Arial";
  target->fontFace = u"Tahoma";
  load();
  const HFONT arial = check->SourceFont(), tahoma = check->TargetFont();
  EXPECT_NE(arial, nullptr);
  EXPECT_NE(tahoma, nullptr);
  load();
  EXPECT_EQ(check->SourceFont(), arial) << "the same description keeps the font";
  EXPECT_EQ(check->TargetFont(), tahoma);
  // Two changes at once, one for each side: the source gets another face and therefore a new font,
  // while the target's description now has another size than expected and is ignored, so its old
  // font stays.
  source->fontFace = u"Verdana";
  target->fontSize = 90;
  load();
  EXPECT_NE(check->SourceFont(), nullptr);
  EXPECT_NE(check->SourceFont(), arial) << "another description makes a new font";
  EXPECT_EQ(check->TargetFont(), tahoma) << "a record of another size is not taken";
  // An empty face makes the query fail. At the start of the test this meant no font; now there is
  // an earlier one, and it is kept.
  target->fontFace.clear();
  load();
  EXPECT_EQ(check->TargetFont(), tahoma) << "a failed query keeps the font";
  check->SetLanguages(source, nullptr);
  check->Release();
  source->Release();
  target->Release();
}

// ---- the user's word books ----

QV_DEFINE_GUID(CLSID_FakeWordBook, 0x6A0D1F3E, 0x2B7C, 0x4E55, 0x9A, 0x21, 0x3C, 0x44, 0x8B, 0x0E, 0x71, 0x5D);

// A word-book module: its one source names its fields "Source" and "Target" and holds
// one term pair.
class CWordBook final : public bUnk,
                        public IExchangeData,
                        public ILearnWordsPlugins,
                        public IPersist,
                        public IExchangeDataInfo,
                        public IExchangeDataCommand {
 public:
  // ---- ILearnWordsPlugins: no pairs ----
  HRESULT GetWordCount(ULONG *) override { return E_NOTIMPL; }
  HRESULT GetWord(ULONG, IMalloc *, WORD_PAIR *) override { return E_NOTIMPL; }
  HRESULT ContainsWord(const WORD_PAIR *, IMalloc *, WORD_PAIR *) override { return E_NOTIMPL; }
  HRESULT AddWord(const WORD_PAIR *) override { return E_NOTIMPL; }
  // Besides the data source interfaces the object answers to the one for word plug-ins, although
  // the word methods above are not implemented. Being recognised as a word book is therefore
  // separate from delivering its words, which come through the record set.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IExchangeData))
      *ppv = static_cast<IExchangeData *>(this);
    else if (IsEqualGuid(riid, IID_ILearnWordsPlugins))
      *ppv = static_cast<ILearnWordsPlugins *>(this);
    else if (IsEqualGuid(riid, IID_IPersist))
      *ppv = static_cast<IPersist *>(this);
    else if (IsEqualGuid(riid, IID_IExchangeDataInfo))
      *ppv = static_cast<IExchangeDataInfo *>(this);
    else if (IsEqualGuid(riid, IID_IExchangeDataCommand))
      *ppv = static_cast<IExchangeDataCommand *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT OpenSource(const WCHAR *connection, REFIID riid, void **out) override {
    // A request for records goes on to the table in memory; for any other interface the module is
    // its own source and answers itself.
    if (IsEqualGuid(riid, IID_IRecordSetQV)) return records->OpenSource(connection, riid, out);
    return QueryInterface(riid, out);
  }
  HRESULT ChooseSource(HWND, IMalloc *, const WCHAR *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetClassID(CLSID *id) override {
    *id = CLSID_FakeWordBook;
    return S_OK;
  }
  HRESULT GetConnection(IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT SetConnection(const WCHAR *) override { return E_NOTIMPL; }
  HRESULT SetValue(DWORD, const void *, ULONG) override { return E_NOTIMPL; }
  // Gives the names of the two columns, code 15 for the source and 16 for the target. The size is
  // in bytes and without a terminator, so "Source" needs and returns 12. The names must be the
  // same as the headings of the table below, otherwise the columns are not found.
  HRESULT GetValue(DWORD code, void *buffer, ULONG *size) override {
    const std::u16string name = code == 15 ? u"Source" : code == 16 ? u"Target" : u"";
    if (name.empty() || *size < name.size() * 2) return E_FAIL;
    std::copy(name.begin(), name.end(), static_cast<WCHAR *>(buffer));
    *size = static_cast<ULONG>(name.size() * 2);
    return S_OK;
  }
  HRESULT GetObject(DWORD, REFIID, void **) override { return E_NOTIMPL; }
  HRESULT Execute(DWORD, DWORD_PTR, DWORD_PTR) override { return E_NOTIMPL; }
  // The table was created together with this object, with one reference that belongs to it, and
  // that reference is given back here.
  ~CWordBook() override { records->Release(); }

 private:
  // The first row holds the column names and the second the one term pair.
  termtest::CMemModule *records =
      new termtest::CMemModule({{u"Source", u"Target"}, {u"hard disk", u"Festplatte"}});
};

// The host's switches of its modules: checked and enabled as told.
class CSwitches final : public bUnk, public IEnumShareOptions, public IOptionalElement {
 public:
  // Keeps the two answers as given, so each combination of checked and enabled can be tried
  // without any real switch.
  CSwitches(HRESULT checked, HRESULT enabled) : checked(checked), enabled(enabled) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IEnumShareOptions))
      *ppv = static_cast<IEnumShareOptions *>(this);
    else if (IsEqualGuid(riid, IID_IOptionalElement))
      *ppv = static_cast<IOptionalElement *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT FindByClassId(REFCLSID id, REFIID riid, void **out) override {
    *out = nullptr;
    // Only the word book has a switch here. For any other class id the output is null and the call
    // fails, so other modules appear as unknown to the host's options.
    if (!IsEqualGuid(id, CLSID_FakeWordBook)) return E_FAIL;
    return QueryInterface(riid, out);
  }
  HRESULT GetName(IMalloc *, WCHAR **) override { return E_NOTIMPL; }
  HRESULT GetFileName(IMalloc *, WCHAR **) override { return E_NOTIMPL; }
  HRESULT IsEnabled() override { return enabled; }
  HRESULT Enable(BOOL) override { return E_NOTIMPL; }
  HRESULT IsChecked() override { return checked; }
  HRESULT Check(BOOL) override { return E_NOTIMPL; }
  HRESULT IsAvailable() override { return S_OK; }
  HRESULT SetAvailable(BOOL) override { return E_NOTIMPL; }

 private:
  HRESULT checked, enabled;
};

// A word book is used as a term book only when it is both checked and enabled; one of the two is
// not enough. In the first case the list has 2 sources, the user's book and the word book, and
// "hard disk" is found missing its rendering, while in the others the user's book stays alone and
// the segment gives nothing.
TEST(TermCheckLoading, SwitchedOnWordBooksBecomeTermBooks) {
  const struct {
    const char *name;
    HRESULT checked, enabled;
    UINT books;
    std::vector<std::string> findings;
  } cases[] = {
      {"checked and enabled", S_OK, S_OK, 2,
       {"1.1.1.1 80 Term not found | For \"hard disk\" term \"Festplatte\" not found. s:10-19"}},
      {"checked, not enabled", S_OK, S_FALSE, 1, {}},
      {"not checked", S_FALSE, S_OK, 1, {}},
  };
  for (const auto &c : cases) {
    auto *book = new CWordBook;
    auto *switches = new CSwitches(c.checked, c.enabled);
    RUN r = Start("");
    r.host->members.push_back(static_cast<IExchangeData *>(book));
    r.host->options = static_cast<IEnumShareOptions *>(switches);
    // Two complete runs, because the word books are looked up again at each start. The count must
    // be the same in both; if the old entry were not replaced, the second run would have 3
    // sources.
    for (int run = 0; run < 2; ++run) {
      r.check->BeginRun(r.list, nullptr);
      r.check->SetLanguages(*r.english, *r.german);
      r.check->BeginFile(r.list, nullptr);
      EXPECT_EQ(r.check->DataSources().Count(), c.books) << c.name << ": renewed, not added again";
      r.list->findings.clear();
      CSegment s(*r.english, *r.german, u"Check the hard disk.", u"Prüfen Sie die Platte.");
      r.check->ProcessSegment(&s.data);
      EXPECT_EQ(r.list->findings, c.findings) << c.name;
      r.check->EndFile(nullptr);
      r.check->EndRun(nullptr);
    }
    // An appended word book has its own book configuration, for the page "tbook".
    EXPECT_EQ(r.check->BookConfigurations().GetConfig(c.books - 1, false) != nullptr, c.books == 2) << c.name;
    // The word book is not one of the user's term books in the settings.
    qvtest::Ptr<IQVXmlDocument> doc;
    qvtest::Ptr<IQVXmlNode> node;
    ASSERT_EQ(checktest::SettingsNode("<qvterm3/>", &doc, &node), S_OK);
    ASSERT_EQ(r.check->SaveSettings(doc, node), S_OK);
    IQVXmlNode *books = FindChildElement(node, nullptr, u"wordbooks", nullptr, nullptr, nullptr);
    ASSERT_NE(books, nullptr);
    int saved = 0;
    // Counts the saved books, fetching the successor before releasing the current one, from which
    // the search goes on. The result is 1 even when the word book was in use: it comes from the
    // host's switches and must not be stored as the user's own.
    for (IQVXmlNode *b = FindChildElement(books, nullptr, u"book", nullptr, nullptr, nullptr); b;) {
      ++saved;
      IQVXmlNode *next = FindChildElement(books, b, u"book", nullptr, nullptr, nullptr);
      b->Release();
      b = next;
    }
    books->Release();
    EXPECT_EQ(saved, 1) << c.name;
    r.host->members.resize(1);
    r.host->options = nullptr;
    Stop(r);
    book->Release();
    switches->Release();
  }
}

// Has one check take over from the checks of the host, visited in the order of the list: a, the
// taker itself, b, and an empty one. Each one with terms replaces what came before instead of
// adding to it, so of the options of a and b only those of b remain. The empty one leaves options
// and sources alone but clears bit 2 of the state.
TEST(TermCheckLoading, TakeOverLeavesTheLastCheckWithTermsDeciding) {
  RUN a = Start("<val Name=\"report_recurring\">256</val>");
  RUN b = Start("<val Name=\"find_unique\">4096</val>");
  auto *empty = new iQVP_Term3(false);
  auto *taker = new iQVP_Term3(false);
  auto *host = new CTermHost;
  host->checks = {static_cast<IProcessSegments *>(a.check), static_cast<IProcessSegments *>(taker),
                  static_cast<IProcessSegments *>(b.check), static_cast<IProcessSegments *>(empty)};
  static_cast<IPlugIn *>(taker)->SetHost(static_cast<ILogFile *>(host));
  taker->TakeOverConfiguration();
  EXPECT_EQ(taker->Options() & (TO_RECURRING | TO_FIND_UNIQUE), DWORD(TO_FIND_UNIQUE)) << "b came later";
  EXPECT_EQ(taker->DataSources().Count(), 1u);
  EXPECT_EQ(taker->StateFlags() & 2, 0u) << "the last one visited has no terms";
  // A check with books of its own takes nothing over.
  const DWORD before = a.check->Options();
  a.check->TakeOverConfiguration();
  EXPECT_EQ(a.check->Options(), before);
  static_cast<IPlugIn *>(taker)->SetHost(nullptr);
  taker->Release();
  empty->Release();
  host->Release();
  Stop(a);
  Stop(b);
}


// ---- the process pane ----

std::string FileBytes(const std::u16string &path) {
  // Reads the document as raw bytes, so that line ends can be compared exactly. A file that cannot
  // be opened gives an empty string, and the comparison then fails with nothing to show.
  std::ifstream in(qv::ToUtf8(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A book with the columns "Definition" and "Domain" chosen for the term information. The
// CSV source gives a pair's values with its term-side properties (the entry-wide ones have
// none), so they are chosen there; unused categories are not reminded.
std::string InfoBook() {
  // The values contain an ampersand and an accented letter so that the document made from them has
  // to escape something in both ways. The saved pairs name the category and the property;
  // Definition is chosen in two categories, of which only the target side has a value in this
  // source.
  std::filesystem::path file = qvtest::FreshFolder("termpane") / "terms.csv";
  std::u16string text = u"\ufeffTerm;Translation;Definition;Domain\r\n"
                        u"disk;Platte;storage & media;caf\u00e9\r\n"
                        u"toolbar;Symbolleiste;bar;ui\r\n";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char *>(text.data()), static_cast<std::streamsize>(text.size() * 2));
  return "<wordbooks><book CLSID=\"{35FE5F5B-B92F-436E-AA40-E2E79C54B078}\" FLD_SRC=\"Term\" "
         "FLD_DST=\"Translation\" State=\"3\" ifSEP=\";\" sLCID=\"0\" tLCID=\"0\"><command>" +
         Attr(file.string() + "?dr=1") +
         "</command><info><options>1</options><pairs><p c=\"Common properties\" n=\"Definition\"/>"
         "<p c=\"Target properties\" n=\"Definition\"/><p c=\"Target properties\" n=\"Domain\"/></pairs>"
         "</info></book></wordbooks>";
}

// Goes through the pane from its creation to its reuse, with a real window, mouse clicks and
// message handling in between. The steps build on each other: the document exists only after the
// box has been clicked, the editing page needs the active pane, and the pane can be reused only
// after it has been deactivated.
TEST(TermPaneEndToEnd, TermInformationOfACsvBookInTheBrowser) {
  RUN r = StartWithBooks(InfoBook());
  HWND top = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 320, 260, nullptr, nullptr, nullptr,
                             nullptr);
  ASSERT_NE(top, nullptr);
  IUnknown *pane = nullptr;
  CSegment none(*r.english, *r.german, u"nothing here", u"nichts hier");
  // A segment without a term is answered with 1, which is a success code, so the caller has to
  // look at the value and not just for failure. The output stays null, and a null output pointer
  // is accepted in this case.
  EXPECT_EQ(r.check->GetTermViewPage(&none.data, 0, &pane), 1) << "no term in the segment";
  EXPECT_EQ(pane, nullptr);
  EXPECT_EQ(r.check->GetTermViewPage(&none.data, 0, nullptr), 1);
  CSegment s(*r.english, *r.german, u"the disk", u"die Platte");
  ASSERT_EQ(r.check->GetTermViewPage(&s.data, 0, &pane), S_OK);
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(r.list->findings.size(), 0u) << "the pane's matching reports nothing";
  iProcessPage *page = nullptr;
  // The page is the pane under a more specific interface with a reference of its own, so the
  // pane's reference can be released at once. From here on the page keeps the object alive.
  ASSERT_EQ(pane->QueryInterface(IID_iProcessPage, reinterpret_cast<void **>(&page)), S_OK);
  pane->Release();
  EXPECT_EQ(checktest::Narrow(page->SourceSide()), "the disk");
  ASSERT_EQ(page->OtherTerms().size(), 1u);
  EXPECT_EQ(checktest::Narrow(page->OtherTerms()[0]), "Platte");
  ULONG suggestions = 0;
  EXPECT_EQ(page->GetCount(&suggestions), S_OK);
  EXPECT_EQ(suggestions, 1u);
  RECT area{0, 0, 300, 240};
  ASSERT_EQ(page->Activate(top, &area, FALSE), S_OK);
  page->Show(SW_SHOW);
  qvtest::ui::Pump();
  HWND window = nullptr;
  page->biPropertyPage::GetWindow(&window);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(page->Browser(), nullptr) << "the browser is made on showing";
  HWND box = GetDlgItem(window, biProcessPage::kShowInfo);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(IsWindowEnabled(box)) << "the single source opens";
  EXPECT_TRUE(page->DocumentPath().empty());

  RECT at{};
  GetWindowRect(box, &at);
  // Clicks near the left edge of the control and at half its height, where the box itself is. The
  // messages are processed afterwards, as the switch and the document follow from the click.
  qvtest::ui::Click(at.left + 6, (at.top + at.bottom) / 2);
  qvtest::ui::Pump();
  ASSERT_EQ(page->Switches() & 1, 1u) << "Show terminology info";
  const std::u16string path = page->DocumentPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(page->LastAddress(), u"file:///" + path);
  const std::string bytes = FileBytes(path);
  // The end of the document as it must be written, byte for byte. Values are escaped: the
  // ampersand becomes its named entity and the accented letter a numeric one, 233, so the text is
  // plain ASCII. Categories without a value appear as empty blocks and are not left out.
  const std::string body =
      "<body>\r\n"
      "  <div class=\"common-props\"></div>\r\n"
      "  <p class=\"source-term\">disk</p>\r\n"
      "  <div class=\"source-props\"></div>\r\n"
      "  <p class=\"target-term\">Platte</p>\r\n"
      "  <div class=\"target-props\">\r\n"
      "    <p class=\"name-value\">\r\n"
      "      <span class=\"prop-name\">Definition:</span>\r\n"
      "      <span class=\"prop-value\">storage &amp; media</span>\r\n"
      "    </p>\r\n"
      "    <p class=\"name-value\">\r\n"
      "      <span class=\"prop-name\">Domain:</span>\r\n"
      "      <span class=\"prop-value\">caf&#233;</span>\r\n"
      "    </p>\r\n"
      "  </div>\r\n"
      "\r\n</body>\r\n</html>\r\n";
  // Searching backwards from position 0 can succeed only at the very beginning, so this tests that
  // the document starts with the given text. The style rules between this beginning and the body
  // are not compared.
  EXPECT_EQ(bytes.rfind("<!DOCTYPE HTML>\r\n\r\n<html>\r\n<head>\r\n<style>\r\n", 0), 0u) << bytes;
  ASSERT_GE(bytes.size(), body.size());
  EXPECT_EQ(bytes.substr(bytes.size() - body.size()), body) << bytes;
  qvtest::ui::Pump();
  usertest::ExpectMatchesGolden(window, "termcheck_pane_info");

  // The buttons: the CSV source can be refreshed and edited; no learning module.
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, biProcessPage::kRefresh)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, biProcessPage::kEdit)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, biProcessPage::kTutora)));

  // "Edit terminology": the source's editing page, modal, with the pane's two texts; the
  // queued answer closes it.
  static std::u16string shownSource, shownTarget;
  // These variables are static because the timer function below is a plain callback and cannot
  // capture local ones. They keep their values between runs of the test, which is why they are
  // reset before use.
  static bool editorShown = false;
  shownSource.clear(), shownTarget.clear(), editorShown = false;
  // The timer has to be started before the click. The click opens a modal page that does not
  // return until it is closed, so what happens inside must already be waiting; the modal message
  // loop then delivers the timer. It removes itself first and therefore acts once.
  SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    HWND frame = FindWindowW(nullptr, u"CSV edit");
    // If the editing page has not appeared, the function leaves and the flag stays false, so the
    // expectation after the click fails with a clear message.
    if (!frame) return;
    editorShown = true;
    struct FIND {
      int id;
      HWND found;
    } source{104, nullptr}, target{114, nullptr};
    // Keeps the first child with the wanted control number and goes on without stopping. The
    // enumeration also visits windows nested inside other children, which looking up a control in
    // the frame itself would not reach.
    auto find = [](HWND child, LPARAM param) -> BOOL {
      auto *f = reinterpret_cast<FIND *>(param);
      if (GetDlgCtrlID(child) == f->id && !f->found) f->found = child;
      return TRUE;
    };
    EnumChildWindows(frame, find, reinterpret_cast<LPARAM>(&source));
    EnumChildWindows(frame, find, reinterpret_cast<LPARAM>(&target));
    WCHAR text[128] = {};
    if (source.found) GetWindowTextW(source.found, text, 128), shownSource = text;
    text[0] = 0;
    if (target.found) GetWindowTextW(target.found, text, 128), shownTarget = text;
    HWND cancel = GetDlgItem(frame, IDCANCEL);
    RECT r{};
    // Closes the page by a click on its cancel button, or in the middle of the frame when there is
    // none. Until the page is closed, the code behind the click on the edit button does not
    // continue.
    GetWindowRect(cancel ? cancel : frame, &r);
    qvtest::ui::Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  });
  RECT edit{};
  GetWindowRect(GetDlgItem(window, biProcessPage::kEdit), &edit);
  qvtest::ui::Click((edit.left + edit.right) / 2, (edit.top + edit.bottom) / 2);
  qvtest::ui::Pump();
  EXPECT_TRUE(editorShown) << "the editing page ran modally";
  EXPECT_EQ(checktest::Narrow(shownSource), "the disk");
  EXPECT_EQ(checktest::Narrow(shownTarget), "die Platte");

  // Hidden: the browser and the document go; shown again: a fresh browser.
  IWebBrowser2 *first = page->Browser();
  // Hiding the page has to remove both the browser and the file on disk, so that no document with
  // term data stays behind. The path was copied earlier, because the page may forget it here.
  page->Show(SW_HIDE);
  EXPECT_EQ(page->Browser(), nullptr);
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "the document is deleted";
  page->Show(SW_SHOW);
  qvtest::ui::Pump();
  EXPECT_NE(page->Browser(), nullptr);
  (void)first;
  // Deactivating makes the pane free for the next request. The test still holds its own reference,
  // so the comparison below is with a living object, and an equal pointer does mean that the same
  // pane was given out again.
  page->Deactivate();
  IUnknown *again = nullptr;
  ASSERT_EQ(r.check->GetTermViewPage(&s.data, 0, &again), S_OK);
  iProcessPage *reused = nullptr;
  ASSERT_EQ(again->QueryInterface(IID_iProcessPage, reinterpret_cast<void **>(&reused)), S_OK);
  EXPECT_EQ(reused, page) << "the free pane is reused";
  reused->Release();
  again->Release();
  page->Release();
  // The parent window is destroyed after the last reference to the page has been released, and the
  // remaining messages are processed before the run is stopped.
  DestroyWindow(top);
  qvtest::ui::Pump();
  Stop(r);
}


// The host switches a module on when asked (Check and Enable succeed); the calls counted.
class CSwitchOn final : public bUnk, public IEnumShareOptions, public IOptionalElement {
 public:
  // Also serves as the switch itself: looking up any class id gives this same object, so every
  // module of the host appears as present, checked and enabled.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IEnumShareOptions))
      *ppv = static_cast<IEnumShareOptions *>(this);
    else if (IsEqualGuid(riid, IID_IOptionalElement))
      *ppv = static_cast<IOptionalElement *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT FindByClassId(REFCLSID, REFIID riid, void **out) override { return QueryInterface(riid, out); }
  HRESULT GetName(IMalloc *, WCHAR **) override { return E_NOTIMPL; }
  HRESULT GetFileName(IMalloc *, WCHAR **) override { return E_NOTIMPL; }
  HRESULT IsEnabled() override { return S_OK; }
  // Only Enable is counted, since the test wants to know how often a module was really switched
  // on; Check succeeds without leaving a trace.
  HRESULT Enable(BOOL) override { return ++switched, S_OK; }
  HRESULT IsChecked() override { return S_OK; }
  HRESULT Check(BOOL) override { return S_OK; }
  HRESULT IsAvailable() override { return S_OK; }
  HRESULT SetAvailable(BOOL) override { return E_NOTIMPL; }
  int switched = 0;
};

// An entry with state 1 is wanted but its module has not been seen; state 3 adds the bit 2 for a
// module that is there. The first question about editing has to switch the module on, look again
// and then open the source. After this the entry has bit 2, and further questions must not switch
// anything on again.
TEST(TermPaneServices, ASourceJustSwitchedOnIsAskedOnceMore) {
  BindTexts();
  auto *host = new CTermHost;
  auto *switches = new CSwitchOn;
  host->options = static_cast<IEnumShareOptions *>(switches);
  auto *source = new termtest::CCommandSource(1, 1);
  host->members.push_back(static_cast<IExchangeData *>(source));
  auto *check = new iQVP_Term3(false);
  static_cast<IPlugIn *>(check)->SetHost(static_cast<ILogFile *>(host));
  auto *entry = new iDataSource;
  entry->clsid = termtest::CLSID_FakeCommandSource;
  entry->state = 1;  // switched on, its module not known to be there
  check->DataSources().Add(entry);
  // Remembers how often the source has been opened so far, since setting the host and adding the
  // entry may already have opened it. Only the increase counts below.
  const int opened = source->opened;
  EXPECT_TRUE(check->CanEditTerms()) << "switched on, the modules refreshed, asked once more and opened";
  EXPECT_EQ(switches->switched, 1) << "switched on once: the second ask finds the module present";
  EXPECT_GT(source->opened, opened);
  EXPECT_EQ(entry->state & 2, 2u) << "the entry knows its module is there";
  // Sets both bits by hand, the normal state of a source in use. All three questions below are
  // then answered without another call to the switch, whose count stays at 1.
  entry->state = 3;
  EXPECT_TRUE(check->CanEditTerms());
  EXPECT_TRUE(check->HasRefreshableSource());
  EXPECT_TRUE(check->TermDetailsAvailable());
  EXPECT_EQ(switches->switched, 1);
  EXPECT_FALSE(check->CanEditLearning()) << "no learning without its option";
  static_cast<IPlugIn *>(check)->SetHost(nullptr);
  check->Release();
  source->Release();
  host->options = nullptr;
  switches->Release();
  host->Release();
}

}  // namespace
