// The documents page's faces to other parts: the document list's interfaces (answered
// alike by the page, the project and the package's documents node), the wizard's
// questions, another page made from a page, and the settings dialog's scripting members.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <win32/qvtest.h>
#include <win32/win32.h>
#include "automation/dispcall.h"
#include "countingsite.h"
#include "coretexts.h"
#include "objects/alloc.h"
#include "project/docpage.h"
#include "project/projsettings.h"
#include "support/test_env.h"

namespace {

// The static flag makes the binding happen once per process, however many fixtures ask for it. A
// null module name stands for the running program itself.
void BindCoreTexts() {
  static bool bound = false;
  if (!bound) CoreTexts().Bind(GetModuleHandleW(nullptr));
  bound = true;
}

// Gives the interface with a reference that the caller must release, or null if the object is null
// or refuses. The compiler cannot check that T fits riid; a wrong pair would call through the
// wrong function table.
template <class T>
T *Ask(IUnknown *object, REFIID riid) {
  T *answer = nullptr;
  if (!object || FAILED(object->QueryInterface(riid, reinterpret_cast<void **>(&answer)))) return nullptr;
  return answer;
}

// The link is the index of the entry this one is a partner of, or -1 for an entry that stands for
// itself. A language of -1 is not set.
ProjectDocuments::Document Doc(const char16_t *path, LONG link, LONG source, LONG target) {
  ProjectDocuments::Document d;
  d.path = path;
  d.link = link;
  d.source = source;
  d.target = target;
  return d;
}

// ---- the list's interfaces: the same answers from the page and from the project ----

enum class Face { kPage, kProject };

class DocumentFaces : public ::testing::TestWithParam<Face> {
 protected:
  void SetUp() override {
    BindCoreTexts();
    ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&projectDispatch)), S_OK);
    // The way down goes through IDispatchEx because that is the base the dispatch pointer belongs
    // to. The result is a borrowed pointer that lives only as long as projectDispatch holds its
    // reference.
    project = static_cast<iDlgProjectSettings *>(static_cast<IDispatchEx *>(projectDispatch));
    // This is the project's own list, and the page below is built on the same one. That lets both
    // faces give the same answers, and a change made through either shows up in
    // project->Documents().
    ProjectDocuments &docs = project->Documents();
    docs.defaultSource = 0x407;
    docs.defaultTarget = -1;
    // Entry 1 is the partner of entry 0 and names only a target; entry 0 names only a source.
    // Entry 2 has both.
    docs.Insert(0, Doc(u"/work/a.src", -1, 0x409, -1));
    docs.Insert(1, Doc(u"/work/a.trg", 0, -1, 0x40C));
    docs.Insert(2, Doc(u"/work/Single.txt", -1, 0x409, 0x407));
    docs.At(2).flags = 0;  // inactive documents are listed too
    page = new iPageAppSettings(docs);
  }
  void TearDown() override {
    // The page works on the project's list, so it goes before the project that owns the list.
    if (page) page->Release();
    if (projectDispatch) projectDispatch->Release();
  }

  // The face's answer to the interface; the project hands packages its documents node.
  template <class T>
  T *Face(REFIID riid) {
    // Inside this class the member template has the same name as the enum. A name in front of ::
    // is looked up only among types and namespaces, so Face::kPage still finds the enum.
    if (GetParam() == Face::kPage) return Ask<T>(static_cast<IPropertyPage *>(page), riid);
    // The project answers the other interfaces directly. Package preparation is reached in two
    // steps, through its INode.
    if (!IsEqualGuid(riid, IID_IPreparePack)) return Ask<T>(projectDispatch, riid);
    INode *node = Ask<INode>(projectDispatch, IID_INode);
    T *answer = Ask<T>(node, riid);
    // The answer holds a reference of its own, so the node can be let go before the answer is
    // used.
    if (node) node->Release();
    return answer;
  }

  IDispatch *projectDispatch = nullptr;
  iDlgProjectSettings *project = nullptr;
  iPageAppSettings *page = nullptr;
};

TEST_P(DocumentFaces, ListEveryEntryAndFindPathsExactly) {
  IEnumProjectFiles *files = Face<IEnumProjectFiles>(IID_IEnumProjectFiles);
  ASSERT_NE(files, nullptr);
  UINT count = 0;
  EXPECT_EQ(files->GetCount(&count), S_OK);
  EXPECT_EQ(count, 3u) << "partner and inactive entry included";
  // The caller supplies the allocator for the path's text and must free the text with that same
  // allocator, before releasing it.
  iMallocHeap *heap = new iMallocHeap;
  WCHAR *text = nullptr;
  UINT length = 0;
  ASSERT_EQ(files->GetFile(1, heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), u"/work/a.trg");
  heap->Free(text);
  // A non-null pointer goes in, so the null found after the failure must have been written by the
  // call. Index 3 is the first one past the end.
  WCHAR stale[1] = {};
  text = stale;  // cleared on failure
  EXPECT_EQ(files->GetFile(3, heap, &text, &length), ProjectDocuments::kBadIndex);
  EXPECT_EQ(text, nullptr);
  heap->Release();
  LONG index = -1;
  EXPECT_EQ(files->FindFile(u"/work/Single.txt", 0, &index), S_OK);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(files->FindFile(u"/work/single.txt", 0, &index), E_FAIL) << "exact, case-sensitive";
  EXPECT_EQ(files->GetCount(nullptr), E_POINTER);
  files->Release();
}

