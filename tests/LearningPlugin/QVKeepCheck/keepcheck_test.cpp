// The untranslatables list in-process: its word list as the checks read it, its list file,
// its settings and scripting, and its page with the grid and the file dialogs.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <win32/module.h>
#include <win32/qvtest.h>
#include <win32/wstring.h>
#include "automation/dispcall.h"
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "plugin.h"
#include "support/test_env.h"
#include "xml/xmldocument.h"
#include <interfaces/logfile.h>
#include "objects/unk.h"

namespace {
namespace fs = std::filesystem;

iQVPlugIn *NewList() {
  static bool bound = [] {
    KeepCheckTexts().Bind(LoadLibraryW(u"QVKeepCheck.dll"));
    return true;
  }();
  (void)bound;
  return new iQVPlugIn;
}

struct Held {
  explicit Held(iQVPlugIn *list) : list(list) {}
  ~Held() { static_cast<IPlugIn *>(list)->Release(); }
  iQVPlugIn *operator->() const { return list; }
  operator iQVPlugIn *() const { return list; }
  iQVPlugIn *list;
};

std::string Bytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The text as UTF-16 little-endian with its byte-order mark, as the list is written.
std::string Utf16File(const std::u16string &text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

fs::path WriteList(const fs::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Every word of the list as the terminology check fetches it, joined by '|'.
std::u16string Words(iQVPlugIn *list) {
  ILearnPlugins *learn = list;
  ULONG count = 0;
  if (learn->GetCount(&count) != S_OK) return u"(none)";
  iMallocHeap heap;
  std::u16string out;
  for (ULONG i = 0; i < count; ++i) {
    LEARN_ITEM item{sizeof(LEARN_ITEM), LEARN_ITEM_TEXT | LEARN_ITEM_OPTIONS, nullptr, 0};
    if (learn->GetItem(i, &heap, &item) != S_OK) return out + u"(failed)";
    if (i) out += u"|";
    out += item.text;
    heap.Free(item.text);
  }
  return out;
}

std::u16string Path(const fs::path &path) { return path.u16string(); }

// A settings element "<qvuntransl>...</qvuntransl>" handed to the page's value hooks.
class CSettings {
 public:
  explicit CSettings(const std::string &inner) {
    if (NewXmlDocument(&document) != S_OK) return;
    std::string xml = "<page>" + inner + "</page>";
    IStream *stream = nullptr;
    if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) == S_OK && stream) {
      stream->Write(xml.data(), static_cast<ULONG>(xml.size()), nullptr);
      LARGE_INTEGER zero{};
      stream->Seek(zero, STREAM_SEEK_SET, nullptr);
      document->Load(stream, 0);
      stream->Release();
    }
    IQVXmlNode *root = nullptr;
    INode *first = nullptr;
    if (document->GetRoot(&root) == S_OK && root && root->GetFirstChild(&first) == S_OK && first)
      first->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element));
    if (first) first->Release();
    if (root) root->Release();
  }
  ~CSettings() {
    if (element) element->Release();
    if (document) document->Release();
  }
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *element = nullptr;
};

