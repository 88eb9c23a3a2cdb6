// The tag check's identity, error identifiers, settings, per-document decision and
// exclusion list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include "objects/alloc.h"
#include "pluginshell/settingsstring.h"
#include "streams/streammem.h"
#include "support.h"
#include "support/test_names.h"
#include "xml/xmldocument.h"

using namespace tagtest;

namespace {

// Tests the check object inside this process, apart from the comparison itself: its identifiers,
// the node walk, loading and saving settings, the decision whether a document is checked, and the
// exclusion table with its file. Fixture ties a check to a host and to an empty settings node; the
// decision tests need no object, as they call a static method on small files. Test files go into
// named folders below one home folder, so the cases do not meet each other's files.
std::u16string Wide(const std::string &text) { return std::u16string(text.begin(), text.end()); }

std::filesystem::path Folder(const std::string &name) { return qvtest::HomeFolder("markup") / name; }

// Makes missing folders first and replaces old content. The temporary stream closes with the
// statement, so callers can open the file right after.
void WriteFile(const std::filesystem::path &path, const std::string &bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The check with a settings document holding one "qvtag" node.
struct Fixture {
  explicit Fixture(DWORD userMode = 2) : host(new CHost), check(NewCheck()) {
    // The user mode is put into the profile before the check gets the host, so it is in place
    // whenever the check reads it.
    host->profile->values[QVPROF_USERMODE] = userMode;
    check->SetHost(static_cast<IClassFactory *>(host));
    EXPECT_EQ(NewXmlDocument(&document), S_OK);
    IStream *stream = nullptr;
    CreateStreamOnMemory(nullptr, &stream);
    ULONG written = 0;
    // 8 is the length of the element without the terminator, which must not get into the XML.
    stream->Write("<qvtag/>", 8, &written);
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(document->Load(stream, 0), S_OK);
    stream->Release();
    IQVXmlNode *root = nullptr;
    document->GetRoot(&root);
    INode *first = nullptr;
    root->GetFirstChild(&first);
    // The query takes a reference of its own for the fixture, so the two helper pointers can be
    // released.
    first->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&node));
    first->Release();
    root->Release();
  }
  // The check drops the host before it is released, and the fixture's own host reference goes
  // last, so the host outlives every use by the check.
  ~Fixture() {
    check->SetHost(nullptr);
    check->Release();
    node->Release();
    document->Release();
    host->Release();
  }
  // A failed assertion leaves only this helper; the test that called it runs on.
  void Put(const WCHAR *key, const WCHAR *value) {
    ASSERT_EQ(WriteSettingString(*check, document, node, key, value), S_OK);
  }
  // The marker text tells a key that could not be read from one stored empty.
  std::u16string Get(const WCHAR *key) {
    WCHAR value[256] = {};
    if (ReadSettingString(*check, document, node, key, value, 256) != S_OK) return u"<none>";
    return value;
  }
  CHost *host;
  iQVPlugIn *check;
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *node = nullptr;
};

TEST(Plugin, AnswersItsIdentityAndErrorIdentifiers) {
  iQVPlugIn *check = NewCheck();
  CLSID clsid{};
  ASSERT_EQ(check->GetClassID(&clsid), S_OK);
  WCHAR text[40] = {};
  // A GUID in this form takes 38 characters and a terminator, so 40 is enough.
  StringFromGUID2(clsid, text, 40);
  EXPECT_EQ(std::u16string(text), u"{D488DA47-E6CC-47C7-ADE9-17771A6F84E7}");
  ASSERT_EQ(static_cast<IPersist *>(check->ExcludePage())->GetClassID(&clsid), S_OK);
  StringFromGUID2(clsid, text, 40);
  EXPECT_EQ(std::u16string(text), u"{E598A29B-D2A4-4F59-B4D9-F68ED11D0EEE}");
  LONG order = 0;
  EXPECT_EQ(check->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 841);

  std::string ids;
  for (ULONG i = 0; i < 4; ++i) {
    // The size goes in as the room in the buffer and is passed by address, so it is set anew for
    // each call.
    ULONG size = 40;
    ASSERT_EQ(check->GetErrorId(i, text, &size), S_OK);
    ids += Narrow(text) + " ";
    WCHAR message[64] = {};
    ULONG room = 64;
    ASSERT_EQ(check->GetErrorText(text, message, &room), S_OK);
    ids += Narrow(message) + ";";
  }
  EXPECT_EQ(ids, "1.8.1.1 No corresponding tag;1.8.1.2 Wrong tag order;1.8.1.3 Missing tag;"
                 "1.8.1.4 Tag name doesn't match;");
  ULONG size = 40;
  // Four identifiers have the indexes 0 to 3, so 4 is the first one refused.
  EXPECT_EQ(check->GetErrorId(4, text, &size), E_INVALIDARG);
  size = 40;
  // Id 1.8 marks a plain match and is not among the four errors. The two methods refuse it with
  // different codes, E_FAIL here and E_INVALIDARG from IsErrorEnabled.
  EXPECT_EQ(check->GetErrorText(u"1.8", text, &size), E_FAIL);
  int enabled = -1;
  EXPECT_EQ(check->IsErrorEnabled(u"1.8", &enabled), E_INVALIDARG);
  // Only one switch is set, so the next answers show that each of these two ids follows its own
  // switch: 1 for the missing tag, 0 for the order.
  check->Settings().checkMissing = 1;
  EXPECT_EQ(check->IsErrorEnabled(u"1.8.1.3", &enabled), S_OK);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(check->IsErrorEnabled(u"1.8.1.2", &enabled), S_OK);
  EXPECT_EQ(enabled, 0);
  check->Release();
}

