// The project object without windows: the project file with its documents, the members
// the check run and scripts read, and what a failed load or save leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <win32/qvtest.h>
#include <win32/wstring.h>
#include "automation/dispcall.h"
#include "objects/guid.h"
#include "project/projsettings.h"
#include "support/test_env.h"

namespace {
namespace fs = std::filesystem;

// Stored as the import attribute of the fixture's first entry and compared as text with what
// ImportPlugin returns, so the braces and upper case have to match too.
constexpr const char *kFilter = "{8E884777-DECD-4436-880F-59E602156541}";

// Four entries, counted from 0. one.xlf has an empty link and is active by itself, off.xlf has
// link -1 and is inactive, and tgt.txt has link 2, which is the position of src.txt, so those two
// form a pair. Moving an entry changes what that 2 points at, and also the position 3 that the
// host services test expects for tgt.txt.
std::string Fixture() {
  return std::string("<page Name=\"Wizard\" clsid=\"{39BF2675-1A37-4846-A22A-BBDF62831CC3}\"><ImportFiles>") +
         "<File link=\"\" srclang=\"1031\" dstlang=\"1033\" flags=\"1\" import=\"" + kFilter + "\">/d/one.xlf</File>" +
         "<File link=\"-1\" srclang=\"1031\" dstlang=\"1036\" flags=\"0\">/d/off.xlf</File>" +
         "<File srclang=\"1031\" flags=\"3\">/d/src.txt</File>" +
         "<File link=\"2\" dstlang=\"1040\">/d/tgt.txt</File>" +
         "</ImportFiles></page>";
}

// Gives each test a fresh project object and a folder of its own. The helpers all work on the
// project member, so a test that wants to examine a second object swaps it in and must swap back
// before the fixture releases its own.
class Project : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder carries the name of the running test, so tests can reuse file names such as
    // p.qvproject without meeting each other's files.
    base = fs::path(qvtest::Home()) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(base);
    ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&project)), S_OK);
  }
  void TearDown() override { project->Release(); }

  // Writes the file only when there is text. Without text it just builds the path, which is how
  // tests name a save target or a file that must not exist.
  std::u16string File(const char *name, const std::string &text = {}) {
    fs::path p = base / name;
    if (!text.empty()) std::ofstream(p, std::ios::binary) << text;
    return qv::FromUtf8(p.string());
  }
  INT Int(const WCHAR *member, const WCHAR *arg = nullptr, HRESULT *hr = nullptr) {
    CDispCall call(project, member);
    if (arg) call.AddString(arg);
    // No test expects -99, so a call that leaves n untouched cannot pass for a real 0 or 1.
    INT n = -99;
    HRESULT r = call.CallInt(&n);
    if (hr) *hr = r;
    return n;
  }
  // An index below 0 means no index argument is sent. A failed call comes back as "(failed)" and
  // not as an empty string, because an empty ProjectName is a valid result that one test checks
  // for.
  std::u16string Text(const WCHAR *member, const WCHAR *arg = nullptr, INT index = -1) {
    CDispCall call(project, member);
    if (arg) call.AddString(arg);
    if (index >= 0) call.AddInt(index);
    String text;
    if (call.CallString(text) != S_OK) return u"(failed)";
    return text.Text();
  }
  INT Load(const std::u16string &path) { return Int(u"Load", path.c_str()); }
  INT Save(const std::u16string &path) { return Int(u"Save", path.c_str()); }
  // What the check run sees: each numbered document as "source|partner".
  std::string Numbered() {
    std::string out;
    // The same member serves twice: without an argument ImportFiles returns the count, with an
    // index it returns the path at that number.
    INT n = Int(u"ImportFiles");
    for (INT i = 0; i < n; ++i)
      out += qv::ToUtf8(Text(u"ImportFiles", nullptr, i)) + "|" + qv::ToUtf8(Text(u"FilePair", nullptr, i)) + ";";
    return out;
  }

  fs::path base;
  IDispatch *project = nullptr;
};