TEST(KeepCheckList, EdgeCasesOfTheListFile) {
  const fs::path folder = qvtest::FreshFolder("keepcheck_edges");
  Held list(NewList());
  ULONG count = 7;
  EXPECT_EQ(static_cast<ILearnPlugins *>(list)->GetCount(&count), E_FAIL) << "no list yet";
  // A new list written holds only its header: the empty row waiting for a word is left out.
  list->Reset(false);
  EXPECT_EQ(Words(list), u"|") << "the grid's two rows";
  const fs::path fresh = folder / "fresh.csv";
  ASSERT_EQ(list->Save(Path(fresh).c_str()), S_OK);
  EXPECT_EQ(Bytes(fresh), Utf16File(u"Word\r\n"));
  // A file with only a header line: two empty words, which give the check nothing.
  const fs::path header = WriteList(folder / "header.csv", "Word\r\n");
  ASSERT_EQ(list->Load(Path(header).c_str(), true), S_OK);
  ASSERT_EQ(static_cast<ILearnPlugins *>(list)->GetCount(&count), S_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(Words(list), u"|");
  // A folder is no list file; nothing changes.
  EXPECT_EQ(list->Load(Path(folder).c_str(), true), E_INVALIDARG);
  EXPECT_EQ(list->Load(Path(folder / "missing.csv").c_str(), true), E_INVALIDARG);
  EXPECT_EQ(std::u16string(list->FileName()), Path(header));
  // Words come back as written, compared exactly (option word 0).
  const fs::path words = WriteList(folder / "words.csv", "Word\r\nnetwork location\r\n\"a;b\"\r\n");
  ASSERT_EQ(list->Load(Path(words).c_str(), true), S_OK);
  EXPECT_EQ(Words(list), u"network location|a;b");
  iMallocHeap heap;
  LEARN_ITEM item{sizeof(LEARN_ITEM), LEARN_ITEM_OPTIONS, nullptr, 99};
  EXPECT_EQ(static_cast<ILearnPlugins *>(list)->GetItem(0, &heap, &item), S_OK);
  EXPECT_EQ(item.mask, LEARN_ITEM_OPTIONS);
  EXPECT_EQ(item.options, 0u);
  item = LEARN_ITEM{sizeof(LEARN_ITEM), 0, nullptr, 99};
  EXPECT_EQ(static_cast<ILearnPlugins *>(list)->GetItem(0, &heap, &item), S_FALSE) << "mask 0";
  EXPECT_EQ(item.text, nullptr);
  item = LEARN_ITEM{sizeof(LEARN_ITEM), LEARN_ITEM_TEXT, nullptr, 0};
  EXPECT_EQ(static_cast<ILearnPlugins *>(list)->GetItem(2, &heap, &item), E_FAIL) << "index = count";
  EXPECT_EQ(item.text, nullptr);
}

TEST(KeepCheckList, GetFileNameStaysWithinItsBuffer) {
  Held list(NewList());
  IUntranslatableExchange *exchange = list;
  WCHAR buffer[kUntranslatablePathRoom + 4];
  ULONG length = 99;
  EXPECT_EQ(exchange->GetFileName(buffer, &length), E_ABORT);
  EXPECT_EQ(length, 0u);
  // A name longer than the room the completeness check passes is cut and closed inside it.
  const std::u16string longName = u"/" + std::u16string(600, u'x') + u".csv";
  CSettings settings("<val Name=\"untranslatable_file\">" + qv::ToUtf8(longName) + "</val>");
  ASSERT_TRUE(settings.element);
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  list->OnLoadValues(settings.document, settings.element);  // no such file: reset, no name
  EXPECT_EQ(exchange->GetFileName(buffer, &length), E_ABORT);
  const fs::path file = WriteList(qvtest::FreshFolder("keepcheck_name") / "a.csv", "Word\r\nx\r\n");
  ASSERT_EQ(list->Load(Path(file).c_str(), true), S_OK);
  EXPECT_EQ(exchange->GetFileName(buffer, &length), S_OK);
  EXPECT_EQ(length, kUntranslatablePathRoom) << "516 whatever the path's length";
  EXPECT_EQ(std::u16string(buffer), Path(file));
  EXPECT_EQ(buffer[kUntranslatablePathRoom], u'#') << "nothing written past the room";
  // A list file whose path is longer than the room: the name handed over is closed inside it.
  fs::path deep = qvtest::FreshFolder("keepcheck_deep");
  for (char c : {'a', 'b', 'c'}) deep /= std::string(200, c);
  fs::create_directories(deep);
  const fs::path far = WriteList(deep / "far.csv", "Word\r\ny\r\n");
  ASSERT_EQ(list->Load(Path(far).c_str(), true), S_OK);
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  length = 0;
  EXPECT_EQ(exchange->GetFileName(buffer, &length), S_OK);
  EXPECT_EQ(length, kUntranslatablePathRoom);
  EXPECT_EQ(buffer[kUntranslatablePathRoom - 1], 0);
  EXPECT_EQ(buffer[kUntranslatablePathRoom], u'#');
  EXPECT_EQ(std::u16string(buffer), Path(far).substr(0, kUntranslatablePathRoom - 1));
  EXPECT_EQ(exchange->Reserved(), E_NOTIMPL);
}

// A list that cannot be read whole is not taken: the file name and the words in use stay,
// so that the next settings save does not write a partial list over the user's file.
TEST(KeepCheckList, AFailedLoadKeepsTheListInUse) {
  const fs::path folder = qvtest::FreshFolder("keepcheck_failed");
  const std::string good = "Word\r\nnetwork location\r\n";
  const fs::path mine = WriteList(folder / "mine.csv", good);
  const fs::path broken = WriteList(folder / "broken.csv", std::string("Word\r\nhalf\0way\r\n", 17));
  Held list(NewList());
  IDispatch *script = list;
  auto load = [&](const fs::path &path) {
    CDispCall call(script, u"Load");
    call.AddString(Path(path).c_str());
    INT answer = -1;
    EXPECT_EQ(call.CallInt(&answer), S_OK);
    EXPECT_EQ(answer, 0);
  };
  load(mine);
  EXPECT_EQ(std::u16string(list->FileName()), Path(mine));
  load(broken);
  EXPECT_EQ(std::u16string(list->FileName()), Path(mine)) << "the failed path is not taken";
  EXPECT_EQ(Words(list), u"network location|");
  CSettings saved("");
  list->OnSaveValues(saved.document, saved.element);
  EXPECT_EQ(Bytes(mine), Utf16File(u"Word\r\nnetwork location\r\n")) << "the user's words written back";
  // The settings load keeps its rule: a list that cannot be read resets to a new one.
  CSettings named("<val Name=\"untranslatable_file\">" + broken.string() + "</val>");
  list->OnLoadValues(named.document, named.element);
  EXPECT_EQ(std::u16string(list->FileName()), u"");
  EXPECT_EQ(Words(list), u"|");
}

class CListLog final : public bUnk, public ILogFile {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_ILogFile)) {
      *ppv = static_cast<ILogFile *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Write(DWORD, const WCHAR *text, LONG count) override {
    for (LONG i = 0; i < count; ++i) written.push_back(static_cast<char>(text[i] < 128 ? text[i] : '?'));
    return S_OK;
  }
  std::string written;
};