TEST(Plugin, WalkVisitsThePluginAndItsExclusionPage) {
  // Records the walk as letters: E for enter and L for leave, followed by t for the check or x for
  // another node.
  struct CWalker final : bUnk, INodeWalk {
    HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
    QV_UNK_FORWARD(bUnk)
    HRESULT Enter(INode *node) override {
      trace += "E" + Kind(node);
      return S_OK;
    }
    HRESULT Leave(INode *node) override {
      trace += "L" + Kind(node);
      return S_OK;
    }
    // A node without IPersist leaves the class id cleared and is written as x, like a node of
    // another class.
    std::string Kind(INode *node) {
      IPersist *persist = nullptr;
      CLSID clsid{};
      if (node->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)) == S_OK) {
        persist->GetClassID(&clsid);
        persist->Release();
      }
      return IsEqualGuid(clsid, CLSID_QVMarkupCheck) ? "t" : "x";
    }
    std::string trace;
  };
  iQVPlugIn *check = NewCheck();
  auto *walker = new CWalker;
  EXPECT_EQ(static_cast<INode *>(check)->Walk(walker), S_OK);
  // The page is entered and left between the check's own enter and leave, so it is walked as a
  // child.
  EXPECT_EQ(walker->trace, "EtExLxLt");
  walker->Release();
  check->Release();
}

TEST(Settings, FreshObjectHasEveryCheckOffAndTheIniOn) {
  Fixture f;
  // 7 differs from the default and from a usual 0 or 1, so it can be recognised after the load.
  f.check->Settings().checkOrder = 7;
  f.check->LoadSettings(f.document, f.node);
  const TAG_SETTINGS &s = f.check->Settings();
  EXPECT_EQ(s.checkOrder, 7) << "a missing key keeps the field";
  // The sum is compared once for four switches, each of which starts at 0.
  EXPECT_EQ(s.checkMatch + s.checkMissing + s.checkNames + s.exclude, 0);
  EXPECT_EQ(s.utOnly, 1);
  EXPECT_EQ(s.options, DWORD(TAGOPT_USE_INI));
  EXPECT_EQ(std::u16string(s.tagBegin) + s.tagEnd, u"<>");
}

TEST(Settings, ShowMatchingIsReadOnlyInUserModeFour) {
  for (DWORD mode : {2u, 4u}) {
    Fixture f(mode);
    f.Put(u"show_matching", u"1");
    f.Put(u"use_tagvalidate_ini", u"0");
    f.Put(u"tag_check_order", u"1");
    f.Put(u"tag_begin", u"{");
    // No value is stored under this key, so 3 has to survive the load and is then written out by
    // the save.
    f.check->Settings().checkMatch = 3;
    f.check->LoadSettings(f.document, f.node);
    const TAG_SETTINGS &s = f.check->Settings();
    // The ini option is stored as 0, so only the match option can remain. Mode 4 takes the stored
    // 1; mode 2 passes over it.
    EXPECT_EQ(s.options, mode == 4 ? DWORD(TAGOPT_SHOW_MATCHES) : 0u) << mode;
    EXPECT_EQ(s.checkOrder, 1);
    EXPECT_EQ(s.checkMatch, 3) << "tag_check_match absent";
    EXPECT_EQ(std::u16string(s.tagBegin), u"{");
    // The bit is forced on after the load to show that saving looks at the mode as well: in mode 2
    // the stored 1 is overwritten with 0.
    f.check->Settings().options |= TAGOPT_SHOW_MATCHES;
    f.check->SaveSettings(f.document, f.node);
    EXPECT_EQ(f.Get(u"show_matching"), mode == 4 ? u"1" : u"0");
    EXPECT_EQ(f.Get(u"tag_check_match"), u"3");
    EXPECT_EQ(f.Get(u"use_tagvalidate_ini"), u"0");
  }
}

