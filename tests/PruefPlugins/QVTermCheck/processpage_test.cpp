// The process panes without a window: their identities, the suggestions, the browser
// host information, the finding handed over, the reuse of a pane and the information
// document in the pane's own folder.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <win32/module.h>
#include <win32/wstring.h>
#include "objects/alloc.h"
#include "plugin.h"
#include "processpage.h"
#include "termfakes.h"
#include "texts.h"

namespace {

// The initialiser of a local static runs once per process, so several tests can call this and the
// module is still loaded and bound a single time.
void BindTexts() {
  static bool bound = [] {
    TermTexts().Bind(LoadLibraryW(u"QVTermCheck.dll"));
    return true;
  }();
  (void)bound;
}

std::string Narrow(const std::u16string &text) { return qv::ToUtf8(text); }

TEST(TermPanes, IdentitiesOfBothPanes) {
  // Both directions must pass the same checks. The inverse class is held through a pointer to its
  // base, so GetClassID shows its own identity through virtual dispatch.
  for (bool inverse : {false, true}) {
    iProcessPage *page = inverse ? new iProcessPageInv : new iProcessPage;
    CLSID id{};
    EXPECT_EQ(page->GetClassID(&id), S_OK);
    EXPECT_TRUE(IsEqualGuid(id, inverse ? CLSID_iProcessPageInv : CLSID_iProcessPage));
    for (const IID *iid : {&IID_IPropertyPage, &IID_IProcessPageInit, &IID_IDocHostUIHandler, &IID_IOleClientSite,
                           &IID_IOleInPlaceSite, &IID_iProcessPage, &IID_IEnumSuggest, &IID_IPersist}) {
      IUnknown *out = nullptr;
      EXPECT_EQ(page->QueryInterface(*iid, reinterpret_cast<void **>(&out)), S_OK);
      // A successful QueryInterface hands out a counted reference. Giving it back leaves the page
      // with the one from new, which the Release at the end of the loop drops.
      if (out) out->Release();
    }
    IUnknown *out = nullptr;
    EXPECT_EQ(page->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&out)), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(page->SetContext(0), S_FALSE);
    page->Release();
  }
}

TEST(TermPanes, SuggestionsAndHostInformation) {
  auto *page = new iProcessPage;
  // The start value is neither 0 nor the later 2, so the 0 read below proves that GetCount writes
  // its result even when it answers S_FALSE.
  ULONG count = 9;
  EXPECT_EQ(page->GetCount(nullptr), E_POINTER);
  EXPECT_EQ(page->GetCount(&count), S_FALSE);
  EXPECT_EQ(count, 0u);
  const WCHAR *suggestions[] = {u"Platte", u"Festplatte"};
  // The segment holds bare pointers to the literals and to the array above, so these must live for
  // as long as the page may read them.
  TERM_PANE_SEGMENT segment;
  segment.source = u"the disk";
  segment.target = u"die Scheibe";
  segment.suggestions = suggestions;
  segment.suggestionCount = 2;
  EXPECT_EQ(page->SetSegment(&segment), S_OK);
  EXPECT_EQ(page->GetCount(&count), S_OK);
  EXPECT_EQ(count, 2u);
  iMallocHeap *heap = new iMallocHeap;
  WCHAR *text = nullptr;
  EXPECT_EQ(page->GetSuggestion(0, nullptr, &text), E_POINTER);
  EXPECT_EQ(page->GetSuggestion(0, heap, nullptr), E_POINTER);
  // Index 2 is one past the last of two suggestions. The answer is a positive number and no
  // failing HRESULT, so SUCCEEDED would accept it; a caller has to compare with S_OK.
  EXPECT_EQ(page->GetSuggestion(2, heap, &text), 1413);
  ASSERT_EQ(page->GetSuggestion(1, heap, &text), S_OK);
  EXPECT_EQ(Narrow(text), "Festplatte");
  // The text was allocated from the heap that was passed in, so it must go back to that same heap
  // before the heap itself is released.
  heap->Free(text);
  heap->Release();

  DOCHOSTUIINFO info{};
  EXPECT_EQ(page->GetHostInfo(nullptr), E_POINTER);
  // The two sizes sit on either side of the limit: 31 is refused and 32 is accepted.
  info.cbSize = 31;
  EXPECT_EQ(page->GetHostInfo(&info), E_INVALIDARG);
  info.cbSize = 32;
  // A non-zero value set beforehand shows that GetHostInfo overwrites this member and does not
  // leave the caller's value in place.
  info.dwDoubleClick = 5;
  EXPECT_EQ(page->GetHostInfo(&info), S_OK);
  EXPECT_EQ(info.dwFlags, 0x2240217u);
  EXPECT_EQ(info.dwDoubleClick, 0u);
  page->Release();
}

