// The single-check result page end to end: in the modal page frame it runs a single check
// that prefers the source-and-target layout over two XLIFF documents into its own list,
// narrows its rows, decides findings on the embedded result page and hides a document
// through the list's filter page.
#include <functional>
#include <string>
#include <interfaces/plugin.h>
#include <win32/user.h>
#include "errlist.h"
#include "objects/node.h"
#include "runfixture.h"
#include "singleresult.h"
#include "support/testcheck.h"
#include "support/test_env.h"
#include "user/golden.h"

using namespace runtest;

namespace {

// A single check that reports every segment with its number as the error type, so that the
// two documents give equal findings for equal segment numbers.
class CNumberCheck final : public bUnk,
                           public biNode,
                           public biOptional,
                           public qvtest::bTestCheck,
                           public IPreferredLayout {
 public:
  CNumberCheck() {
    Enable(TRUE);
    Check(TRUE);
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) *ppv = static_cast<INodeEx *>(this);
    else if (IsEqualGuid(riid, IID_IOptionalElement)) *ppv = static_cast<IOptionalElement *>(this);
    else if (IsEqualGuid(riid, IID_IPlugIn)) *ppv = static_cast<IPlugIn *>(this);
    else if (IsEqualGuid(riid, IID_IProcessSegments)) *ppv = static_cast<IProcessSegments *>(this);
    else if (IsEqualGuid(riid, IID_IPreferredLayout)) *ppv = static_cast<IPreferredLayout *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT ProcessSegment(SEGMENT_DATA *data) override {
    if (!list) return S_OK;
    const std::u16string number = [&] {
      const std::string n = std::to_string(data->index);
      return std::u16string(n.begin(), n.end());
    }();
    ERROR_INFO info{};
    info.size = sizeof(info);
    info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_MESSAGE | ERRINFO_VALUE | ERRINFO_PLUGIN;
    info.segment = static_cast<int32_t>(data->index);
    info.errorType = number.c_str();
    info.message = u"m";
    info.value = u"v";
    info.plugIn = static_cast<IPlugIn *>(this);
    list->AddError(&info);
    return S_OK;
  }
  HRESULT GetLayout(LONG *layout) override {
    *layout = 2;
    return S_OK;
  }
};

// Runs a step on the modal frame at its first idle turn, then hands messages on.
std::function<void(HWND)> g_step;
BOOL StepThenGet(MSG *msg, HWND window, UINT first, UINT last) {
  if (g_step) {
    auto step = std::move(g_step);
    g_step = nullptr;
    step(GetActiveWindow());
  }
  return GetMessageW(msg, window, first, last);
}

void Click(HWND dialog, UINT id) {
  HWND button = GetDlgItem(dialog, static_cast<int>(id));
  ASSERT_NE(button, nullptr) << id;
  SendMessageW(button, BM_CLICK, 0, 0);
}

TEST(SingleResultPage, RunsNarrowsDecidesAndFiltersInTheModalFrame) {
  BindCoreTexts();
  CoInitialize(nullptr);  // the segment displays are web browsers
  IUnknown *languages = LanguageModule();
  ASSERT_NE(languages, nullptr);
  IImportFilter *filter = XliffFilter();
  ASSERT_NE(filter, nullptr);
  auto *project = new CProject;
  project->docs.push_back(DOC{WriteXliff("single-one.xlf", 14)});
  project->docs.push_back(DOC{WriteXliff("single-two.xlf", 14)});
  ListHolder holder(languages);  // its host answers the languages and the profile
  auto *check = new CNumberCheck;
  auto *page = new iPageSingleResult;
  static_cast<IHostDepends *>(page)->SetHost(holder.host);
  page->SetProject(project);
  page->AddDocument(filter);
  page->AddPluginNode(static_cast<INodeEx *>(check));

  bool stepped = false;
  g_step = [&](HWND frame) {
    stepped = true;
    iErrorList *list = ErrorListOf(page->List());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->RowCount(), 28u);
    EXPECT_TRUE(page->SourceTargetLayout());
    EXPECT_EQ(list->VisibleColumns(),
              (std::vector<int>{ECI_SEGMENT, ECI_ERRORTYPE, ECI_SOURCE, ECI_TARGET, ECI_IMPORTFILE}));
    usertest::ExpectMatchesGolden(page->GetHwnd(), "single_result_page");

    // Column 1 is the error type: exactly "12", not "1" or "120".
    page->NarrowRows(u"12", nullptr);
    ASSERT_EQ(page->Order().Used(), 2u);
    const LONG first = list->RowEntry(page->Order().ListRow(0));
    const LONG second = list->RowEntry(page->Order().ListRow(1));
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_EQ(std::u16string(list->Entry(static_cast<ULONG>(first))->errorType), u"12");
    EXPECT_EQ(std::u16string(list->Entry(static_cast<ULONG>(second))->errorType), u"12");
    usertest::ExpectMatchesGolden(page->GetHwnd(), "single_result_page_narrowed");

    // The first table row selected: the list sees its own row.
    ITreeListEvents *events = nullptr;
    ASSERT_EQ(static_cast<IPropertyPage *>(page)->QueryInterface(IID_ITreeListEvents,
                                                                  reinterpret_cast<void **>(&events)),
              S_OK);
    const unsigned row = 0;
    events->OnSelectionChanged(nullptr, &row, 1);
    events->Release();
    EXPECT_EQ(list->CurrentEntry(), first);
    HWND embedded = nullptr;
    ASSERT_NE(page->EmbeddedPage(), nullptr);
    IOleWindow *window = nullptr;
    ASSERT_EQ(page->EmbeddedPage()->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&window)), S_OK);
    window->GetWindow(&embedded);
    window->Release();
    ASSERT_NE(embedded, nullptr);
    Click(embedded, iErrorList_CResultPage::kError);
    EXPECT_EQ(list->Entry(static_cast<ULONG>(first))->state, ErrorState::IsError);
    EXPECT_EQ(list->Entry(static_cast<ULONG>(second))->state, ErrorState::Undefined);
    Click(embedded, iErrorList_CResultPage::kAllNoErrors);
    EXPECT_EQ(list->Entry(static_cast<ULONG>(first))->state, ErrorState::NoError);
    EXPECT_EQ(list->Entry(static_cast<ULONG>(second))->state, ErrorState::NoError);

    // The filter page: the second document's file node unchecked hides its findings.
    iErrorList_CFilterPage *filterPage = list->FilterPage();
    ASSERT_NE(filterPage, nullptr);
    CFilterNodes &nodes = filterPage->Nodes();
    ASSERT_EQ(nodes.ExtraCount(CFilterNodes::kFileNode), 2u);
    nodes.SetChecked(nodes.ExtraNode(CFilterNodes::kFileNode, 1), false);
    EXPECT_EQ(list->FilterChanged(), S_OK);
    EXPECT_EQ(list->ShownCount(), 14u);
    for (ULONG r = 0; r < list->RowCount(); ++r)
      EXPECT_EQ(list->Entry(static_cast<ULONG>(list->RowEntry(r)))->sourceFile, list->Entry(0)->sourceFile) << r;
    // The page's narrowing follows: only the first document's "12" is left.
    ASSERT_EQ(page->Order().Used(), 1u);
    const LONG left = list->RowEntry(page->Order().ListRow(0));
    ASSERT_GE(left, 0);
    EXPECT_EQ(std::u16string(list->Entry(static_cast<ULONG>(left))->errorType), u"12");
    EXPECT_EQ(list->Entry(static_cast<ULONG>(left))->sourceFile, list->Entry(0)->sourceFile);
    PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
  };
  bDlg::SetModalMessageSource(&StepThenGet);
  page->DoModal(nullptr);
  bDlg::SetModalMessageSource(nullptr);
  EXPECT_TRUE(stepped);

  static_cast<IPropertyPage *>(page)->Release();
  check->Release();
  project->Release();
  filter->Release();
  languages->Release();
  CoUninitialize();
}

}  // namespace