// ---- the per-document decision ----

struct DecisionCase {
  const char *name;
  const char *ini;       // null: no file
  const char *document;  // file name
  const char *dataType;  // null: no front matter
  bool checked;
};

// The longest matching suffix decides: for a.doc.ttx the entry *.DOC.TTX=1 beats *.TTX=0, and *.*
// counts only when nothing longer fits. Letter case does not matter, and a dot in a folder name
// starts no suffix, so x.d/a falls back to *.*. A data type entry of 0 turns the document off, a
// missing one leaves the suffix answer, and with no fitting key the document is not checked.
const DecisionCase kDecisions[] = {
    {"NoIniFile", nullptr, "a.doc", nullptr, false},
    {"AllFilesOn", "[Extension]\n*.*=1\n*.TTX=0\n", "a.doc", nullptr, true},
    {"SuffixOff", "[Extension]\n*.*=1\n*.TTX=0\n", "a.ttx", nullptr, false},
    {"LongerSuffixWins", "[Extension]\n*.*=1\n*.TTX=0\n*.DOC.TTX=1\n", "a.doc.ttx", "", true},
    {"LowerCaseNameMeetsUpperCaseKey", "[Extension]\n*.*=0\n*.TTX=1\n", "Lower.ttx", "", true},
    {"DotInFolderIsNoSuffix", "[Extension]\n*.*=0\n*.D/A=1\n", "x.d/a", nullptr, false},
    {"DataTypeOff", "[Extension]\n*.TTX=1\n[DataType]\nRTF=0\n", "b.ttx", "RTF", false},
    {"DataTypeOn", "[Extension]\n*.TTX=1\n[DataType]\nRTF=1\n", "b.ttx", "RTF", true},
    {"DataTypeAbsent", "[Extension]\n*.TTX=1\n[DataType]\nHTML=0\n", "b.ttx", "RTF", true},
    {"NoKeyApplies", "[Extension]\n*.XLF=1\n", "c.ttx", "", false},
};

class Decision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(Decision, FollowsSuffixAndDataType) {
  const DecisionCase &c = GetParam();
  // Each case has its own folder, so the one without an ini file cannot pick up a file written by
  // another case.
  std::filesystem::path folder = Folder(std::string("decide_") + c.name);
  std::filesystem::path ini = folder / "TagValidate.ini";
  if (c.ini) WriteFile(ini, c.ini);
  std::filesystem::path document = folder / c.document;
  std::string body = "<TRADOStag Version=\"2.0\">";
  // The front matter is the only place that names the data type; without it the suffix entries
  // alone decide.
  if (c.dataType) body += std::string("<FrontMatter><UserSettings DataType=\"") + c.dataType + "\"/></FrontMatter>";
  body += "<Body/></TRADOStag>";
  WriteFile(document, body);
  EXPECT_EQ(iQVPlugIn::DecideDocument(Wide(ini.string()).c_str(), Wide(document.string()).c_str()), c.checked);
}

INSTANTIATE_TEST_SUITE_P(Files, Decision, ::testing::ValuesIn(kDecisions), qvtest::ByName);

// ---- the exclusion list ----

std::u16string Cell(ITableEdit *table, int column, int row) {
  WCHAR *text = nullptr;
  std::u16string out = u"<none>";
  // The table allocates the text from the heap passed in, so it is freed through the same heap,
  // and before that heap is released.
  auto *heap = new iMallocHeap;
  if (table->GetText(column, row, heap, &text) == S_OK && text) {
    out = text;
    heap->Free(text);
  }
  heap->Release();
  return out;
}

TEST(ExclusionList, SavedCellWithSeparatorComesBackAsOneCell) {
  Fixture f;
  ITableEdit *table = f.check->ExclusionTable();
  ASSERT_TRUE(table);
  int rows = 0;
  ASSERT_EQ(table->GetRowCount(&rows), S_OK);
  EXPECT_EQ(rows, 1) << "a new list has one empty row";
  // The semicolon separates cells in the saved file and the quotes below enclose them, so both
  // cells come back whole only if saving and loading agree on the quoting.
  table->SetText(0, 0, u"<a;b>");
  int row = 0;
  table->AddRow(&row);
  table->AddRow(&row);
  // After two AddRow calls row is 2, so row 1 stays empty between the two filled ones. The save
  // skips it, and this cell comes back as row 1.
  table->SetText(0, row, u"<c \"q\">");
  std::u16string path = Wide((Folder("lists") / "list.csv").string());
  std::filesystem::create_directories(Folder("lists"));
  ASSERT_TRUE(iQVPlugIn::SaveExclusionList(table, path.c_str()));
  // Clears the table in between, so the cells compared below can only come from the file.
  iQVPlugIn::LoadExclusionList(table, u"");
  EXPECT_EQ(Cell(table, 0, 0), u"");
  iQVPlugIn::LoadExclusionList(table, path.c_str());
  ASSERT_EQ(table->GetRowCount(&rows), S_OK);
  EXPECT_EQ(rows, 2) << "the empty row was left out";
  EXPECT_EQ(Cell(table, 0, 0), u"<a;b>");
  EXPECT_EQ(Cell(table, 0, 1), u"<c \"q\">");
  // Filling the table from a file does not count as an edit.
  EXPECT_EQ(table->IsModified(), S_FALSE);
}