// A list that knows one replacement.
class CReplacements final : public bUnk, public IErrorList {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IErrorList)) {
      *ppv = static_cast<IErrorList *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT FindReplacement(REPLACEMENT *r) override {
    // Both records are taken before the match is tested, so a lookup that finds nothing is noted
    // as well.
    ++lookups;
    direction = r->key3;
    // A miss is S_FALSE and no error. A hit needs segment 7 and the class id of the check as key;
    // the text is a literal, so the caller must not free it.
    if (r->segment != 7 || !IsEqualGuid(r->keyId, CLSID_QVTermCheck)) return S_FALSE;
    r->text = u"Festplatte";
    return S_OK;
  }
  HRESULT BeginFile(const WCHAR *, const WCHAR *, IUnknown *) override { return E_NOTIMPL; }
  HRESULT GetSourceFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetTargetFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetImportFilter(IUnknown **) override { return E_NOTIMPL; }
  HRESULT AddError(const ERROR_INFO *) override { return E_NOTIMPL; }
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT AddReplacement(const REPLACEMENT *) override { return E_NOTIMPL; }
  int lookups = 0;
  // No lookup has happened while this is -1; afterwards it holds the key3 of the latest one.
  int direction = -1;
};

// A host whose one service is to pass requests for IErrorList on to the given object. The
// reference returned is counted on that object, not on the host.
class CListHost final : public bUnk {
 public:
  explicit CListHost(IUnknown *answer) : list(answer) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IErrorList)) return list->QueryInterface(riid, ppv);
    return bUnk::QueryInterface(riid, ppv);
  }
  // Held without AddRef, so the list must outlive the host; the test releases the host first for
  // this reason.
  IUnknown *list;
};

TEST(TermPanes, FindingTakesTheReplacementOfTheErrorList) {
  auto *list = new CReplacements;
  auto *host = new CListHost(static_cast<IErrorList *>(list));
  ERROR_INFO error{};
  error.segment = 7;
  // The id goes into the segment, while the error description keeps segment 7 throughout, so id 8
  // stands for a description that belongs to another error. The last column tells whether the page
  // stays at about:blank.
  struct CASE {
    const char *name;
    uint32_t size;
    int id;
    bool owner;
    bool inverse;
    const char *replacement;
    bool blank;
  } cases[] = {
      {"a whole description of the same error", 192, 7, true, false, "Festplatte", false},
      {"the target-to-source pane looks up direction 1", 200, 7, true, true, "Festplatte", false},
      {"a description under 192 bytes", 191, 7, true, false, "", true},
      {"another error", 192, 8, true, false, "", true},
      {"a pane without its check", 192, 7, false, false, "", true},
  };
  for (const CASE &c : cases) {
    iProcessPage *page = c.inverse ? new iProcessPageInv : new iProcessPage;
    page->SetHost(host);
    if (c.owner) page->SetContext(reinterpret_cast<DWORD_PTR>(page));  // any non-null check; not called here
    // One description serves all cases and just its declared size changes. 192 is the smallest
    // size accepted, 200 shows that a larger one is fine, and 191 is treated as if there were no
    // description.
    error.size = c.size;
    TERM_PANE_SEGMENT segment;
    segment.source = u"the hard disk";
    segment.target = u"die Platte";
    segment.error = &error;
    segment.errorId = c.id;
    segment.errorFlags = 2;
    // The end is exclusive: in "the hard disk" the characters 4 to 12 are "hard disk". The inverse
    // pane shows "die Platte" on its source side, which has ten characters, and must mark nothing.
    segment.errorStart = 4;
    segment.errorEnd = 13;
    EXPECT_EQ(page->SetSegment(&segment), S_OK) << c.name;
    EXPECT_EQ(Narrow(page->Replacement()), c.replacement) << c.name;
    EXPECT_EQ(page->LastAddress() == u"about:blank", c.blank) << c.name;
    EXPECT_EQ(Narrow(page->SourceSide()), c.inverse ? "die Platte" : "the hard disk") << c.name;
    EXPECT_EQ(Narrow(page->Marked()), c.inverse ? "" : "hard disk") << c.name;
    // The direction is read after SetSegment and belongs to the latest lookup, so it is tested
    // just where this pane is known to have asked.
    if (c.inverse) {
      EXPECT_EQ(list->direction, 1) << c.name;
    }
    // Context and host are taken away before the page goes. The context is the page's own address
    // here, so it must not stay set while the page is being destroyed.
    page->SetContext(0);
    page->SetHost(nullptr);
    page->Release();
  }
  host->Release();
  list->Release();
}