// A list file the list cannot take whole stays as it is through the settings load and
// save, and the log says why; one without a usable header is not taken at all.
TEST(KeepCheckList, ADamagedListFileIsNeverWrittenOver) {
  const fs::path folder = qvtest::FreshFolder("keepcheck_damaged");
  const struct {
    const char *what;
    std::string bytes;
    bool taken;  // the list stays on the file
    const char *log;
  } cases[] = {
      {"empty first line", Utf16File(u"\r\nWord\r\nnetwork location\r\n"), false, "could not be read"},
      {"stray quote", Utf16File(u"Word\r\n12\" disk\r\nnetwork location\r\n"), true, "was not read whole"},
      {"quote inside a word", "Word\r\nPress \"OK\" now\r\n", true, "was not read whole"},
      {"colon header", "Word: brand names\r\nQuorvix\r\n", true, "was not read whole"},
      {"odd trailing byte", Utf16File(u"Word\r\nnetwork location\r\n") + "\x01", true, "was not read whole"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = WriteList(folder / (std::string(c.what) + ".csv"), c.bytes);
    auto *log = new CListLog;
    Held list(NewList());
    list->SetHost(static_cast<ILogFile *>(log));
    CSettings settings("<val Name=\"untranslatable_file\">" + path.string() + "</val>");
    IUnknown *objects[] = {settings.document, settings.element};
    ASSERT_EQ(static_cast<IPropertyPage *>(list)->SetObjects(2, objects), S_OK);
    EXPECT_EQ(static_cast<IPropertyValidate *>(list)->LoadValues(), S_OK);
    EXPECT_EQ(std::u16string(list->FileName()), c.taken ? Path(path) : u"");
    EXPECT_EQ(static_cast<IPropertyValidate *>(list)->SaveValues(), S_OK);
    EXPECT_EQ(Bytes(path), c.bytes);
    EXPECT_NE(log->written.find(c.log), std::string::npos) << log->written;
    EXPECT_NE(log->written.find(path.string()), std::string::npos) << log->written;
    static_cast<IPropertyPage *>(list)->SetObjects(0, nullptr);
    list->SetHost(nullptr);
    log->Release();
  }
}

// The settings save answers a list it could not write, and the log says it.
TEST(KeepCheckList, AFailedSettingsSaveIsAnswered) {
  const fs::path folder = qvtest::FreshFolder("keepcheck_settings_save");
  fs::create_directories(folder / "gone");
  const fs::path path = WriteList(folder / "gone" / "list.csv", "Word\r\nnetwork location\r\n");
  auto *log = new CListLog;
  Held list(NewList());
  list->SetHost(static_cast<ILogFile *>(log));
  CSettings settings("<val Name=\"untranslatable_file\">" + path.string() + "</val>");
  IUnknown *objects[] = {settings.document, settings.element};
  ASSERT_EQ(static_cast<IPropertyPage *>(list)->SetObjects(2, objects), S_OK);
  ASSERT_EQ(static_cast<IPropertyValidate *>(list)->LoadValues(), S_OK);
  fs::remove_all(folder / "gone");
  EXPECT_TRUE(FAILED(static_cast<IPropertyValidate *>(list)->SaveValues()));
  EXPECT_NE(log->written.find("could not be written"), std::string::npos) << log->written;
  EXPECT_EQ(Words(list), u"network location|") << "the list in use keeps its words";
  static_cast<IPropertyPage *>(list)->SetObjects(0, nullptr);
  list->SetHost(nullptr);
  log->Release();
}

TEST(KeepCheckList, AFailedSaveAnswersEFailAndKeepsTheFile) {
  const fs::path folder = qvtest::FreshFolder("keepcheck_save");
  const fs::path mine = WriteList(folder / "mine.csv", "Word\r\nold\r\n");
  fs::create_directories(folder / "occupied");
  Held list(NewList());
  EXPECT_EQ(list->Save(Path(mine).c_str()), E_FAIL) << "no table";
  ASSERT_EQ(list->Load(Path(mine).c_str(), true), S_OK);
  EXPECT_EQ(list->Save(Path(folder / "missing" / "x.csv").c_str()), E_FAIL);
  EXPECT_EQ(list->Save(Path(folder / "occupied").c_str()), E_FAIL);
  EXPECT_TRUE(fs::is_directory(folder / "occupied"));
  // A scripted save that fails leaves the file name on the list's file.
  CDispCall save(static_cast<IDispatch *>(list), u"Save");
  save.AddString(Path(folder / "missing" / "y.csv").c_str());
  INT answer = 0;
  EXPECT_EQ(save.CallInt(&answer), S_OK);
  EXPECT_EQ(answer, 0) << "the script learns that nothing was written";
  EXPECT_EQ(std::u16string(list->FileName()), Path(mine));
  CDispCall saveHere(static_cast<IDispatch *>(list), u"Save");
  saveHere.AddString(Path(folder / "written.csv").c_str());
  EXPECT_EQ(saveHere.CallInt(&answer), S_OK);
  EXPECT_EQ(answer, 1);
  fs::remove(folder / "written.csv");
  EXPECT_EQ(Bytes(mine), "Word\r\nold\r\n");
  size_t files = 0;
  for (auto &entry : fs::directory_iterator(folder)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u) << "no temporary file left";
}

TEST(KeepCheckList, OneInterfacePartForBothListIdentities) {
  Held list(NewList());
  IUnknown *learn = nullptr, *source = nullptr;
  IUnknown *self = static_cast<IPlugIn *>(list.list);
  ASSERT_EQ(self->QueryInterface(IID_ILearnPlugins, reinterpret_cast<void **>(&learn)), S_OK);
  ASSERT_EQ(self->QueryInterface(IID_ILearnTermSource, reinterpret_cast<void **>(&source)), S_OK);
  EXPECT_EQ(learn, source);
  learn->Release();
  source->Release();
  CLSID clsid{};
  EXPECT_EQ(static_cast<IPersist *>(list)->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_QVKeepCheck));
  LONG order = 0;
  EXPECT_EQ(static_cast<IPlugIn *>(list)->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 1009);
  // The reserved slots: the record is checked, then nothing is done.
  ILearnPlugins *slots = list;
  uint32_t small[2] = {4, 0}, big[6] = {24, 0, 0, 0, 0, 0};
  EXPECT_EQ(slots->Reserved1(0, 0, nullptr), E_POINTER);
  EXPECT_EQ(slots->Reserved2(0, 0, nullptr), E_POINTER);
  EXPECT_EQ(slots->Reserved1(0, 0, big), E_FAIL) << "no list view";
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 700, 500, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 462, 210};
  ASSERT_EQ(static_cast<IPropertyPage *>(list)->Activate(parent, &area, FALSE), S_OK);
  ASSERT_NE(list->ListView(), nullptr);
  EXPECT_EQ(slots->Reserved1(0, 0, small), E_FAIL);
  EXPECT_EQ(slots->Reserved2(0, 0, small), E_FAIL);
  EXPECT_EQ(slots->Reserved1(0, 0, big), E_NOTIMPL);
  EXPECT_EQ(slots->Reserved2(0, 0, big), E_NOTIMPL);
  static_cast<IPropertyPage *>(list)->Deactivate();
  DestroyWindow(parent);
}

