// The TTX filter's link to the external TTX editor, against the stand-in module
// TagEditorStub: the size warning, finding the DTD settings file, the prepared
// assignment, the package's settings files, status messages, and the whole road from the
// result page's "Open file..." to CleanFile.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>
#include <interfaces/frame.h>
#include <win32/module.h>
#include <win32/qvtest.h>
#include <win32/registry.h>
#include <win32/user.h>
#include "TagEditorStub/stub.h"
#include "objects/comreg.h"
#include "objects/module.h"
#include "support.h"
#include "support/com_ptr.h"
#include "support/errorlistbase.h"
#include "support/test_env.h"
#include "ttxplugin.h"

using qvtest::Ptr;
using namespace ttxtest;

namespace {

namespace fs = std::filesystem;

// ---- the stand-in and its registration ----

struct Stub {
  Stub() {
    module = LoadLibraryW(u"TagEditorStub.dll");
    calls = ProcAs<PFN_STUBCALLS>(GetProcAddress(module, "TagEditorStubCalls"));
    reset = ProcAs<PFN_STUBRESET>(GetProcAddress(module, "TagEditorStubReset"));
    set = ProcAs<PFN_STUBSET>(GetProcAddress(module, "TagEditorStubSet"));
  }
  std::vector<std::u16string> Calls() const {
    std::vector<std::u16string> lines;
    std::u16string all = calls ? calls() : u"";
    size_t start = 0;
    for (size_t end; (end = all.find(u'\n', start)) != std::u16string::npos; start = end + 1)
      lines.push_back(all.substr(start, end - start));
    return lines;
  }
  HMODULE module = nullptr;
  PFN_STUBCALLS calls = nullptr;
  PFN_STUBRESET reset = nullptr;
  PFN_STUBSET set = nullptr;
};

// The function-local static loads the module on first use and shares it between the tests of the
// process. What the module has logged therefore outlives a test, which is why SetUp calls reset.
Stub &TheStub() {
  static Stub stub;
  return stub;
}

// Registers the class under the path of the module already loaded, so that COM activates the same
// copy whose log the tests read, then points the ProgID at the class. A failed ASSERT returns from
// this helper but does not stop the test that called it.
void RegisterStub() {
  WCHAR path[1024] = {};
  GetModuleFileNameW(TheStub().module, path, 1024);
  RegisterComClass(CLSID_TagEditorStub, u"TTX editor stand-in", path, u"Both");
  WCHAR clsid[64] = {};
  StringFromGUID2(CLSID_TagEditorStub, clsid, 64);
  CRegKey key;
  ASSERT_TRUE(key.OpenOrCreate(HKEY_CLASSES_ROOT, u"TagEditor.Application\\CLSID"));
  key.SetText(nullptr, clsid);
}

// Removes the ProgID and leaves the class registration in place. That is enough for a lookup by
// name to fail, which the CreateObjectFailed case relies on. The next SetUp writes the ProgID
// again.
void UnregisterProgId() {
  WCHAR key[64] = u"TagEditor.Application";
  RegDeleteKeyRecursive(HKEY_CLASSES_ROOT, key, 64);
}

// ---- the host: the error list's corrections and the frame's status part ----

class CFakeReport final : public bUnk, public qvtest::vRefusingListReport {
 public:
  // Both interface IDs get the same pointer, cast to the interface base because the object also
  // has the bUnk base. The reference is added before the pointer is handed out, and other IDs,
  // IUnknown included, are left to bUnk.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && (IsEqualGuid(riid, IID_IErrorListReport) || IsEqualGuid(riid, IID_IErrorList))) {
      *ppv = static_cast<IErrorListReport *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetReplacement(ULONG n, REPLACEMENT *record) override {
    // The caller must fill in size before the call. A record that is too small is refused before
    // the request is logged.
    if (!record || record->size < sizeof(REPLACEMENT)) return E_INVALIDARG;
    // Logged before the range check, so a request past the last correction appears in asked too.
    asked.emplace_back(record->sourceFile ? record->sourceFile : u"(null)");
    if (n >= corrections.size()) return E_INVALIDARG;
    const Correction &c = corrections[n];
    record->kind = c.kind;
    record->segment = c.segment;
    record->key1 = c.start;
    record->key2 = c.end;
    // The record borrows this text from the corrections vector. A test must not change the vector
    // while the filter may still be reading a record.
    record->text = c.text.c_str();
    return S_OK;
  }