// The first argument picks the side, 0 for source and 1 for target, and the second picks the
// entry. So (1, 1) is the target of a.trg, 0x40C, and (1, 0) the unset target of a.src.
TEST_P(DocumentFaces, TellTheEntriesLanguagesAndTheDefaultsOfAnEmptyList) {
  IEnumLanguages *languages = Face<IEnumLanguages>(IID_IEnumLanguages);
  ASSERT_NE(languages, nullptr);
  LONG lcid = 0;
  EXPECT_EQ(languages->GetLanguage(1, 1, &lcid), S_OK);
  EXPECT_EQ(lcid, 0x40C);
  EXPECT_EQ(languages->GetLanguage(1, 0, &lcid), S_FALSE) << "not set";
  // Here the entry is out of range, with 3 entries in the list. In the next call it is the side: 2
  // is neither source nor target, although an entry 2 exists.
  EXPECT_EQ(languages->GetLanguage(0, 3, &lcid), ProjectDocuments::kBadIndex);
  EXPECT_EQ(languages->GetLanguage(2, 0, &lcid), ProjectDocuments::kBadIndex);
  // With no entries left, entry 0 stands for the list's defaults: 0x407 for the source and -1,
  // reported as S_FALSE, for the target.
  project->Documents().Clear();
  EXPECT_EQ(languages->GetLanguage(0, 0, &lcid), S_OK);
  EXPECT_EQ(lcid, 0x407);
  EXPECT_EQ(languages->GetLanguage(1, 0, &lcid), S_FALSE) << "the default target is -1";
  IEnumProjectFiles *files = Face<IEnumProjectFiles>(IID_IEnumProjectFiles);
  ASSERT_NE(files, nullptr);
  // The starting value is not 0, so the zero below proves that the count is written even when the
  // answer is S_FALSE.
  UINT count = 9;
  EXPECT_EQ(files->GetCount(&count), S_FALSE);
  EXPECT_EQ(count, 0u);
  files->Release();
  languages->Release();
}