TEST(ExclusionList, FailedSaveReportsTheFailureAndWritesNothing) {
  Fixture f;
  ITableEdit *table = f.check->ExclusionTable();
  ASSERT_TRUE(table);
  std::filesystem::path folder = Folder("keep");
  // A list of the same name one folder above the failing path, there to show that the save does
  // not fall back to it.
  WriteFile(folder / "list.csv", "old");
  table->SetText(0, 0, u"<x>");
  // A missing folder makes the save fail; nothing is written anywhere.
  std::u16string blocked = Wide((folder / "missing" / "list.csv").string());
  EXPECT_FALSE(iQVPlugIn::SaveExclusionList(table, blocked.c_str()));
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
  std::ifstream in(folder / "list.csv", std::ios::binary);
  // The extra parentheses keep this from being read as a function declaration.
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "old");
}

TEST(ExclusionList, NewListEmptiesThePathAndUnsavedEditsAreReplacedAtTheNextRun) {
  Fixture f;
  ITableEdit *table = f.check->ExclusionTable();
  ASSERT_TRUE(table);
  table->SetText(0, 0, u"<keep>");
  std::u16string path = Wide((Folder("run") / "list.csv").string());
  std::filesystem::create_directories(Folder("run"));
  ASSERT_TRUE(iQVPlugIn::SaveExclusionList(table, path.c_str()));
  // The terminator is not part of the copied range and is written on the next line; the path must
  // leave room for it in the fixed array.
  std::copy(path.begin(), path.end(), f.check->Settings().excludeFile);
  f.check->Settings().excludeFile[path.size()] = 0;
  // Changed in the table only; the file still holds the saved text.
  table->SetText(0, 0, u"<edited>");
  // The start of a run reads the file named in the settings again, so the table follows the file
  // and the unsaved edit is lost.
  ASSERT_EQ(f.check->BeginRun(nullptr, nullptr), S_OK);
  EXPECT_EQ(Cell(table, 0, 0), u"<keep>");
  const WCHAR *found = nullptr;
  EXPECT_EQ(table->FindRow(u"<keep>", 0, 0, &found), S_OK) << "indexed at the run's start";

  f.check->NewList(0);
  EXPECT_EQ(f.check->Settings().excludeFile[0], 0);
  EXPECT_EQ(table->IsModified(), S_FALSE);
  // With the path emptied the run has no file to load, so the list keeps its single empty row and
  // <keep> does not return.
  ASSERT_EQ(f.check->BeginRun(nullptr, nullptr), S_OK);
  int rows = 0;
  table->GetRowCount(&rows);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(Cell(table, 0, 0), u"");
}

TEST(ExclusionList, HostWithoutFactoryGivesNoTable) {
  CHost *host = new CHost(false);
  iQVPlugIn *check = NewCheck();
  check->SetHost(static_cast<IClassFactory *>(host));
  // Without a factory there is no table, so callers have to test the result for null.
  EXPECT_EQ(check->ExclusionTable(), nullptr);
  check->SetHost(nullptr);
  check->Release();
  host->Release();
}

TEST(Correction, MatchedTagFindingGivesNoPage) {
  iQVPlugIn *check = NewCheck();
  check->Settings().options = TAGOPT_CHECKED;
  CSegment segment(u"<b>", u"<b>");
  ERROR_INFO info{};
  info.size = sizeof(ERROR_INFO);
  info.param = 0;
  // Starts as a value other than null, so the null afterwards shows that the method wrote it. An
  // unchecked document, by contrast, leaves the pointer as it was.
  IUnknown *page = reinterpret_cast<IUnknown *>(1);
  EXPECT_EQ(check->CheckSegment(&segment.data, reinterpret_cast<IUnknown *>(&info), &page), S_FALSE);
  EXPECT_EQ(page, nullptr);
  // A finding without a valid code is a failure, unlike code 0, which is a match with nothing to
  // correct.
  info.param = -1;
  EXPECT_EQ(check->CheckSegment(&segment.data, reinterpret_cast<IUnknown *>(&info), &page), E_FAIL);
  check->Release();
}

}  // namespace