  // One correction for a segment, with a half-open range of characters. {2, 5, 0, 5, "Première"}
  // replaces characters 0 to 4 of "First Column" in segment 5, which gives "Première Column".
  struct Correction {
    int32_t kind, segment, start, end;
    std::u16string text;
  };
  std::vector<Correction> corrections;
  std::vector<std::u16string> asked;  // the source path of every request
};

class CFakeStatus final : public bUnk, public IFrameStatus {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IFrameStatus)) {
      *ppv = static_cast<IFrameStatus *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetPaneText(const WCHAR *pane, const WCHAR *text) override {
    // One entry is added to both vectors for a call, so panes[i] belongs to texts[i]. A null pane
    // is kept apart from an empty one as "(null)", while a null text is stored as empty.
    panes.push_back(pane ? pane : u"(null)");
    texts.push_back(text ? text : u"");
    return S_OK;
  }
  HRESULT SetProgress(DWORD, DWORD, const WCHAR *) override { return E_NOTIMPL; }
  HRESULT SetText(int, const WCHAR *) override { return E_NOTIMPL; }
  std::vector<std::u16string> panes, texts;
};

class CFakeFrame final : public bUnk, public IFrameHost {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IFrameHost)) {
      *ppv = static_cast<IFrameHost *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetTitle(const WCHAR *) override { return E_NOTIMPL; }
  HRESULT SetBusy(BOOL) override { return E_NOTIMPL; }
  HRESULT QueryTableView(REFIID, void **) override { return E_NOTIMPL; }
  // The one frame call that can succeed here. It hands out the status member below, so such a
  // pointer is good only while the host that holds the frame is alive.
  HRESULT GetStatus(REFIID riid, void **ppv) override { return status.QueryInterface(riid, ppv); }
  HRESULT QuerySourceDisplay(REFIID, void **) override { return E_NOTIMPL; }
  HRESULT QueryTargetDisplay(REFIID, void **) override { return E_NOTIMPL; }
  HRESULT QueryBar(REFIID, void **) override { return E_NOTIMPL; }
  HRESULT QueryPluginToolbar(REFIID, void **) override { return E_NOTIMPL; }
  HRESULT EnableFrame(BOOL) override { return E_NOTIMPL; }
  HRESULT RebuildMenu() override { return E_NOTIMPL; }
  HRESULT UpdateCommands() override { return E_NOTIMPL; }
  HRESULT SetUILanguage(LANGID) override { return E_NOTIMPL; }
  CFakeStatus status;
};

// The host the filter is given: it answers the report and, when asked to, the frame.
class CFakeHost final : public bUnk {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && (IsEqualGuid(riid, IID_IErrorListReport) || IsEqualGuid(riid, IID_IErrorList)))
      return report.QueryInterface(riid, ppv);
    // The flag is read at each query, so a test can take the frame away in the middle of its run,
    // as the status message test does.
    if (ppv && withFrame && IsEqualGuid(riid, IID_IFrameHost)) return frame.QueryInterface(riid, ppv);
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  CFakeReport report;
  CFakeFrame frame;
  bool withFrame = true;
};

// Binary mode keeps line ends as they are, so comparisons are byte for byte. A file that cannot be
// opened gives an empty string, so comparing a copy with a non-empty document also shows that the
// copy exists.
std::string Bytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives the text's bytes in the machine's own byte order, without a mark or terminator, ready to
// be searched for inside a file's raw bytes.
std::string Utf16(const std::u16string &text) {
  return std::string(reinterpret_cast<const char *>(text.data()), text.size() * 2);
}

// Replaces the one occurrence of a UTF-16 text in the bytes.
void ReplaceOnce(std::string &bytes, const std::u16string &from, const std::u16string &to) {
  std::string a = Utf16(from), b = Utf16(to);
  size_t at = bytes.find(a);
  // If the text is absent or occurs twice, the helper returns with the bytes unchanged. The
  // failure is recorded, and the caller goes on to its own comparison.
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(bytes.find(a, at + 1), std::string::npos);
  bytes.replace(at, a.size(), b);
}

// ---- the fixture: a fresh folder with a copy of a corpus document ----