// The page: its grid, the dialogs (answered as queued), the reset and the file name shown.
TEST(KeepCheckPage, TheDialogsOpenSaveAndCancel) {
  const fs::path folder = qvtest::FreshFolder("keepcheck_page");
  const fs::path mine = WriteList(folder / "mine.csv", "Word\r\nnetwork location\r\n");
  Held list(NewList());
  ASSERT_EQ(list->Load(Path(mine).c_str(), true), S_OK);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 700, 500, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 462, 210};
  IPropertyPage *page = list;
  ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
  HWND window = nullptr;
  static_cast<IOleWindow *>(list)->GetWindow(&window);
  ASSERT_TRUE(window);
  ASSERT_NE(list->ListView(), nullptr);
  HWND grid = GetDlgItem(window, 201);
  ASSERT_TRUE(grid);
  EXPECT_TRUE(GetWindowLongW(grid, GWL_STYLE) & WS_VISIBLE) << "the grid took the place's id";
  EXPECT_FALSE(GetWindowLongW(GetDlgItem(window, 200), GWL_STYLE) & WS_VISIBLE);
  auto shown = [&] {
    WCHAR text[600] = {};
    GetDlgItemTextW(window, 204, text, 600);
    return std::u16string(text);
  };
  EXPECT_EQ(shown(), Path(mine));
  ShowWindow(parent, SW_SHOWNOACTIVATE);
  page->Show(SW_SHOW);
  UpdateWindow(parent);
  EXPECT_TRUE(qvtest::ui::CaptureWindow(window, (folder / "page.png").string()));
  // Cancelled: nothing changes.
  qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(202, BN_CLICKED), 0);
  EXPECT_EQ(std::u16string(list->FileName()), Path(mine));
  EXPECT_EQ(Words(list), u"network location|");
  // A name typed that is no file: the Save dialog follows and the list goes there.
  const fs::path other = folder / "other.csv";
  qvtest::ui::QueueFileDialogAnswer(Path(folder / "absent.csv"));
  qvtest::ui::QueueFileDialogAnswer(Path(other));
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(202, BN_CLICKED), 0);
  EXPECT_EQ(std::u16string(list->FileName()), Path(other));
  EXPECT_EQ(Bytes(other), Utf16File(u"Word\r\nnetwork location\r\n"));
  EXPECT_EQ(shown(), Path(other));
  // Opened.
  qvtest::ui::QueueFileDialogAnswer(Path(mine));
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(202, BN_CLICKED), 0);
  EXPECT_EQ(std::u16string(list->FileName()), Path(mine));
  // Reset: a new list without a file.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(205, BN_CLICKED), 0);
  EXPECT_EQ(std::u16string(list->FileName()), u"");
  EXPECT_EQ(shown(), u"");
  EXPECT_EQ(Words(list), u"|");
  qvtest::ui::ClearCommonDialogAnswers();
  page->Deactivate();
  DestroyWindow(parent);
  EXPECT_EQ(list->ListView(), nullptr);
  // Without the page window the dialogs do nothing.
  qvtest::ui::QueueFileDialogAnswer(Path(mine));
  list->OpenDialog();
  EXPECT_EQ(std::u16string(list->FileName()), u"");
  qvtest::ui::ClearCommonDialogAnswers();
}
}  // namespace