TEST(TermPanes, ReuseAndTakingOverTheSwitches) {
  const WCHAR *others[] = {u"Platte"};
  TERM_PANE_SEGMENT segment;
  segment.errorId = 3;
  segment.others = others;
  segment.otherCount = 1;
  auto *reused = new iProcessPage;
  reused->SetSwitches(1, 0);
  reused->SetSegment(&segment);
  // Two references now exist, the one from new and this one. Make hands the first back as its
  // result, which is why next and reused are each released once below.
  reused->AddRef();  // kept by the test to look at afterwards
  IProcessPageInit *next = iProcessPage::Make(static_cast<IProcessPageInit *>(reused), false);
  // Both sides are cast to the same interface before they become void pointers; with several base
  // classes, two interfaces of one object can have different addresses.
  EXPECT_EQ(static_cast<void *>(next), static_cast<void *>(static_cast<IProcessPageInit *>(reused)))
      << "a free pane is handed back";
  EXPECT_EQ(reused->ErrorId(), -1) << "reset";
  EXPECT_TRUE(reused->OtherTerms().empty());
  EXPECT_EQ(reused->ChangedSwitches(), reused->Switches());
  next->Release();
  reused->Release();

  auto *old = new iProcessPage;
  old->SetSwitches(1, 0);
  // The earlier pane has the other direction, so its switches must pass between panes of different
  // classes. It is not consumed by the constructor and is released separately below.
  auto *fresh = new iProcessPageInv(static_cast<IProcessPageInit *>(old));
  EXPECT_EQ(fresh->Switches(), 1u) << "the switches pass on";
  EXPECT_EQ(fresh->ChangedSwitches(), 1u) << "as changed: the display is built anew";
  // The call with 1, 0 turned the bit on, and 0, 1 turns it off again: the switches go from 1 to 0
  // and the call returns 1.
  EXPECT_EQ(fresh->SetSwitches(0, 1), 1u);
  EXPECT_EQ(fresh->Switches(), 0u);
  fresh->Release();
  old->Release();

  // With no earlier pane Make has to create one, and the second argument chooses the
  // target-to-source class. Its identity is read through IPersist, as the interface returned does
  // not name the class.
  IProcessPageInit *made = iProcessPage::Make(nullptr, true);
  ASSERT_NE(made, nullptr);
  CLSID id{};
  IPersist *persist = nullptr;
  ASSERT_EQ(made->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)), S_OK);
  persist->GetClassID(&id);
  EXPECT_TRUE(IsEqualGuid(id, CLSID_iProcessPageInv));
  persist->Release();
  made->ReleasePane();
}