class TtxEditorLink : public ::testing::Test {
 protected:
  // Gives the test a folder of its own and empties it first: copies are numbered by what already
  // lies there, so leftovers would push the first copy past 0001. For a parameterised test the
  // name holds a slash, as in "AsksFromTheWarningSize/ZeroNeverAsks", so more than one folder
  // level may have to be made.
  void SetUp() override {
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = qvtest::HomeFolder(std::string("ttx_link_") + info->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    document = folder / "Test02_allseg.html.ttx";
    fs::copy_file(fs::path(std::string(kCorpus.begin(), kCorpus.end())) / "ttx" / "Test02_allseg.html.ttx", document);
    // Has to stand before reset(), since without the module there is no function to call.
    ASSERT_NE(TheStub().module, nullptr);
    TheStub().reset();
    RegisterStub();
    host.p = new CFakeHost;
    filter.p = NewFilter();
    parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    // The page's window is destroyed while the filter that owns the page still exists. Then p is
    // cleared so that the smart pointer does not release the filter a second time. A test that has
    // given its filter away leaves p null and skips this block.
    if (filter) {
      HWND page = nullptr;
      static_cast<biPropertyPage &>(filter->ResultPage()).GetWindow(&page);
      if (page && IsWindow(page)) DestroyWindow(page);
      filter->Release();
      filter.p = nullptr;
    }
    DestroyWindow(parent);
    // Some tests queue an answer that must not be used. Clearing the queues keeps it from
    // answering a dialog in the next test.
    qvtest::ui::ClearCommonDialogAnswers();
    qvtest::ui::ClearMessageBoxAnswers();
    UnregisterProgId();
  }
  std::u16string Doc() const { return Path(document); }
  // The settings file the document names in its "SettingsPath" (the document is UTF-16 with a mark).
  std::u16string NamedSettings() const {
    // Skips the two bytes of the mark and copies the rest into a UTF-16 string, so 10 bytes give 4
    // code units. The result is what stands between the quotes after SettingsPath=, or an empty
    // string if the document has no such attribute.
    std::string bytes = Bytes(document);
    std::u16string text((bytes.size() - 2) / 2, u'\0');
    std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
    const std::u16string key = u"SettingsPath=\"";
    size_t at = text.find(key);
    if (at == std::u16string::npos) return u"";
    at += key.size();
    return text.substr(at, text.find(u'"', at) - at);
  }
  // Opens the document with the host and reads segment `index`, as a check run does.
  void OpenAndRead(ULONG index) {
    // The host is set before the document is opened. The segment read here is the one the result
    // page then shows: after OpenAndRead(5) its text begins with "Segment: 5". A failed ASSERT
    // leaves this helper, not the test.
    filter->SetHost(UnkOf(host.p));
    ASSERT_EQ(filter->Open(Doc().c_str(), nullptr), S_OK);
    Ptr<iMallocHeap> heap(new iMallocHeap);
    WCHAR *source = nullptr, *target = nullptr;
    DWORD *sourceMarks = nullptr, *targetMarks = nullptr;
    ASSERT_EQ(filter->GetSegment(index, heap, &source, &sourceMarks, &target, &targetMarks), S_OK);
    // The blocks were allocated through this heap and go back to it. The casts give the list a
    // single element type, as it mixes WCHAR and DWORD pointers.
    for (void *block : {static_cast<void *>(source), static_cast<void *>(target), static_cast<void *>(sourceMarks),
                        static_cast<void *>(targetMarks)})
      heap->Free(block);
  }
  // Creates the filter's own page under the fixture's parent window, which must exist by then. The
  // result can be null, so most callers check it before they press a button.
  HWND ResultWindow() {
    CResultPage &page = filter->ResultPage();
    EXPECT_TRUE(page.Create(parent));
    HWND window = nullptr;
    static_cast<biPropertyPage &>(page).GetWindow(&window);
    return window;
  }
  static void Press(HWND window, int id) {
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
  }
  // The result of GetProperty is not looked at. A property that was not written shows up as -1.
  LONG Property(ULONG index, DWORD id) {
    LONG value = -1;
    ULONG size = sizeof(value);
    filter->GetProperty(index, id, &value, &size);
    return value;
  }
  fs::path MakeIni(const std::string &name) {
    fs::path ini = folder / name;
    std::ofstream(ini) << "[GeneralSGMLSettings]\n";
    return ini;
  }

  fs::path folder, document;
  Ptr<CFakeHost> host;
  Ptr<iQVTTXPlugIn> filter;
  HWND parent = nullptr;
};

// ---- size warning ----

struct SizeCase {
  const char *name;
  // In megabytes of 1024 * 1024 bytes, so 10 means 10485760. Zero turns the question off.
  LONG warnSize;
  long long bytes;  // -1: no file, -2: a folder, -3: empty path
  int answer;       // queued message-box answer
  // 1 means go on and open the file, 0 means do not.
  int expected;
};

class TtxSizeWarning : public TtxEditorLink, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(TtxSizeWarning, AsksFromTheWarningSize) {
  const SizeCase &c = GetParam();
  fs::path file = folder / "big.ttx";
  if (c.bytes >= 0) {
    // resize_file needs an existing file, so an empty one is made first. Growing it sets the
    // length without the test having to write 50 MB of data.
    std::ofstream(file, std::ios::binary).close();
    fs::resize_file(file, static_cast<uintmax_t>(c.bytes));
  } else if (c.bytes == -2) {
    fs::create_directories(file);
  }
  filter->SetWarnSize(c.warnSize);
  qvtest::ui::QueueMessageBoxAnswer(c.answer);  // taken only when the box is shown
  std::u16string path = c.bytes == -3 ? u"" : Path(file);
  EXPECT_EQ(filter->SizeWarning(path.c_str()), c.expected);
}

// Where no question is expected, the queued answer would give the opposite result if the box did
// appear: ZeroNeverAsks queues IDNO and expects 1, MissingPathGivesZero queues IDYES and expects
// 0. The pair 10485760 and 10485759 pins the limit itself, with the exact size already asking.
const SizeCase kSizeCases[] = {
    {"ZeroNeverAsks", 0, 50LL << 20, IDNO, 1},
    {"TenMegabytesExactlyAsksNoStops", 10, 10485760, IDNO, 0},
    {"TenMegabytesExactlyAsksYesOpens", 10, 10485760, IDYES, 1},
    {"OneByteLessDoesNotAsk", 10, 10485759, IDNO, 1},
    {"MissingPathGivesZero", 10, -1, IDYES, 0},
    {"FolderGivesZero", 0, -2, IDYES, 0},
    {"EmptyPathGivesZero", 0, -3, IDYES, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, TtxSizeWarning, ::testing::ValuesIn(kSizeCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- finding the settings file ----

TEST_F(TtxEditorLink, AnAssignedRowIsUsed) {
  fs::path ini = MakeIni("assigned.ini");
  filter->DtdList().Assign(Doc().c_str(), u"C:\\x.ini", Path(ini).c_str(), CDTDList::kAssigned);
  std::u16string found;
  EXPECT_TRUE(filter->FindSettingsFile(Doc().c_str(), found));
  EXPECT_EQ(found, Path(ini));
}

TEST_F(TtxEditorLink, ADeclinedDocumentIsNotAskedAgain) {
  fs::path ini = MakeIni("would-be-chosen.ini");
  filter->DtdList().Assign(Doc().c_str(), u"", u"", CDTDList::kDeclined);
  // A trap: if the filter did ask, it would get this existing file and the search would succeed.
  qvtest::ui::QueueFileDialogAnswer(Path(ini));
  std::u16string found;
  EXPECT_FALSE(filter->FindSettingsFile(Doc().c_str(), found));
  std::u16string row;
  EXPECT_EQ(filter->DtdList().Lookup(Doc().c_str(), nullptr, row), CDTDList::kDeclined);
  EXPECT_EQ(row, u"");
}

TEST_F(TtxEditorLink, TheFirstMissAsksAndRemembersTheChoice) {
  // The document is read first because the new row is filed under two keys, the document's path
  // and the settings path named inside it. The Lookup below uses both.
  OpenAndRead(0);
  fs::path ini = MakeIni("chosen.ini");
  qvtest::ui::QueueFileDialogAnswer(Path(ini));
  std::u16string found;
  EXPECT_TRUE(filter->FindSettingsFile(Doc().c_str(), found));
  EXPECT_EQ(found, Path(ini));
  const std::u16string namedPath = NamedSettings();
  const WCHAR *named = namedPath.c_str();
  std::u16string row;
  EXPECT_EQ(filter->DtdList().Lookup(Doc().c_str(), named, row), CDTDList::kAssigned);
  EXPECT_EQ(row, Path(ini));
}

TEST_F(TtxEditorLink, ASettingsFileBesideTheDocumentIsAssigned) {
  OpenAndRead(0);
  // No dialog answer is queued, so the file has to be found by its name. Merely lying in the
  // folder is not enough, as not-taken.ini shows in the next test.
  fs::path ini = MakeIni("HTML4.ini");
  std::u16string found;
  EXPECT_TRUE(filter->FindSettingsFile(Doc().c_str(), found));
  EXPECT_EQ(found, Path(ini));
  EXPECT_EQ(filter->DtdList().Count(), 1);
}

TEST_F(TtxEditorLink, ANewRowElsewhereIsDeclinedWithoutAsking) {
  OpenAndRead(0);
  // With this row in front, the document's new row is not the first of the list. That is the
  // difference from TheFirstMissAsksAndRemembersTheChoice, where the list starts empty and the
  // dialog is shown. Here the queued answer must stay unused and the row ends up declined.
  filter->DtdList().Assign(u"/", u"", u"/a.ini", CDTDList::kAssigned);  // sorts first
  fs::path ini = MakeIni("not-taken.ini");
  qvtest::ui::QueueFileDialogAnswer(Path(ini));
  std::u16string found;
  EXPECT_FALSE(filter->FindSettingsFile(Doc().c_str(), found));
  const std::u16string namedPath = NamedSettings();
  const WCHAR *named = namedPath.c_str();
  std::u16string row;
  EXPECT_EQ(filter->DtdList().Lookup(Doc().c_str(), named, row), CDTDList::kDeclined);
}

// ---- Prefetch and the package's files ----

TEST_F(TtxEditorLink, PrefetchChecksItsFlagsAndRecordsTheAssignment) {
  Ptr<IImportFilterPrefetch> prefetch;
  ASSERT_EQ(filter->QueryInterface(IID_IImportFilterPrefetch, reinterpret_cast<void **>(&prefetch.p)), S_OK);
  // Flags 0 and 7 (3 | 4) are refused as invalid. Flag 1 alone gives S_FALSE, and so does 5 when
  // the file does not exist. With 5 and a real document the assignment is recorded.
  EXPECT_EQ(prefetch->Prefetch(0, Doc().c_str()), E_INVALIDARG);
  EXPECT_EQ(prefetch->Prefetch(3 | 4, Doc().c_str()), E_INVALIDARG);
  EXPECT_EQ(prefetch->Prefetch(1, Doc().c_str()), S_FALSE);
  EXPECT_EQ(prefetch->Prefetch(5, Path(folder / "missing.ttx").c_str()), S_FALSE);
  const std::u16string namedPath = NamedSettings();
  const WCHAR *named = namedPath.c_str();
  ASSERT_EQ(prefetch->Prefetch(5, Doc().c_str()), S_OK);
  std::u16string row;
  // No settings file lies beside the document yet. The row is recorded all the same, with an empty
  // path and the state kMissing.
  EXPECT_EQ(filter->DtdList().Lookup(Doc().c_str(), named, row), CDTDList::kMissing);
  EXPECT_EQ(row, u"");
  ULONG count = 0;
  EXPECT_EQ(filter->GetSegmentCount(&count), S_OK);  // the document stays open
  EXPECT_GT(count, 5u);
  // A row without its file is looked at again: the file now beside the document is taken.
  fs::path ini = MakeIni("HTML4.ini");
  ASSERT_EQ(prefetch->Prefetch(5, Doc().c_str()), S_OK);
  EXPECT_EQ(filter->DtdList().Lookup(Doc().c_str(), named, row), CDTDList::kAssigned);
  // Still one row: the second call updated the missing row and did not add another.
  EXPECT_EQ(filter->DtdList().Count(), 1);
  // An assigned row is kept as it is.
  filter->DtdList().Assign(Doc().c_str(), named, u"/elsewhere/HTML4.ini", CDTDList::kAssigned);
  ASSERT_EQ(prefetch->Prefetch(5, Doc().c_str()), S_OK);
  EXPECT_EQ(filter->DtdList().Lookup(Doc().c_str(), named, row), CDTDList::kAssigned);
  EXPECT_EQ(row, u"/elsewhere/HTML4.ini");
  // A new filter starts with its own list, so it does not see the /elsewhere row and takes the
  // file beside the document.
  Ptr<iQVTTXPlugIn> fresh(NewFilter());
  ASSERT_EQ(fresh->Prefetch(5, Doc().c_str()), S_OK);
  EXPECT_EQ(fresh->DtdList().Lookup(Doc().c_str(), named, row), CDTDList::kAssigned);
  EXPECT_EQ(row, Path(ini));
}

TEST_F(TtxEditorLink, PackNamesAndReplacesTheSettingsFiles) {
  Ptr<IPreparePack> pack;
  ASSERT_EQ(filter->QueryInterface(IID_IPreparePack, reinterpret_cast<void **>(&pack.p)), S_OK);
  // The rows are numbered from 0 in list order: a.ttx is 0, b.ttx is 1, and 2 is past the end.
  filter->DtdList().Assign(u"/d/a.ttx", u"A", u"/ini/a.ini", CDTDList::kAssigned);
  filter->DtdList().Assign(u"/d/b.ttx", u"B", u"", CDTDList::kDeclined);
  EXPECT_EQ(pack->Begin(1), S_OK);
  WCHAR buffer[64] = {};
  ULONG size = 64;
  ASSERT_EQ(pack->GetFileName(0, buffer, &size), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"/ini/a.ini");
  // On success the size leaves out the terminator: "/ini/a.ini" has 10 characters. When the buffer
  // is too small, the size needed includes it, hence 11 below.
  EXPECT_EQ(size, 10u);
  size = 4;
  EXPECT_EQ(pack->GetFileName(0, buffer, &size), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(size, 11u);
  // The size is both input and output, and the failed call left 11 in it, so it is set again.
  size = 64;
  EXPECT_EQ(pack->GetFileName(1, buffer, &size), E_INVALIDARG);  // an empty path
  EXPECT_EQ(pack->GetFileName(2, buffer, &size), E_INVALIDARG);
  EXPECT_EQ(pack->GetFileName(0, nullptr, &size), E_POINTER);
  EXPECT_EQ(pack->SetFileName(0, u"/unpacked/a.ini"), S_OK);
  EXPECT_EQ(std::u16string(filter->DtdList().GetIni(0)), u"/unpacked/a.ini");
  EXPECT_EQ(pack->SetFileName(2, u"/x.ini"), E_INVALIDARG);
  EXPECT_EQ(pack->SetFileName(0, nullptr), E_POINTER);
}

// ---- status messages ----

struct MessageCase {
  const char *name;
  bool registered;
  const WCHAR *option;  // a stand-in option set to 1, or none
  // A function and not a fixed string, because the path of the copy depends on the test's folder
  // and is known only while the test runs. Lambdas without captures convert to this pointer type.
  std::u16string (*expected)(const std::u16string &copy);
};

class TtxStatusMessages : public TtxEditorLink, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(TtxStatusMessages, ReachTheFirstPaneOfTheStatusPart) {
  const MessageCase &c = GetParam();
  if (!c.registered) UnregisterProgId();
  if (c.option) TheStub().set(c.option, 1);
  OpenAndRead(5);
  qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);  // no settings file chosen
  HWND window = ResultWindow();
  ASSERT_NE(window, nullptr);
  Press(window, 102);
  // A reference to the fake's own vector, so the last size check would also see a message added by
  // the second attempt.
  const std::vector<std::u16string> &texts = host->frame.status.texts;
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(host->frame.status.panes[0], u"");
  EXPECT_EQ(texts[0], c.expected(Path(folder / "Test02_allseg.html.0001.ttx")));
  // Without a frame host the same failure shows nothing and breaks nothing.
  host->withFrame = false;
  EXPECT_EQ(filter->ResultPage().OpenInEditor(true, true), 0);
  EXPECT_EQ(texts.size(), 1u);
}

const MessageCase kMessageCases[] = {
    {"CreateObjectFailed", false, nullptr,
     [](const std::u16string &) -> std::u16string {
       return u"CreateObject failed: 'TagEditor.Application' - ErrorCode = 0x80004002";
     }},
    {"MoveToFailed", true, u"MoveToFails",
     [](const std::u16string &) -> std::u16string {
       // 0x80020009 is DISP_E_EXCEPTION, the code an IDispatch call returns when the called method
       // raised an exception.
       return u"Call failed: 'TagEditor.Document.Selection.MoveTo()' - ErrorCode = 0x80020009";
     }},
    {"OpenFailed", true, u"OpenFails",
     [](const std::u16string &copy) -> std::u16string {
       return u"TagEditor: Cannot open the document (" + copy + u")";
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, TtxStatusMessages, ::testing::ValuesIn(kMessageCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the whole road ----

TEST_F(TtxEditorLink, OpensTheCorrectedCopySelectsAndCleansUp) {
  // The ranges count characters of the target text: 0 to 5 covers "First" in "First Column", and 7
  // to 13 covers "Column" in "Second Column". The second correction belongs to a segment the test
  // does not read, yet it must reach the copy as well.
  host->report.corrections = {{2, 5, 0, 5, u"Premi\u00E8re"}, {2, 6, 7, 13, u"Colonne"}};
  OpenAndRead(5);
  qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);  // asked once for a settings file: none
  HWND window = ResultWindow();
  ASSERT_NE(window, nullptr);
  WCHAR text[260] = {};
  GetDlgItemTextW(window, 101, text, 260);
  EXPECT_EQ(std::u16string(text), Doc());
  GetDlgItemTextW(window, 107, text, 260);
  // The range spans the whole text of the segment: "First Column" has 12 characters. The same 12
  // returns in the MoveTo call below.
  EXPECT_EQ(std::u16string(text), u"Segment: 5\r\nBegin: 0\r\nEnd: 12\r\n");
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, 108)));

  Press(window, 102);
  fs::path copy = folder / "Test02_allseg.html.0001.ttx";
  std::u16string settings = filter->ResultPage().SettingsFile();
  ASSERT_FALSE(settings.empty());
  // The dialog was cancelled, so the filter works with a temporary settings file, recognised by
  // this part of its name.
  EXPECT_NE(settings.find(u"qvdtd"), std::u16string::npos);
  EXPECT_TRUE(fs::exists(std::string(settings.begin(), settings.end())));
  // Line and column are taken from the filter, so the expected MoveTo follows from what it reports
  // for segment 5 and not from numbers fixed in the test.
  LONG line = Property(5, SEGINFO_SOURCELINE), column = Property(5, SEGINFO_SOURCECOLUMN);
  auto number = [](LONG n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
  };
  std::u16string entry = u"Entry(" + settings + u")";
  std::vector<std::u16string> expected = {
      u"Application.New",
      u"Application.Documents",
      u"Application.DtdSettingsFiles",
      u"Application.Visible=-1",
      u"DtdSettingsFiles.Add(\"" + settings + u"\")",
      u"Documents.Open(\"" + Path(copy) + u"\", " + entry + u")",
      u"Document.Selection",
      u"Selection.MoveTo(" + number(line) + u", " + number(column) + u", " + number(line) + u", " +
          number(column + 12) + u", 3)",
      u"Document.Activate()",
  };
  std::vector<std::u16string> calls = TheStub().Calls();
  // Compares the whole list, so an extra, missing or reordered call fails the test.
  EXPECT_EQ(calls, expected);
  // Both corrections in the copy, every other byte as in the document.
  std::string bytes = Bytes(document);
  // The expected bytes are built from the untouched document. The surrounding Tuv tag makes the
  // search text unique, which ReplaceOnce insists on.
  ReplaceOnce(bytes, u"<Tuv Lang=\"FR-FR\">First Column</Tuv>", u"<Tuv Lang=\"FR-FR\">Premi\u00E8re Column</Tuv>");
  ReplaceOnce(bytes, u"<Tuv Lang=\"FR-FR\">Second Column</Tuv>", u"<Tuv Lang=\"FR-FR\">Second Colonne</Tuv>");
  EXPECT_EQ(Bytes(copy), bytes);
  ASSERT_FALSE(host->report.asked.empty());
  // The report is asked about the original document, not about the copy.
  EXPECT_EQ(host->report.asked[0], Doc());

  // A second press reuses the application and the copy.
  TheStub().reset();
  Press(window, 102);
  calls = TheStub().Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), u"Application.New"), 0);
  EXPECT_NE(std::find(calls.begin(), calls.end(), u"Document.Close()"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), u"DtdSettingsFiles.Remove(" + entry + u")"), calls.end());
  // Read again after the press, because the old entry was removed and a new settings file may have
  // taken its place. The string entry still holds the old path, as the Remove check needs.
  settings = filter->ResultPage().SettingsFile();
  EXPECT_NE(std::find(calls.begin(), calls.end(),
                      u"Documents.Open(\"" + Path(copy) + u"\", Entry(" + settings + u"))"),
            calls.end());
  EXPECT_FALSE(fs::exists(folder / "Test02_allseg.html.0002.ttx"));

