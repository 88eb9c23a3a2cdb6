// The omission learner in-process: the bytes of its selection files, its learned lists,
// the plug-in object as the completeness check and the host see it, and its page in a
// window driven by messages.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <interfaces/logfile.h>
#include <interfaces/profile.h>
#include <win32/listview.h>
#include <win32/module.h>
#include <win32/qvtest.h>
#include "lang/multilang.h"
#include "plugin.h"
#include "support/test_env.h"
#include "tldata.h"
#include "xml/xmldocument.h"
#include "xmlwriter.h"

namespace {
namespace fs = std::filesystem;

std::string Bytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string Utf16(const std::u16string &text) {
  std::string out;
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

const std::u16string kHead = u"\uFEFF<?xml version=\"1.0\" encoding=\"unicode\"?>\n<omitted_translation_selection>\n";
const std::u16string kTail = u"</omitted_translation_selection>\n";
// One entry line of the list element omitted_translation_selection_<list>.
std::u16string Line(const std::u16string &list, const std::u16string &text) {
  const std::u16string name = u"omitted_translation_selection_" + list;
  return u"    <" + name + u">" + text + u"</" + name + u">\n";
}

// Each test starts with empty shared lists.
struct Fresh {
  Fresh() { CTLData::Destroy(); }
  ~Fresh() { CTLData::Destroy(); }
};

std::u16string Texts(CTLData::Kind kind, bool global) {
  std::u16string out;
  for (size_t i = 0; i < CTLData::Count(kind, global); ++i) out += (i ? u"|" : u"") + CTLData::Text(kind, i, global);
  return out;
}

TEST(OmissionSelectionFile, BytesAsWritten) {
  Fresh fresh;
  const fs::path folder = qvtest::FreshFolder("omission_bytes");
  // An empty global file: the mark, the declaration and the two root lines.
  const fs::path empty = folder / "empty.dat";
  ASSERT_TRUE(CTLData::SaveFile(empty.u16string(), true));
  EXPECT_EQ(Bytes(empty), Utf16(kHead + kTail));
  // Entries of the chosen half only, case then noterm then term; escapes in order (an
  // existing entity keeps its ampersand escaped); LF only, four spaces of indent.
  CTLData::AddNoTermEntry(true, u"", u"R&D <\"it's\"> &lt;", u"3");
  CTLData::AddCaseEntry(true, u"", u"Case", u"");
  CTLData::AddTermEntry(true, u"", u"T", u"");
  CTLData::AddNoTermEntry(false, u"", u"project only", u"");
  const fs::path global = folder / "global.dat";
  ASSERT_TRUE(CTLData::SaveFile(global.u16string(), true));
  EXPECT_EQ(Bytes(global),
            Utf16(kHead + Line(u"global_case", u"Case") +
                  Line(u"global_noterm", u"R&amp;D &lt;&quot;it&apos;s&quot;&gt; &amp;lt;") +
                  Line(u"global_term", u"T") +
                  kTail));
  // Read back: the same texts; a frequency is not kept in the file.
  CTLData::ClearHalf(true);
  ASSERT_TRUE(CTLData::ReadFile(global.u16string()));
  EXPECT_EQ(Texts(CTLData::NoTerm, true), u"R&D <\"it's\"> &lt;");
  std::u16string lead = u"x", text, frequency = u"x";
  CTLData::Entry(CTLData::NoTerm, 0, true, lead, text, frequency);
  EXPECT_EQ(frequency, u"");
  // WriteChar writes the character of the 8-bit code; empty strings write nothing.
  COutUniFileStream stream;
  const fs::path chars = folder / "chars.dat";
  stream.SetFileName(chars.u16string());
  ASSERT_TRUE(stream.Open(0x1011));
  stream.WriteChar(0xE9).WriteString(u"").WriteText(u"").WriteInt(-12).WriteNewLine();
  ASSERT_TRUE(stream.Close());
  EXPECT_EQ(Bytes(chars), Utf16(u"\u00E9-12\n"));
}

TEST(OmissionSelectionFile, ReadingChoosesListsByElement) {
  Fresh fresh;
  const fs::path folder = qvtest::FreshFolder("omission_read");
  // A project file with a global element and an unknown one: the global text goes to the
  // global list, the unknown element is dropped when the file is written again.
  const fs::path project = folder / "project.dat";
  std::ofstream(project, std::ios::binary)
      << Utf16(kHead + Line(u"project_noterm", u"p") +
                       Line(u"global_noterm", u"g") + u"    <something_else>x</something_else>\n" +
               kTail);
  ASSERT_TRUE(CTLData::ReadFile(project.u16string()));
  EXPECT_EQ(Texts(CTLData::NoTerm, false), u"p");
  EXPECT_EQ(Texts(CTLData::NoTerm, true), u"g");
  ASSERT_TRUE(CTLData::SaveFile(project.u16string(), false));
  EXPECT_EQ(Bytes(project),
            Utf16(kHead + Line(u"project_noterm", u"p") +
                  kTail));
  // Reading twice doubles; at the count a text is empty and an entry leaves its out texts.
  ASSERT_TRUE(CTLData::ReadFile(project.u16string()));
  EXPECT_EQ(Texts(CTLData::NoTerm, false), u"p|p");
  EXPECT_EQ(CTLData::Text(CTLData::NoTerm, 2, false), u"");
  std::u16string lead = u"l", text = u"t", frequency = u"f";
  CTLData::Entry(CTLData::Case, 0, false, lead, text, frequency);
  EXPECT_EQ(lead + text + frequency, u"ltf");
  // A file not read whole adds nothing; a missing one neither.
  const fs::path broken = folder / "broken.dat";
  std::ofstream(broken, std::ios::binary)
      << Utf16(kHead + Line(u"project_noterm", u"q"));
  EXPECT_FALSE(CTLData::ReadFile(broken.u16string()));
  EXPECT_FALSE(CTLData::ReadFile((folder / "missing.dat").u16string()));
  EXPECT_EQ(Texts(CTLData::NoTerm, false), u"p|p");
  // A file that cannot be made is not written; the lists stay.
  EXPECT_FALSE(CTLData::SaveFile((folder / "no" / "such.dat").u16string(), false));
  EXPECT_FALSE(fs::exists(folder / "no"));
  EXPECT_EQ(CTLData::Count(CTLData::NoTerm, false), 2u);
}

// A host whose profile knows the given "WordLists" folder (none when empty).
class CProfileHost final : public bUnk, public IProfileW {
 public:
  explicit CProfileHost(std::u16string folder) : folder(std::move(folder)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IProfileW) && !IsEqualGuid(riid, IID_IUnknown)) return E_NOINTERFACE;
    *ppv = static_cast<IProfileW *>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT GetBinary(const WCHAR *, const WCHAR *, BYTE *, ULONG *) override { return E_FAIL; }
  HRESULT SetBinary(const WCHAR *, const WCHAR *, const BYTE *, ULONG *) override { return E_FAIL; }
  HRESULT GetString(const WCHAR *, const WCHAR *, WCHAR *, ULONG *size) override {
    if (size) *size = 0;
    return E_FAIL;
  }
  HRESULT SetString(const WCHAR *, const WCHAR *, const WCHAR *) override { return E_FAIL; }
  HRESULT GetBinaryAlloc(IMalloc *, const WCHAR *, const WCHAR *, BYTE **, ULONG *) override { return E_FAIL; }
  HRESULT GetPath(const WCHAR *name, WCHAR *buffer, ULONG *size) override {
    if (folder.empty() || std::u16string(name) != u"WordLists" || !size || *size <= folder.size()) return E_FAIL;
    std::copy(folder.begin(), folder.end(), buffer);
    buffer[folder.size()] = 0;
    *size = static_cast<ULONG>(folder.size());
    return S_OK;
  }
  HRESULT GetValue(DWORD, void *, ULONG) override { return E_FAIL; }
  HRESULT GetPluginValue(REFCLSID, DWORD, DWORD *, ULONG *) override { return E_FAIL; }

 private:
  std::u16string folder;
};

// The settings element the host hands to the page: "<page>inner</page>".
struct CSettings {
  explicit CSettings(const std::string &inner) {
    if (NewXmlDocument(&document) != S_OK) return;
    const std::string xml = "<page>" + inner + "</page>";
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

iQVPlugIn *NewLearner() {
  static bool bound = [] {
    OmissionLearnTexts().Bind(LoadLibraryW(u"QVOmissionLearn.dll"));
    return true;
  }();
  (void)bound;
  return new iQVPlugIn;
}

struct Held {
  explicit Held(iQVPlugIn *learner) : learner(learner) {}
  ~Held() { static_cast<IPlugIn *>(learner)->Release(); }
  iQVPlugIn *operator->() const { return learner; }
  iQVPlugIn *learner;
};

std::u16string Selection(iQVPlugIn *learner) {
  const WCHAR *path = nullptr;
  static_cast<IOmittedTranslationLearning *>(learner)->GetSelectionFile(&path);
  return path ? path : u"(null)";
}

void HandTexts(iQVPlugIn *learner, const std::vector<std::u16string> &texts) {
  std::vector<const WCHAR *> pointers;
  for (const auto &text : texts) pointers.push_back(text.c_str());
  QV_STRING_ARRAY array{static_cast<uint32_t>(pointers.size()), 0, pointers.data()};
  EXPECT_EQ(static_cast<IOmittedTranslationLearning *>(learner)->SetErrorTexts(&array), S_OK);
}

std::u16string Joined(const std::vector<std::u16string> &texts) {
  std::u16string out;
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? u"|" : u"") + texts[i];
  return out;
}

TEST(OmissionLearner, IdentityAndSelectionFile) {
  Fresh fresh;
  Held learner(NewLearner());
  LONG order = 0;
  EXPECT_EQ(static_cast<IPlugIn *>(learner.learner)->GetOrder(&order), S_OK);
  EXPECT_EQ(order, 1011);
  CLSID clsid{};
  EXPECT_EQ(static_cast<IPersist *>(learner.learner)->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGuid(clsid, CLSID_QVOmissionLearn));
  void *unwanted = reinterpret_cast<void *>(1);
  EXPECT_EQ(learner->QueryInterface(IID_IDispatch, &unwanted), E_NOINTERFACE);
  ULONG count = 0;
  EXPECT_EQ(static_cast<ILearnPlugins *>(learner.learner)->GetCount(&count), E_NOTIMPL);
  // The start value of the global file lies in the user's own temporary folder.
  WCHAR temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  EXPECT_EQ(std::u16string(learner->GlobalPath()), std::u16string(temp) + u"OmittedTranslationSelectionGlobal.dat");
  // Mode 1 names the global file, 0 and 2 the project file.
  learner->SetGlobalPath(u"/g.dat");
  learner->SetProjectPath(u"/p.dat");
  for (auto [mode, expected] : {std::pair{0, u"/p.dat"}, {1, u"/g.dat"}, {2, u"/p.dat"}}) {
    learner->SetMode(mode);
    EXPECT_EQ(Selection(learner.learner), expected) << mode;
  }
  // SetErrorTexts replaces; an empty array empties.
  HandTexts(learner.learner, {u"a", u"b"});
  HandTexts(learner.learner, {u"c"});
  EXPECT_EQ(Joined(CTLData::ErrorTexts()), u"c");
  HandTexts(learner.learner, {});
  EXPECT_TRUE(CTLData::ErrorTexts().empty());
}

TEST(OmissionLearner, LoadValues) {
  Fresh fresh;
  const fs::path folder = qvtest::FreshFolder("omission_values");
  const fs::path lists = folder / "WordLists";
  fs::create_directories(lists);
  const fs::path global = lists / "OmittedTranslationSelectionGlobal.dat";
  std::ofstream(global, std::ios::binary)
      << Utf16(kHead + Line(u"global_noterm", u"g") +
               kTail);
  WCHAR temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  struct CASE {
    std::u16string wordLists;
    std::string settings;
    std::u16string globalPath, projectPath;
    int mode;
    const char16_t *globalNoTerm;
  } cases[] = {
      {lists.u16string(),
       "<val Name=\"omitted_translation_learning_global_project\">1</val>",
       lists.u16string() + u"\\OmittedTranslationSelectionGlobal.dat", u"", 1, u"g"},
      {u"", "<val Name=\"omitted_translation_learning_project_file\">" + (folder / "gone.dat").string() + "</val>",
       std::u16string(temp) + u"OmittedTranslationSelectionGlobal.dat", u"", 0, u""},
  };
  for (const CASE &c : cases) {
    CTLData::Destroy();
    Held learner(NewLearner());
    CProfileHost *host = new CProfileHost(c.wordLists);
    static_cast<IPlugIn *>(learner.learner)->SetHost(static_cast<IProfileW *>(host));
    CSettings settings(c.settings);
    learner->OnLoadValues(settings.document, settings.element);
    EXPECT_EQ(std::u16string(learner->GlobalPath()), c.globalPath);
    EXPECT_EQ(std::u16string(learner->ProjectPath()), c.projectPath) << "a deleted project file is forgotten";
    EXPECT_EQ(learner->Mode(), c.mode);
    EXPECT_EQ(Texts(CTLData::NoTerm, true), c.globalNoTerm) << "the file of the half in effect is read";
    static_cast<IPlugIn *>(learner.learner)->SetHost(nullptr);
    host->Release();
  }
}

// The learner's page open in a shown parent, driven as the user would.
struct OpenPage {
  OpenPage() : learner(NewLearner()) {
    parent =
        CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 900, 520, nullptr, nullptr, nullptr, nullptr);
  }
  bool Open() {
    RECT area{0, 0, 800, 420};
    if (static_cast<IPropertyPage *>(learner.learner)->Activate(parent, &area, FALSE) != S_OK) return false;
    static_cast<IOleWindow *>(learner.learner)->GetWindow(&window);
    return window != nullptr;
  }
  ~OpenPage() {
    qvtest::ui::ClearCommonDialogAnswers();
    static_cast<IPropertyPage *>(learner.learner)->Deactivate();
    DestroyWindow(parent);
  }
  HWND Item(UINT id) const { return GetDlgItem(window, static_cast<int>(id)); }
  void Click(UINT id) const { SendMessageW(Item(id), BM_CLICK, 0, 0); }
  // The error list as "text:count" rows.
  std::u16string Rows() const {
    HWND list = Item(iQVPlugIn::kIdErrors);
    std::u16string out;
    for (int row = 0; row < ListView_GetItemCount(list); ++row)
      for (int column = 0; column < 2; ++column) {
        WCHAR text[300] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = 300;
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        out += (column ? u":" : (row ? u" " : u"")) + std::u16string(text);
      }
    return out;
  }
  void SelectRow(int row) const {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    SendMessageW(Item(iQVPlugIn::kIdErrors), LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
  }
  std::u16string Box(UINT id) const {
    std::u16string out;
    HWND box = Item(id);
    for (LRESULT i = 0; i < SendMessageW(box, LB_GETCOUNT, 0, 0); ++i) {
      WCHAR text[300] = {};
      SendMessageW(box, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out += (i ? u"|" : u"") + std::u16string(text);
    }
    return out;
  }
  void SetMinimum(const WCHAR *text) const {
    SetWindowTextW(Item(iQVPlugIn::kIdMinimum), text);
    Click(iQVPlugIn::kIdApply);
  }
  Held learner;
  HWND parent = nullptr, window = nullptr;
};

TEST(OmissionPage, FrequenciesLearningAndOrder) {
  Fresh fresh;
  OpenPage page;
  HandTexts(page.learner.learner, {u"a", u"b", u"a", u"c", u"a", u"B"});
  CTLData::AddNoTermEntry(false, u"", u"b", u"");
  ASSERT_TRUE(page.Open());
  // The learned "b" is left out, the case-different "B" stays; at minimum 2 only "a".
  EXPECT_EQ(page.Rows(), u"B:1 a:3 c:1");
  EXPECT_EQ(page.Box(iQVPlugIn::kIdNoErrorList), u"b");
  struct MINIMUM {
    const WCHAR *text;
    const char16_t *rows;
  } minima[] = {{u"2", u"a:3"}, {u"x", u"B:1 a:3 c:1"}, {u"-4", u"B:1 a:3 c:1"}, {u" 3z", u"a:3"}};
  for (const MINIMUM &m : minima) {
    page.SetMinimum(m.text);
    EXPECT_EQ(page.Rows(), m.rows) << std::string(m.text, m.text + 2);
  }
  page.SetMinimum(u"1");
  // Two rows learned as no error: appended in row order with their frequencies.
  page.SelectRow(1);
  page.SelectRow(2);
  page.Click(iQVPlugIn::kIdLearnNoError);
  EXPECT_EQ(Texts(CTLData::NoTerm, false), u"b|a|c");
  EXPECT_EQ(page.Rows(), u"B:1");
  EXPECT_EQ(page.Box(iQVPlugIn::kIdNoErrorList), u"a|b|c");
  // "<< Remove" on "a" (first in the sorted box) takes it out and brings it back 3 times.
  HandTexts(page.learner.learner, {u"B"});
  SendMessageW(page.Item(iQVPlugIn::kIdNoErrorList), LB_SETSEL, TRUE, 0);
  page.Click(iQVPlugIn::kIdUnlearnNoError);
  EXPECT_EQ(Texts(CTLData::NoTerm, false), u"b|c");
  EXPECT_EQ(page.Rows(), u"B:1 a:3");
  EXPECT_EQ(page.Box(iQVPlugIn::kIdNoErrorList), u"b|c");
  // A header click orders by frequency, highest first; equal ones keep their order.
  HandTexts(page.learner.learner, {u"p", u"p", u"p", u"q", u"q", u"q", u"q", u"q", u"r", u"s", u"s", u"s"});
  page.SetMinimum(u"1");
  EXPECT_EQ(page.Rows(), u"p:3 q:5 r:1 s:3");
  NMLISTVIEW click{};
  click.hdr.hwndFrom = page.Item(iQVPlugIn::kIdErrors);
  click.hdr.idFrom = iQVPlugIn::kIdErrors;
  click.hdr.code = LVN_COLUMNCLICK;
  SendMessageW(page.window, WM_NOTIFY, iQVPlugIn::kIdErrors, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(page.Rows(), u"q:5 p:3 s:3 r:1");
}

// The check run's thread hands over texts while the page fills its list from them.
TEST(OmissionPage, ErrorTextsHandedOverWhileThePageFills) {
  Fresh fresh;
  OpenPage page;
  ASSERT_TRUE(page.Open());
  std::thread run([&] {
    for (int i = 0; i < 300; ++i) {
      const std::vector<std::u16string> texts(static_cast<size_t>(i % 7 + 1), u"t" + DecimalText(i % 3));
      HandTexts(page.learner.learner, texts);
    }
  });
  for (int i = 0; i < 100; ++i) page.learner->ApplyMinimalOccurrence();
  run.join();
  page.learner->ApplyMinimalOccurrence();
  EXPECT_EQ(page.Rows(), u"t2:6") << "the last file's texts";
}

TEST(OmissionPage, LongTextsKeptWhole) {
  Fresh fresh;
  const fs::path folder = qvtest::FreshFolder("omission_page_long");
  const std::u16string longText(300, u'w'), other = std::u16string(255, u'w') + u"x";
  const fs::path project = folder / "project.dat";
  CTLData::AddNoTermEntry(false, u"", longText, u"");
  ASSERT_TRUE(CTLData::SaveFile(project.u16string(), false));
  CTLData::Destroy();
  OpenPage page;
  page.learner->SetProjectPath(project.u16string().c_str());
  page.learner->LoadSelection(false);
  HandTexts(page.learner.learner, {longText, other});
  ASSERT_TRUE(page.Open());
  // The learned text is compared whole: only the other text (shown cut) is listed.
  EXPECT_EQ(page.Rows(), std::u16string(255, u'w') + u":1");
  EXPECT_EQ(page.Box(iQVPlugIn::kIdNoErrorList), std::u16string(255, u'w'));
  static_cast<IPropertyPage *>(page.learner.learner)->Show(SW_HIDE);
  EXPECT_NE(Bytes(project).find(Utf16(u">" + longText + u"<")), std::string::npos) << "written back whole";
}

TEST(OmissionPage, HalvesAndTheProjectFile) {
  Fresh fresh;
  const fs::path folder = qvtest::FreshFolder("omission_page_halves");
  const fs::path global = folder / "global.dat", project = folder / "project.dat";
  OpenPage page;
  page.learner->SetGlobalPath(global.u16string().c_str());
  page.learner->SetProjectPath(project.u16string().c_str());
  HandTexts(page.learner.learner, {u"x", u"y"});
  ASSERT_TRUE(page.Open());
  // Learned in project mode, then "all projects": the project file gets it and the global
  // half is read from its (missing) file.
  page.SelectRow(0);
  page.Click(iQVPlugIn::kIdLearnCase);
  EXPECT_EQ(page.Box(iQVPlugIn::kIdCaseList), u"x");
  page.Click(iQVPlugIn::kIdGlobal);
  EXPECT_EQ(page.learner->Mode(), 1);
  EXPECT_NE(Bytes(project).find(Utf16(u"<omitted_translation_selection_project_case>x<")), std::string::npos);
  EXPECT_EQ(page.Box(iQVPlugIn::kIdCaseList), u"");
  EXPECT_FALSE(IsWindowEnabled(page.Item(iQVPlugIn::kIdPath)));
  // The checked button clicked again changes nothing: the box shows the global file, which
  // must not become the project file.
  page.Click(iQVPlugIn::kIdGlobal);
  EXPECT_EQ(std::u16string(page.learner->ProjectPath()), project.u16string());
  page.SelectRow(1);
  page.Click(iQVPlugIn::kIdLearnNoError);
  // Back to "this project only": the global half is saved, the project half read again.
  page.Click(iQVPlugIn::kIdProject);
  EXPECT_EQ(page.learner->Mode(), 0);
  EXPECT_NE(Bytes(global).find(Utf16(u"<omitted_translation_selection_global_noterm>y<")), std::string::npos);
  EXPECT_EQ(page.Box(iQVPlugIn::kIdCaseList), u"x");
  EXPECT_EQ(page.Rows(), u"y:1");
  // A cancelled file dialog leaves the project file as it was; a chosen one takes it.
  qvtest::ui::QueueFileDialogAnswer(u"", IDCANCEL);
  page.Click(iQVPlugIn::kIdBrowse);
  EXPECT_EQ(std::u16string(page.learner->ProjectPath()), project.u16string());
  const fs::path other = folder / "other.dat";
  qvtest::ui::QueueFileDialogAnswer(other.u16string());
  page.Click(iQVPlugIn::kIdBrowse);
  EXPECT_EQ(std::u16string(page.learner->ProjectPath()), other.u16string());
  // Reading the page back saves the half in effect.
  static_cast<IPropertyPage *>(page.learner.learner)->Show(SW_HIDE);
  EXPECT_NE(Bytes(other).find(Utf16(u"<omitted_translation_selection_project_case>x<")), std::string::npos);
}
}  // namespace

namespace {
// Learned texts holding line breaks, outer blanks and characters beyond the basic plane come
// back from the selection file as they were learned.
TEST(OmissionSelectionFile, OddTextsSurviveTheFile) {
  Fresh fresh;
  const fs::path folder = qvtest::FreshFolder("omission_oddtexts");
  const std::u16string texts[] = {
      u"two\r\nlines", u"lf\nonly", u" spaced ", u"emoji \U0001F600", u"]]> <!-- x -->", u"tab\tin",
  };
  for (const std::u16string &text : texts) CTLData::AddNoTermEntry(false, u"", text, u"1");
  const fs::path project = folder / "odd.dat";
  ASSERT_TRUE(CTLData::SaveFile(project.u16string(), false));
  CTLData::ClearHalf(false);
  ASSERT_TRUE(CTLData::ReadFile(project.u16string()));
  ASSERT_EQ(CTLData::Count(CTLData::NoTerm, false), std::size(texts));
  for (size_t k = 0; k < std::size(texts); ++k) EXPECT_EQ(CTLData::Text(CTLData::NoTerm, k, false), texts[k]) << k;
}
}  // namespace

namespace {
class CLearnLog final : public bUnk, public ILogFile {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_ILogFile) && !IsEqualGuid(riid, IID_IUnknown)) return E_NOINTERFACE;
    *ppv = static_cast<ILogFile *>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT Write(DWORD, const WCHAR *text, LONG count) override {
    written.append(text, static_cast<size_t>(count));
    return S_OK;
  }
  std::u16string written;
};

// A selection file the learner cannot read whole is not written over by opening and
// closing the page; the log and the page say why. Once the user changes the lists, they
// are written.
TEST(OmissionSelectionFile, ADamagedFileIsNotWrittenOver) {
  const fs::path folder = qvtest::FreshFolder("omission_damaged");
  const struct {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"truncated", "\xFF\xFE" + Utf16(kHead + Line(u"global_noterm", u"kept") + u"    <omitted_translation_sel")},
      {"another root", "\xFF\xFE" + Utf16(u"<?xml version=\"1.0\"?>\n<other_list>\n    <item>kept</item>\n</other_list>\n")},
      {"odd trailing byte", "\xFF\xFE" + Utf16(kHead + Line(u"global_noterm", u"kept") + kTail) + "\x01"},
      {"empty file", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Fresh fresh;
    const fs::path global = folder / (std::string(c.what) + ".dat");
    std::ofstream(global, std::ios::binary) << c.bytes;
    CLearnLog *log = new CLearnLog;
    {
      OpenPage page;
      static_cast<IPlugIn *>(page.learner.learner)->SetHost(static_cast<ILogFile *>(log));
      page.learner->SetGlobalPath(global.u16string().c_str());
      CSettings settings("<val Name=\"omitted_translation_learning_global_project\">1</val>");
      page.learner->OnLoadValues(settings.document, settings.element);
      EXPECT_TRUE(page.learner->IsUnread(true));
      EXPECT_NE(page.learner->LastProblem().find(global.u16string()), std::u16string::npos);
      EXPECT_NE(log->written.find(u"could not be read whole"), std::u16string::npos);
      HandTexts(page.learner.learner, {u"fresh"});
      qvtest::ui::QueueMessageBoxAnswer(IDOK);  // the page shows the problem as it opens
      ASSERT_TRUE(page.Open());
      static_cast<IPropertyPage *>(page.learner.learner)->Show(SW_HIDE);
      static_cast<IPropertyPage *>(page.learner.learner)->Deactivate();
      EXPECT_EQ(Bytes(global), c.bytes) << "opening and closing the page";
      // The user's own change is written.
      ASSERT_TRUE(page.Open());
      page.SelectRow(0);
      page.Click(iQVPlugIn::kIdLearnNoError);
      static_cast<IPropertyPage *>(page.learner.learner)->Deactivate();
      EXPECT_NE(Bytes(global).find(Utf16(u"<omitted_translation_selection_global_noterm>fresh<")), std::string::npos);
      qvtest::ui::ClearMessageBoxAnswers();
      static_cast<IPlugIn *>(page.learner.learner)->SetHost(nullptr);
    }
    log->Release();
  }
}

// A half that cannot be written stays in effect with its lists: the switch to the other
// half does not happen, and the log and the page say why.
TEST(OmissionPage, AFailedSaveKeepsTheHalf) {
  Fresh fresh;
  const fs::path folder = qvtest::FreshFolder("omission_unwritable");
  const fs::path global = folder / "gone" / "global.dat", project = folder / "project.dat";
  CLearnLog *log = new CLearnLog;
  {
    OpenPage page;
    static_cast<IPlugIn *>(page.learner.learner)->SetHost(static_cast<ILogFile *>(log));
    page.learner->SetGlobalPath(global.u16string().c_str());
    page.learner->SetProjectPath(project.u16string().c_str());
    page.learner->SetMode(1);
    HandTexts(page.learner.learner, {u"x", u"y"});
    ASSERT_TRUE(page.Open());
    page.SelectRow(0);
    page.Click(iQVPlugIn::kIdLearnNoError);
    ASSERT_EQ(page.Box(iQVPlugIn::kIdNoErrorList), u"x");
    qvtest::ui::QueueMessageBoxAnswer(IDOK);
    page.Click(iQVPlugIn::kIdProject);
    EXPECT_EQ(page.learner->Mode(), 1) << "the global half stays in effect";
    EXPECT_EQ(page.Box(iQVPlugIn::kIdNoErrorList), u"x");
    EXPECT_EQ(Texts(CTLData::NoTerm, true), u"x");
    EXPECT_NE(page.learner->LastProblem().find(u"could not be written"), std::u16string::npos);
    EXPECT_NE(log->written.find(global.u16string()), std::u16string::npos);
    // Once its folder is there, the half is written when the page is read back.
    fs::create_directories(folder / "gone");
    static_cast<IPropertyPage *>(page.learner.learner)->Show(SW_HIDE);
    EXPECT_NE(Bytes(global).find(Utf16(u"<omitted_translation_selection_global_noterm>x<")), std::string::npos);
    qvtest::ui::ClearMessageBoxAnswers();
    static_cast<IPlugIn *>(page.learner.learner)->SetHost(nullptr);
  }
  log->Release();
}
}  // namespace