TEST_F(Project, TheFixtureRoundTripsThroughSaveAndLoad) {
  ASSERT_EQ(Load(File("a.qvproject", Fixture())), 1);
  // Only active documents are numbered, and the count says how many: the inactive one
  // and the source that stands behind its partner are left out.
  EXPECT_EQ(Numbered(), "/d/one.xlf|;/d/src.txt|/d/tgt.txt;");
  // Lookup by path also reaches entries that have no number, such as off.xlf and tgt.txt.
  EXPECT_EQ(Int(u"SourceLCID", u"/d/one.xlf"), 1031);
  EXPECT_EQ(Int(u"TargetLCID", u"/d/src.txt"), 0);  // not set
  EXPECT_EQ(Int(u"TargetLCID", u"/d/tgt.txt"), 1040);
  EXPECT_EQ(Int(u"ImportFlags", u"/d/off.xlf"), 0);
  EXPECT_EQ(Int(u"ImportFlags", u"/d/tgt.txt"), 1);  // missing: active
  EXPECT_EQ(qv::ToUtf8(Text(u"ImportPlugin", u"/d/one.xlf")), kFilter);
  HRESULT hr = S_OK;
  // Paths are matched with regard to letter case: ONE.xlf is not one.xlf, and an unknown path is
  // an error, not a default value.
  Int(u"SourceLCID", u"/d/ONE.xlf", &hr);
  EXPECT_EQ(hr, DISP_E_BADINDEX);

  std::u16string copy = File("b.qvproject");
  ASSERT_EQ(Save(copy), 1);
  EXPECT_EQ(Text(u"ProjectName"), copy);
  std::ifstream in(fs::path(qv::ToUtf8(copy)), std::ios::binary);
  std::string saved((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(saved.find("slcid"), std::string::npos);  // no default languages: none written
  EXPECT_EQ(saved.find("tlcid"), std::string::npos);

  // A second, empty object does the reading, so the values below can only come from the saved file
  // and not from what the first object still holds.
  IDispatch *again = nullptr;
  ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&again)), S_OK);
  std::swap(project, again);
  EXPECT_EQ(Load(copy), 1);
  EXPECT_EQ(Numbered(), "/d/one.xlf|;/d/src.txt|/d/tgt.txt;");
  EXPECT_EQ(Int(u"ImportFlags", u"/d/src.txt"), 3);
  // An entry without an import attribute reads as the zero GUID written out, not as empty text.
  EXPECT_EQ(qv::ToUtf8(Text(u"ImportPlugin", u"/d/src.txt")), "{00000000-0000-0000-0000-000000000000}");
  std::swap(project, again);
  again->Release();
}

// A project written by the settings pages nests the documents page below the project's own
// page; documents named relative to the project file are found whatever the current folder.
TEST_F(Project, NestedPagesAndPathsRelativeToTheProjectFile) {
  fs::create_directories(base / "docs");
  const std::string nested =
      "<page Name=\"Project\"><page Name=\"Checks\" clsid=\"{4CCF6975-4DBE-4AE1-BA5F-711E423787DB}\"/>"
      "<page Name=\"Wizard\" clsid=\"{39BF2675-1A37-4846-A22A-BBDF62831CC3}\"><ImportFiles>"
      "<File srclang=\"1033\" dstlang=\"1031\">docs/a.xlf</File>"
      "<File srclang=\"1033\" dstlang=\"1031\">./b.ttx</File>"
      "<File srclang=\"1033\" dstlang=\"1031\">../elsewhere/c.xlf</File>"
      "<File srclang=\"1033\" dstlang=\"1031\">/abs/d.xlf</File>"
      "</ImportFiles></page></page>";
  File("nested.qvproject", nested);
  // Loaded through a relative name from another folder: the project keeps its full path.
  const fs::path before = fs::current_path();
  // The current folder belongs to the whole process. It is restored before the result is asserted,
  // so a failed load cannot leave later tests running in docs.
  fs::current_path(base / "docs");
  const INT loaded = Load(u"../nested.qvproject");
  fs::current_path(before);
  ASSERT_EQ(loaded, 1);
  const std::string folder = base.string();
  EXPECT_EQ(qv::ToUtf8(Text(u"ProjectName")), folder + "/nested.qvproject");
  // Dot segments are folded away: ./b.ttx becomes b.ttx in the project's folder, and
  // ../elsewhere/c.xlf lands beside that folder. The absolute path stays as it is. The test
  // creates none of these documents, so loading does not depend on their being there.
  EXPECT_EQ(Numbered(), folder + "/docs/a.xlf|;" + folder + "/b.ttx|;" + base.parent_path().string() +
                            "/elsewhere/c.xlf|;/abs/d.xlf|;");

  // Saved again, the documents stay in the nested page and the file keeps one top element.
  std::u16string copy = File("again.qvproject");
  ASSERT_EQ(Save(copy), 1);
  IDispatch *again = nullptr;
  ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&again)), S_OK);
  std::swap(project, again);
  EXPECT_EQ(Load(copy), 1);
  EXPECT_EQ(Int(u"ImportFiles"), 4);
  std::swap(project, again);
  again->Release();
}