  // CleanFile: unsaved changes are saved into the copy, which changed: a name is asked for.
  TheStub().reset();
  TheStub().set(u"IsSaved", 0);
  TheStub().set(u"RewriteOnSave", 1);
  fs::path saveAs = folder / "cleaned.ttx";
  qvtest::ui::QueueFileDialogAnswer(Path(saveAs));
  // An empty argument list: the method is called directly, in the form IDispatch would use.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(filter->MemberCleanFile(DISPATCH_METHOD, &none, nullptr), S_OK);
  calls = TheStub().Calls();
  std::vector<std::u16string> saving = {u"Document.IsSaved", u"Document.SaveBilingual()",
                                        u"Document.SaveBilingualAs(\"" + Path(saveAs) + u"\")"};
  // The exact list also shows that cleaning neither starts the application nor opens the document
  // again.
  EXPECT_EQ(calls, saving);
  EXPECT_TRUE(fs::exists(copy));  // the copy is kept

  // Closing ends the link: the document is closed there and the temporary settings
  // file is gone.
  TheStub().reset();
  filter->Close();
  calls = TheStub().Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), u"Document.Close()"), calls.end());
  EXPECT_FALSE(fs::exists(std::string(settings.begin(), settings.end())));
}

TEST_F(TtxEditorLink, CleanFileWithoutACopyMakesOne) {
  ASSERT_EQ(filter->Open(Doc().c_str(), nullptr), S_OK);  // no host: no corrections
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(filter->MemberCleanFile(DISPATCH_METHOD, &none, nullptr), S_OK);
  fs::path copy = folder / "Test02_allseg.html.0001.ttx";
  EXPECT_EQ(Bytes(copy), Bytes(document));
  EXPECT_TRUE(TheStub().Calls().empty());  // the editor is not started
  // The copy outlives the link; a later copy takes the next number.
  filter->Close();
  EXPECT_TRUE(fs::exists(copy));
  // Opening again starts without a copy of its own, and 0001 is still on disk, so the next free
  // number is used. This differs from a second press within one link, which reuses its copy.
  ASSERT_EQ(filter->Open(Doc().c_str(), nullptr), S_OK);
  EXPECT_EQ(filter->MemberCleanFile(DISPATCH_METHOD, &none, nullptr), S_OK);
  EXPECT_TRUE(fs::exists(folder / "Test02_allseg.html.0002.ttx"));
}