TEST_P(DocumentFaces, HandPackagesThePathsAndTakeNewOnes) {
  IPreparePack *pack = Face<IPreparePack>(IID_IPreparePack);
  ASSERT_NE(pack, nullptr);
  EXPECT_EQ(pack->Begin(1), S_OK);
  WCHAR small[4];
  // The size goes in as the buffer's capacity in characters and comes back changed, so it is set
  // anew before the calls that depend on it. "/work/a.src" has 11 characters: the refusal reports
  // 12 with the terminator, success reports 11 without it.
  ULONG size = 4;
  EXPECT_EQ(pack->GetFileName(0, small, &size), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(size, 12u) << "the path's length and its end";
  WCHAR buffer[64];
  size = 64;
  ASSERT_EQ(pack->GetFileName(0, buffer, &size), S_OK);
  EXPECT_EQ(std::u16string(buffer, size), u"/work/a.src");
  size = 64;
  EXPECT_EQ(pack->GetFileName(3, buffer, &size), E_INVALIDARG);
  EXPECT_EQ(pack->GetFileName(0, nullptr, &size), E_POINTER);
  EXPECT_EQ(pack->SetFileName(1, u"/unpacked/a.trg"), S_OK);
  // Read back from the project in both runs, so this also shows that the page writes into the
  // shared list and not into a copy.
  EXPECT_EQ(project->Documents().At(1).path, u"/unpacked/a.trg");
  EXPECT_EQ(project->Documents().At(1).link, 0) << "only the path changes";
  EXPECT_EQ(pack->SetFileName(3, u"/x"), E_INVALIDARG);
  EXPECT_EQ(pack->SetFileName(0, nullptr), E_POINTER);
  pack->Release();
}

INSTANTIATE_TEST_SUITE_P(Faces, DocumentFaces, ::testing::Values(Face::kPage, Face::kProject),
                         [](const ::testing::TestParamInfo<Face> &info) {
                           return info.param == Face::kPage ? "DocumentsPage" : "Project";
                         });

// ---- the page alone ----

using qvtest::CountingSite;

class PageFaces : public ::testing::Test {
 protected:
  void SetUp() override {
    BindCoreTexts();
    docs.Insert(0, Doc(u"/work/a.txt", -1, 0x409, 0x407));
    page = new iPageAppSettings(docs);
  }
  // The page's window is destroyed while its page object still exists, and the host window goes
  // last because it is the parent. Tests that have already closed the page's window leave a null
  // handle, which is skipped.
  void TearDown() override {
    if (page && page->GetHwnd()) DestroyWindow(page->GetHwnd());
    if (page) page->Release();
    if (top) DestroyWindow(top);
  }
  // The answer carries a reference that the calling test must release.
  IDispatch *Dispatch() { return Ask<IDispatch>(static_cast<IPropertyPage *>(page), IID_IDispatch); }

  ProjectDocuments docs;
  iPageAppSettings *page = nullptr;
  HWND top = nullptr;
};

TEST_F(PageFaces, ANewPathFromAPackageMarksThePageChangedTheSameOneDoesNot) {
  CountingSite site;
  // The site lives on the test's stack and the page outlives it until TearDown. The site must
  // therefore be taken back before the test ends.
  page->SetPageSite(&site);
  EXPECT_EQ(page->SetFileName(0, u"/work/a.txt"), S_OK);
  EXPECT_EQ(site.changes, 0);
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  EXPECT_EQ(page->SetFileName(0, u"/unpacked/a.txt"), S_OK);
  EXPECT_EQ(site.changes, 1);
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  EXPECT_TRUE(page->ChangedDocuments());
  page->SetPageSite(nullptr);
}

struct WizardCase {
  const char *name;
  bool fileExists;
  bool configuration;
  HRESULT onward;  // CanFinish and CanGoNext
};

// PageFaces is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class WizardQuestions : public PageFaces, public ::testing::WithParamInterface<WizardCase> {};

TEST_P(WizardQuestions, OnwardNeedsValidValuesBackAndCancelAlwaysAllowed) {
  const WizardCase &c = GetParam();
  // Without this step the entry keeps the path /work/a.txt, which the FileMissing case relies on
  // not being there.
  if (c.fileExists) {
    auto folder = qvtest::HomeFolder("pagefaces-wizard");
    std::ofstream(folder / "there.txt") << "x";
    docs.At(0).path = (folder / "there.txt").u16string();
  }
  page->SetConfigurationEditing(c.configuration);
  CountingSite site;
  page->SetPageSite(&site);
  IPropertyValidateWizard *wizard =
      Ask<IPropertyValidateWizard>(static_cast<IPropertyPage *>(page), IID_IPropertyValidateWizard);
  ASSERT_NE(wizard, nullptr);
  // A refusal to go on is S_FALSE, which is still a success code. A caller using SUCCEEDED would
  // take it for a yes.
  EXPECT_EQ(wizard->CanFinish(), c.onward);
  EXPECT_EQ(wizard->CanGoNext(), c.onward);
  EXPECT_EQ(wizard->CanCancel(), S_OK);
  EXPECT_EQ(wizard->CanGoBack(), S_OK);
  wizard->Release();
  page->SetPageSite(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Page, WizardQuestions,
                         ::testing::Values(WizardCase{"FileThere", true, false, S_OK},
                                           WizardCase{"FileMissing", false, false, S_FALSE},
                                           WizardCase{"ConfigurationWithoutFile", false, true, S_OK}),
                         [](const ::testing::TestParamInfo<WizardCase> &info) { return info.param.name; });

TEST_F(PageFaces, ANewInstanceIsAnotherPageWithAnEmptyListOfItsOwn) {
  EXPECT_EQ(page->NewInstance(nullptr), E_POINTER);
  VARIANT made;
  VariantInit(&made);
  ASSERT_EQ(page->NewInstance(&made), S_OK);
  ASSERT_EQ(made.vt, VT_DISPATCH);
  ASSERT_NE(made.pdispVal, nullptr);
  IPropertyPage *other = Ask<IPropertyPage>(made.pdispVal, IID_IPropertyPage);
  ASSERT_NE(other, nullptr);
  // Comparing the same interface of both pages makes different pointers mean different objects.
  EXPECT_NE(static_cast<IPropertyPage *>(page), other);
  IEnumProjectFiles *files = Ask<IEnumProjectFiles>(other, IID_IEnumProjectFiles);
  ASSERT_NE(files, nullptr);
  UINT count = 9;
  EXPECT_EQ(files->GetCount(&count), S_FALSE);
  EXPECT_EQ(count, 0u);
  files->Release();
  IPreparePack *pack = Ask<IPreparePack>(other, IID_IPreparePack);
  ASSERT_NE(pack, nullptr);
  // Index 0 is valid in the first page's list, so this refusal shows that the new page does not
  // share it.
  EXPECT_EQ(pack->SetFileName(0, u"/x"), E_INVALIDARG);
  pack->Release();
  EXPECT_EQ(docs.Count(), 1u);
  other->Release();
  // Clearing the variant releases the reference that NewInstance put in it. The other pointers had
  // references of their own, released above.
  VariantClear(&made);
}

TEST_F(PageFaces, ScriptsSeeTheDialogMembersAndThePageWindow) {
  IDispatch *dispatch = Dispatch();
  ASSERT_NE(dispatch, nullptr);
  const WCHAR *names[] = {u"DoModal", u"Close", u"Visible"};
  // The three names must have consecutive identifiers in this order: 3, 4 and 5. The counter moves
  // on once per name, inside the check.
  for (DISPID expected = 3; const WCHAR *name : names) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR text = const_cast<LPOLESTR>(name);
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &text, 1, 0, &id), S_OK);
    EXPECT_EQ(id, expected++);
  }
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR other = const_cast<LPOLESTR>(u"AddFile");
  EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &other, 1, 0, &id), DISP_E_UNKNOWNNAME);
  // Reads the property through the dispatch interface, as a script would. A result of another type
  // than a boolean counts as not visible.
  auto visible = [&] {
    CDispCall call(dispatch, u"Visible");
    EXPECT_EQ(call.CallGet(), S_OK);
    return call.Result().vt == VT_BOOL && call.Result().boolVal == VARIANT_TRUE;
  };
  EXPECT_FALSE(visible()) << "no window yet";
  top = CreateWindowExW(0, u"Static", u"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 700, 500, nullptr, nullptr,
                        nullptr, nullptr);
  ASSERT_TRUE(page->Create(top));
  page->Show(SW_SHOW);
  EXPECT_TRUE(visible());
  // Standing in another window, the page's window ends.
  EXPECT_EQ(CDispCall(dispatch, u"Close").Call(), S_OK);
  // The handle is null once the window has gone, so TearDown does not destroy it a second time.
  EXPECT_EQ(page->GetHwnd(), nullptr);
  EXPECT_FALSE(visible());
  dispatch->Release();
}