TEST_F(Project, AFailedLoadChangesNothing) {
  std::u16string good = File("good.qvproject", Fixture());
  ASSERT_EQ(Load(good), 1);
  const std::string before = Numbered();
  // Two texts that are not XML, and a declaration with no element after it. Each pass overwrites
  // the same bad.qvproject, and the earlier project must still answer with its own documents and
  // name.
  for (const char *bytes : {"x", "not xml at all", "<?xml version=\"1.0\"?>"}) {
    EXPECT_EQ(Load(File("bad.qvproject", bytes)), 0) << bytes;
    EXPECT_EQ(Numbered(), before);
    EXPECT_EQ(Text(u"ProjectName"), good);
  }
  EXPECT_EQ(Load(File("missing.qvproject")), 0);
  EXPECT_EQ(Text(u"ProjectName"), good);
}

TEST_F(Project, AFailedSaveLeavesTheOldFile) {
  std::u16string file = File("p.qvproject", Fixture());
  ASSERT_EQ(Load(file), 1);
  // A folder stands where the file would go: the save fails and says so.
  fs::create_directories(base / "taken.qvproject" / "inside");
  // The folder has a child, so the check after this also shows that the save did not clear it away
  // to make room.
  EXPECT_EQ(Save(File("taken.qvproject")), 0);
  EXPECT_TRUE(fs::is_directory(base / "taken.qvproject" / "inside"));
  EXPECT_EQ(Text(u"ProjectName"), file);
  // Save does not create missing parent folders. As with the first failure, the project keeps its
  // old name.
  EXPECT_EQ(Save(qv::FromUtf8((base / "no" / "such" / "x.qvproject").string())), 0);
  EXPECT_EQ(Text(u"ProjectName"), file);
}

TEST_F(Project, SaveAsWritesTheChosenFileAndACancelSavesNothing) {
  std::u16string file = File("p.qvproject", Fixture());
  ASSERT_EQ(Load(file), 1);
  // These casts are not checked at run time. They hold only because CreateProjectSettings makes an
  // object of this class, and the path through IDispatchEx has to follow its inheritance.
  auto *settings = static_cast<iDlgProjectSettings *>(static_cast<IDispatchEx *>(project));
  std::u16string chosen = File("chosen.qvproject");
  // The cancelled answer still carries a path, so the missing file shows that the button decides
  // and not the presence of a name.
  qvtest::ui::QueueFileDialogAnswer(chosen, IDCANCEL);
  EXPECT_EQ(settings->SaveProjectAs(nullptr), 0);
  EXPECT_FALSE(fs::exists(base / "chosen.qvproject"));
  EXPECT_EQ(Text(u"ProjectName"), file);
  qvtest::ui::QueueFileDialogAnswer(chosen);
  EXPECT_EQ(settings->SaveProjectAs(nullptr), 1);
  EXPECT_TRUE(fs::exists(base / "chosen.qvproject"));
  EXPECT_EQ(Text(u"ProjectName"), chosen);
  // Queued answers live outside the fixture, so they are cleared here to keep a leftover one from
  // reaching another test's dialog.
  qvtest::ui::ClearCommonDialogAnswers();
}

TEST_F(Project, AddFileAppendsOnceAndMarksTheProjectChanged) {
  auto *object = static_cast<iDlgProjectSettings *>(static_cast<IDispatchEx *>(project));
  EXPECT_FALSE(object->IsChanged());
  // The second pass adds the same path again. It also returns S_OK, yet the list keeps one entry,
  // so callers cannot tell a duplicate from the result.
  for (int k = 0; k < 2; ++k) {
    CDispCall call(project, u"AddFile");
    call.AddString(u"/d/x.ttx").AddInt(1031).AddInt(1033);
    EXPECT_EQ(call.Call(), S_OK);
  }
  EXPECT_TRUE(object->IsChanged());
  EXPECT_EQ(Numbered(), "/d/x.ttx|;");
  EXPECT_EQ(Int(u"TargetLCID", u"/d/x.ttx"), 1033);
  // New drops the documents, the name and the changed mark together.
  EXPECT_EQ(CDispCall(project, u"New").Call(), S_OK);
  EXPECT_FALSE(object->IsChanged());
  EXPECT_EQ(Int(u"ImportFiles"), 0);
  EXPECT_EQ(Text(u"ProjectName"), u"");
}