TEST_F(TtxEditorLink, ABrokenLinkStartsANewApplication) {
  OpenAndRead(5);
  qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);
  // The option affects one application: the first is logged with the marker, the second without
  // it. The filter quits the one it cannot make visible and starts another in the same press.
  TheStub().set(u"NoVisible", 1);
  HWND window = ResultWindow();
  Press(window, 102);
  std::vector<std::u16string> calls = TheStub().Calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], u"Application.New(no Visible)");
  EXPECT_EQ(calls[1], u"Application.Quit()");
  EXPECT_EQ(calls[2], u"Application.New");
  EXPECT_NE(std::find(calls.begin(), calls.end(), u"Application.Visible=-1"), calls.end());
}

// ---- threads ----

// A filter made on this thread and let go on another (where a check run last used it)
// leaves that thread's own COM initialisation as it was, also after its editor was opened
// here.
struct LetGoCase {
  const char *name;
  bool editorOpened;
};

// Without this, GoogleTest would print the raw bytes of the struct, pointer included, as the
// parameter's value.
void PrintTo(const LetGoCase &c, std::ostream *os) { *os << c.name; }

class TtxLetGoElsewhere : public TtxEditorLink, public ::testing::WithParamInterface<LetGoCase> {};

TEST_P(TtxLetGoElsewhere, LeavesTheOtherThreadsComAlone) {
  if (GetParam().editorOpened) {
    OpenAndRead(5);
    qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);
    HWND window = ResultWindow();
    Press(window, 102);
    ASSERT_FALSE(TheStub().Calls().empty());
    // A window can be destroyed only by the thread that created it, so this must happen before the
    // filter goes to the worker. TearDown cannot do it, as it will find no filter.
    DestroyWindow(window);
  }
  // Takes over the fixture's one reference. With p null, neither TearDown nor the smart pointer
  // releases the filter again.
  iQVTTXPlugIn *released = filter.p;
  filter.p = nullptr;
  HRESULT own = E_FAIL, afterwards = E_FAIL;
  std::thread worker([&] {
    // The thread's first initialisation gives S_OK. If the release ended COM on this thread, the
    // second call would also give S_OK instead of S_FALSE and the test would fail. S_FALSE counts
    // as a successful initialisation too, hence two CoUninitialize calls.
    own = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    released->Release();
    afterwards = CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // S_FALSE: still in COM
    CoUninitialize();
    CoUninitialize();
  });
  // The worker writes own and afterwards by reference, so they may be read only after the join.
  worker.join();
  EXPECT_EQ(own, S_OK);
  EXPECT_EQ(afterwards, S_FALSE);
}

const LetGoCase kLetGoCases[] = {{"FilterOnly", false}, {"AfterTheEditorOpened", true}};

INSTANTIATE_TEST_SUITE_P(Threads, TtxLetGoElsewhere, ::testing::ValuesIn(kLetGoCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