// ---- "DoModal" and "Close" from a script while the page runs in the modal frame ----

struct CloseCase {
  const char *name;
  INT code;      // the code the script closes with
  INT result;    // what "DoModal" answers
};

// A timer callback has no parameter for data of its own, so the test leaves the dispatch pointer
// and the closing code here. The pointer is borrowed and takes no reference.
IDispatch *g_closing = nullptr;
INT g_code = 0;

void CALLBACK CloseFromScript(HWND, UINT, UINT_PTR timer, DWORD) {
  // The timer would repeat every 20 ms, so it is stopped before the script call; the close is then
  // sent once.
  KillTimer(nullptr, timer);
  CDispCall close(g_closing, u"Close");
  close.AddInt(g_code);
  close.Call();
}

class ModalClose : public PageFaces, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ModalClose, TheFrameEndsWithOkOrCancel) {
  const CloseCase &c = GetParam();
  top = CreateWindowExW(0, u"Static", u"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 700, 500, nullptr, nullptr,
                        nullptr, nullptr);
  IDispatch *dispatch = Dispatch();
  ASSERT_NE(dispatch, nullptr);
  g_closing = dispatch;
  g_code = c.code;
  // DoModal returns only after the frame has ended, so the close must be arranged beforehand. The
  // timer's message is delivered by the message loop that runs inside DoModal.
  SetTimer(nullptr, 0, 20, CloseFromScript);
  CDispCall show(dispatch, u"DoModal");
  show.AddInt(static_cast<INT>(reinterpret_cast<INT_PTR>(top)));
  EXPECT_EQ(show.Call(), S_OK);
  // A result that is not an integer becomes -1, which matches none of the cases.
  EXPECT_EQ(show.Result().vt == VT_I4 ? show.Result().lVal : -1, c.result);
  EXPECT_EQ(page->GetHwnd(), nullptr) << "the page's window went with the frame";
  // The global is cleared before the release, so it never points at a reference already given up.
  g_closing = nullptr;
  dispatch->Release();
}

// Only IDOK comes back as itself; a code that is neither OK nor Cancel, such as 7, ends the frame
// as IDCANCEL.
INSTANTIATE_TEST_SUITE_P(Page, ModalClose,
                         ::testing::Values(CloseCase{"Ok", IDOK, IDOK}, CloseCase{"Cancel", IDCANCEL, IDCANCEL},
                                           CloseCase{"OtherCodeCancels", 7, IDCANCEL}),
                         [](const ::testing::TestParamInfo<CloseCase> &info) { return info.param.name; });

}  // namespace