TEST_F(Project, FlagsRoundTripAndCallKinds) {
  struct Case {
    const WCHAR *member;
    INT set;
    INT read;
  };
  for (const Case &c : {Case{u"NoUI", 1, 1}, Case{u"NoUI", 0, 0}, Case{u"EditConfiguration", 1, 1},
                        Case{u"SaveOnClose", 0, 0}, Case{u"SaveOnClose", 1, 1}}) {
    // The new value travels as the single argument of a CallGet; the same member called without an
    // argument reads it back. NoUI and SaveOnClose are tried with both 0 and 1, so a fixed default
    // cannot satisfy them.
    CDispCall put(project, c.member);
    put.AddInt(c.set);
    EXPECT_EQ(put.CallGet(), S_OK);
    EXPECT_EQ(Int(c.member), c.read) << qv::ToUtf8(c.member) << " " << c.set;
  }
  EXPECT_EQ(CDispCall(project, u"ProjectName").Call(), DISP_E_BADCALLEE);
  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR name = const_cast<LPOLESTR>(u"Load");
  ASSERT_EQ(project->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  // Load is called here with the wrong kind and also without its path. The answer is about the
  // kind, so that is checked before the arguments; with the right kind, the missing path is
  // reported.
  EXPECT_EQ(project->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), DISP_E_BADCALLEE);
  EXPECT_EQ(project->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), DISP_E_PARAMNOTOPTIONAL);
}

TEST_F(Project, HostServicesAndIdentifiers) {
  WCHAR text[40];
  // A GUID in braces takes 38 characters and a terminator, so 40 is enough. This first one is also
  // the clsid of the fixture's Wizard page, which ties the constant to the file format.
  EXPECT_EQ(qv::ToUtf8(GuidToString(CLSID_PageAppSettings, text, 40)), "{39BF2675-1A37-4846-A22A-BBDF62831CC3}");
  EXPECT_EQ(qv::ToUtf8(GuidToString(IID_IEnumLanguages, text, 40)), "{47207C82-450F-4813-BF30-6249A7E9820F}");
  EXPECT_EQ(qv::ToUtf8(GuidToString(IID_IEnumProjectFiles, text, 40)), "{CE34955C-69AA-1176-BE02-CB962A31B2F1}");
  EXPECT_EQ(qv::ToUtf8(GuidToString(IID_IQVProject, text, 40)), "{A40C4BD9-99C1-46E2-A456-388785A6BE1E}");

  ASSERT_EQ(Load(File("h.qvproject", Fixture())), 1);
  IHostDepends *host = nullptr;
  ASSERT_EQ(project->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&host)), S_OK);
  IEnumProjectFiles *files = nullptr;
  ASSERT_EQ(host->QueryHostInterface(IID_IEnumProjectFiles, reinterpret_cast<void **>(&files)), S_OK);
  UINT count = 0;
  EXPECT_EQ(files->GetCount(&count), S_OK);
  EXPECT_EQ(count, 4u);  // every entry, active or not
  LONG index = -1;
  // Positions here run over all four entries, so tgt.txt is 3, although the numbered list of the
  // same project has only two documents.
  EXPECT_EQ(files->FindFile(u"/d/tgt.txt", 0, &index), S_OK);
  EXPECT_EQ(index, 3);
  WCHAR *path = nullptr;
  UINT length = 0;
  // Position 4 is one past the end. 1413 is the Win32 code ERROR_INVALID_INDEX, returned as a
  // plain positive number: SUCCEEDED would accept it, so callers have to compare with S_OK.
  EXPECT_EQ(files->GetFile(4, nullptr, &path, &length), 1413);
  EXPECT_EQ(path, nullptr);
  files->Release();
  IEnumLanguages *languages = nullptr;
  ASSERT_EQ(host->QueryHostInterface(IID_IEnumLanguages, reinterpret_cast<void **>(&languages)), S_OK);
  LONG lcid = 0;
  // S_FALSE also counts as success for SUCCEEDED, so a caller has to look at the value. lcid
  // starts at 0, which makes the -1 proof that the call wrote it.
  EXPECT_EQ(languages->GetLanguage(1, 2, &lcid), S_FALSE);
  EXPECT_EQ(lcid, -1);
  EXPECT_EQ(languages->GetLanguage(2, 0, &lcid), 1413);
  languages->Release();
  IUnknown *marker = nullptr;
  EXPECT_EQ(host->QueryHostInterface(IID_IQVProject, reinterpret_cast<void **>(&marker)), S_OK);
  if (marker) marker->Release();
  host->Release();
}
}  // namespace