// Reads in binary mode so that the \r\n pairs compared by the test stay as they are. A file that
// cannot be opened gives an empty string.
std::string FileBytes(const std::u16string &path) {
  std::ifstream in(qv::ToUtf8(path), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(TermPanes, DocumentInThePagesOwnFolder) {
  BindTexts();
  auto *page = new iProcessPage;
  TermViewRequest request;
  const std::u16string url = page->MakeTermViewDocument(request);
  const std::u16string path = page->DocumentPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(url, u"file:///" + path);
  EXPECT_NE(path.find(u"/~terminfo.html"), std::u16string::npos);
  struct stat folder {};
  // Cuts the path at its last slash. The copy is needed at the end, when the page and its own path
  // are gone.
  const std::string dir = qv::ToUtf8(path.substr(0, path.rfind(u'/')));
  ASSERT_EQ(stat(dir.c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u) << "only this user may enter";
  const std::string bytes = FileBytes(path);
  // A search from the back that may start no later than position 0 succeeds at the very beginning
  // or not at all, so this tests for a prefix.
  EXPECT_EQ(bytes.rfind("<!DOCTYPE HTML>\r\n", 0), 0u) << "the built-in template";
  EXPECT_NE(bytes.find("<body>\r\n\r\n</body>"), std::string::npos) << "no info object: an empty body";

  // A second document replaces the first; a link planted at the name is not followed.
  page->MakeTermViewDocument(request);
  EXPECT_EQ(page->DocumentPath(), path);
  // Removes the document but not its folder, so that the link can be put at the free name next.
  page->DeleteTermViewFile();
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
  // The target lies beside the page's folder, not in it, so it does not stand in the way when the
  // folder is removed.
  const std::string target = dir + "/../planted-target";
  std::ofstream(target) << "keep";
  ASSERT_EQ(symlink(target.c_str(), qv::ToUtf8(path).c_str()), 0);
  EXPECT_EQ(page->MakeTermViewDocument(request), u"about:blank") << "the name is taken: no document";
  // Had the document been written through the link, the word "keep" would have been replaced by
  // the template.
  std::ifstream kept(target);
  std::string content;
  kept >> content;
  EXPECT_EQ(content, "keep");
  // The link is taken out before the page is released, because the page did not create it and a
  // folder can be removed only when it is empty.
  unlink(qv::ToUtf8(path).c_str());
  unlink(target.c_str());
  page->Release();
  EXPECT_EQ(GetFileAttributesW(qv::FromUtf8(dir).c_str()), INVALID_FILE_ATTRIBUTES) << "the folder goes with the page";
}

}  // namespace

namespace {

using termtest::CCommandSource;
using termtest::CLSID_FakeCommandSource;

// Each case builds a check, a source and a pane, shows the pane in a real window and reads which
// buttons are enabled.
TEST(TermPanes, ButtonsFollowTheCheckAndItsSource) {
  BindTexts();
  HWND top = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 320, 260, nullptr, nullptr, nullptr,
                             nullptr);
  ASSERT_NE(top, nullptr);
  struct CASE {
    const char *name;
    bool owner;
    DWORD edit, refresh;
    bool refreshOn, editOn, infoOn;
  } cases[] = {
      {"a source that edits and refreshes", true, 1, 1, true, true, true},
      {"a source that does neither", true, 0, 0, false, false, true},
      {"a pane without its check", false, 1, 1, false, false, false},
  };
  for (const CASE &c : cases) {
    auto *check = new iQVP_Term3(false);
    auto *source = new CCommandSource(c.edit, c.refresh);
    auto *entry = new iDataSource;
    entry->clsid = CLSID_FakeCommandSource;
    check->DataSources().Add(entry);
    // The entry and the source object carry the same class id, and this is what ties the data
    // source of the check to the object that answers for it.
    check->ExchangeModules().Add(static_cast<IExchangeData *>(source), CLSID_FakeCommandSource);
    iProcessPage *page = new iProcessPage;
    // In the case without an owner the check and its source exist all the same, but the pane is
    // not told of them, so its buttons must stay off although the source could edit and refresh.
    if (c.owner) page->SetContext(reinterpret_cast<DWORD_PTR>(check));
    RECT area{0, 0, 300, 240};
    ASSERT_EQ(page->Activate(top, &area, FALSE), S_OK) << c.name;
    page->Show(SW_SHOW);
    HWND window = nullptr;
    // The qualified name calls the version of biPropertyPage directly, without virtual dispatch.
    page->biPropertyPage::GetWindow(&window);
    ASSERT_NE(window, nullptr) << c.name;
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(window, biProcessPage::kRefresh)) != 0, c.refreshOn) << c.name;
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(window, biProcessPage::kEdit)) != 0, c.editOn) << c.name;
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(window, biProcessPage::kShowInfo)) != 0, c.infoOn) << c.name;
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, biProcessPage::kTutora))) << c.name << ": no learning";
    // The pane is deactivated and closed before its release, and it goes before the check whose
    // address it was given as context.
    page->Deactivate();
    page->Close();
    page->Release();
    check->Release();
    source->Release();
  }
  DestroyWindow(top);
}

}  // namespace
