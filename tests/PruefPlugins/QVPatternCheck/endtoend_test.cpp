// Both pattern checks in the check driver over an XLIFF document (English to German, ph
// codes are UT elements): the normal check loaded by name with its rows in the settings
// node, and the single-file check reached as its next node with the same rows from a
// table file, writing its lines to the host's log. The single-file check's page in the
// modal page frame: an expression typed in the plain view and checked over a document,
// the advanced view's table, and the administrator's display modes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <interfaces/importfilter.h>
#include <interfaces/profile.h>
#include <win32/module.h>
#include "checktest.h"
#include "errlist.h"
#include "fakes.h"
#include "files.h"
#include "objects/module.h"
#include "plugin.h"
#include "runfixture.h"
#include "single.h"
#include "support/com_ptr.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"
#include "lang/multilang.h"
#include "modalsteps.h"
#include "pagehost.h"
#include "texts.h"
#include "user/golden.h"
#include <win32/qvtest.h>

using qvtest::Ptr;

namespace {

// Decimal numbers paired by content (comma and full stop tolerated), a product name that
// must appear in the target (single match), a source word whose usual translation is
// wrong (no match), an abbreviation forbidden in the target (ignore match), a name found
// in both, and punctuation that must be somewhere (not found in both).
const char kRows[] =
    "<table name=\"data\" version=\"1\">"
    "<tr><td name=\"src\">[0-9]+[,.;][0-9]+</td><td name=\"dst\">[0-9]+[,.;][0-9]+</td><td name=\"name\">Decimals</td>"
    "<td name=\"flag\">3</td><td name=\"exclude\">,.</td><td name=\"srcflg\">1</td><td name=\"dstflg\">1</td></tr>"
    "<tr><td name=\"src\">Quorvix</td><td name=\"dst\">Quorvix</td><td name=\"name\">Product</td>"
    "<td name=\"flag\">256</td><td name=\"exclude\"></td><td name=\"srcflg\">6</td><td name=\"dstflg\">6</td></tr>"
    "<tr><td name=\"src\">click</td><td name=\"dst\">klicken</td><td name=\"name\">Click</td>"
    "<td name=\"flag\">512</td><td name=\"exclude\"></td><td name=\"srcflg\">4</td><td name=\"dstflg\">4</td></tr>"
    "<tr><td name=\"src\"></td><td name=\"dst\">z\\.B\\.</td><td name=\"name\">Abbreviation</td>"
    "<td name=\"flag\">784</td><td name=\"exclude\"></td><td name=\"srcflg\">1</td><td name=\"dstflg\">1</td></tr>"
    "<tr><td name=\"src\">API</td><td name=\"dst\">API</td><td name=\"name\">API</td>"
    "<td name=\"flag\">64</td><td name=\"exclude\"></td><td name=\"srcflg\">6</td><td name=\"dstflg\">6</td></tr>"
    "<tr><td name=\"src\">[.:!?]</td><td name=\"dst\">[.:!?]</td><td name=\"name\">Punctuation</td>"
    "<td name=\"flag\">48</td><td name=\"exclude\"></td><td name=\"srcflg\">1</td><td name=\"dstflg\">1</td></tr>"
    "</table>";

const std::string kDocument = QV_TEST_DATA "/PruefPlugins/QVPatternCheck/patterns.xlf";

// The 1.11 findings of the list: "segment id source target probability value | message"
// (the list keeps 0-0 for a side whose positions are not set).
std::vector<std::string> Findings(runtest::ListHolder &holder) {
  holder.list->Commit();
  ULONG count = 0;
  EXPECT_EQ(holder.report->GetErrorCount(&count), S_OK);
  std::vector<std::string> out;
  for (ULONG i = 0; i < count; ++i) {
    ERROR_INFO info{};
    info.size = sizeof(ERROR_INFO);
    EXPECT_EQ(holder.report->GetError(i, &info), S_OK);
    const std::string id = checktest::Narrow(info.errorId ? info.errorId : u"");
    if (id.rfind("1.11", 0) != 0) continue;
    out.push_back(std::to_string(info.segment) + " " + id + " " + std::to_string(info.sourceStart) + "-" +
                  std::to_string(info.sourceEnd) + " " + std::to_string(info.targetStart) + "-" +
                  std::to_string(info.targetEnd) + " " + std::to_string(info.weight) + " " +
                  checktest::Narrow(info.value ? info.value : u"") + " | " +
                  checktest::Narrow(info.message ? info.message : u""));
  }
  return out;
}

// The texts of an entry's segment as the list keeps them, for checking that no finding
// reaches into a code.
std::u16string SegmentText(runtest::ListHolder &holder, ULONG entry, bool target) {
  iMallocHeap *heap = new iMallocHeap;
  WCHAR *text = nullptr;
  std::u16string out;
  if ((target ? holder.report->GetTargetSegment(entry, heap, &text) : holder.report->GetSourceSegment(entry, heap, &text)) ==
          S_OK &&
      text) {
    out = text;
    heap->Free(text);
  }
  heap->Release();
  return out;
}

const std::vector<std::string> kExpected = {
    "0 1.11.1.2 39-42 51-54 90 Decimals (2,5) | Expression found but no match (Decimals)",
    "1 1.11.1.1 0-7 0-0 100 Product (Quorvix) | Expression in target not found (Product)",
    "2 1.11.1.2 4-7 0-3 90 Decimals (1,5) | Expression found but no match (Decimals)",
    "3 1.11.1.3 0-5 0-7 100 Click (Click) | Expression match found (Click)",
    "4 1.11.2.4 -1--1 34-38 100 Abbreviation (z.B.) | Expression match found (Abbreviation)",
    "4 1.11.3 9-12 15-18 100 API (API) | Expression match found (API)",
    "5 1.11 -1--1 0-0 100 Punctuation | Expression not found (Punctuation)",
    // The full stop inside the code does not count: codes are taken out before matching.
    "7 1.11 -1--1 0-0 100 Punctuation | Expression not found (Punctuation)",
};

TEST(EndToEnd, NormalCheckOverAnXliffDocument) {
  runtest::BindCoreTexts();
  HMODULE module = LoadLibraryW(u"QVPatternCheck.dll");
  ASSERT_NE(module, nullptr);
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  ASSERT_TRUE(get);
  Ptr<IPlugIn> plugin;
  ASSERT_EQ(get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&plugin)), S_OK);
  ASSERT_EQ(checktest::LoadThroughPage(plugin, std::string("<qvtest><val Name=\"options\">14</val>") + kRows +
                                                   "</qvtest>"),
            S_OK);
  Ptr<IProcessSegments> check;
  ASSERT_EQ(plugin->QueryInterface(IID_IProcessSegments, reinterpret_cast<void **>(&check)), S_OK);
  Ptr<IImportFilter> filter(runtest::XliffFilter());
  ASSERT_TRUE(filter.p);
  Ptr<IUnknown> languages(runtest::LanguageModule());
  auto *holder = new runtest::ListHolder(languages);
  ASSERT_EQ(runtest::RunOneDocument(filter, check, kDocument, *holder), S_OK);
  const std::vector<std::string> findings = Findings(*holder);
  EXPECT_EQ(findings, kExpected);
  // The finding of the third unit (the list's third entry) ends before its code: "1,5"
  // and "1;5", not "<br/>".
  EXPECT_EQ(checktest::Narrow(SegmentText(*holder, 2, false).substr(4, 3)), "1,5");
  EXPECT_EQ(checktest::Narrow(SegmentText(*holder, 2, true).substr(0, 3)), "1;5");
  EXPECT_EQ(SegmentText(*holder, 2, false)[7], u'<');
  EXPECT_EQ(SegmentText(*holder, 2, true)[3], u'<');
  EXPECT_NE(SegmentText(*holder, 7, false).find(u"toc.htm"), std::u16string::npos);  // the last entry
  delete holder;
}

// A host with a profile (user level 4) and a log.
class CHost final : public bUnk, public IHostDepends {
 public:
  CHost() { profile->values[1] = 4; }
  ~CHost() override {
    profile->Release();
    log->Release();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IHostDepends)) {
      *ppv = static_cast<IHostDepends *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return E_NOTIMPL; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IProfileW)) return profile->QueryInterface(riid, ppv);
    if (IsEqualGuid(riid, IID_ILogFile)) return log->QueryInterface(riid, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  qvtest::FakeProfile *profile = new qvtest::FakeProfile;
  pattest::CLog *log = new pattest::CLog;
};

TEST(EndToEnd, SingleFileCheckWithTheRowsOfATableFile) {
  runtest::BindCoreTexts();
  PatternTexts().Bind(LoadLibraryW(u"QVPatternCheck.dll"));
  // The table file the page would load.
  const std::filesystem::path path = qvtest::FreshFolder("singlecheck") / "checks.rextab";
  std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" << kRows << "\n";
  Ptr<IPlugIn> normal(static_cast<IPlugIn *>(new iQVPlugIn));
  Ptr<INode> node, next;
  ASSERT_EQ(normal->QueryInterface(IID_INode, reinterpret_cast<void **>(&node)), S_OK);
  ASSERT_EQ(node->GetNext(&next), S_OK);
  Ptr<IPlugIn> singlePlugin;
  ASSERT_EQ(next->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&singlePlugin)), S_OK);
  Ptr<ISingleProcessSegments> marker;
  ASSERT_EQ(singlePlugin->QueryInterface(IID_ISingleProcessSegments, reinterpret_cast<void **>(&marker)), S_OK);
  auto *single = static_cast<iSinglePlugin *>(singlePlugin.p);
  const std::string file = path.string();
  std::u16string reason;
  ASSERT_EQ(LoadRextab(std::u16string(file.begin(), file.end()).c_str(), RextabTablePath(), single->Rows(), &reason),
            S_OK)
      << checktest::Narrow(reason);
  single->SetDisplayMode(5);
  auto *host = new CHost;
  ASSERT_EQ(singlePlugin->SetHost(static_cast<IHostDepends *>(host)), S_OK);

  Ptr<IProcessSegments> check;
  ASSERT_EQ(singlePlugin->QueryInterface(IID_IProcessSegments, reinterpret_cast<void **>(&check)), S_OK);
  Ptr<IImportFilter> filter(runtest::XliffFilter());
  Ptr<IUnknown> languages(runtest::LanguageModule());
  auto *holder = new runtest::ListHolder(languages);
  ASSERT_EQ(runtest::RunOneDocument(filter, check, kDocument, *holder), S_OK);
  // The same findings, without the row names in the messages (option word 6).
  std::vector<std::string> expected;
  for (std::string line : kExpected) {
    const size_t bar = line.find(" | ");
    const size_t name = line.rfind(" (");
    if (name != std::string::npos && name > bar) line.erase(name);
    expected.push_back(line);
  }
  EXPECT_EQ(Findings(*holder), expected);
  delete holder;

  // The page reading its controls back at an administrator level traces the edit row.
  single->GetTemplate(nullptr);
  EXPECT_TRUE(single->State() & iSinglePlugin::kAdministrator);
  single->ReadControls(nullptr);
  const std::vector<std::string> &lines = host->log->lines;
  auto has = [&](const std::string &line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("30 Customized checks - Info: BeginProject"));
  EXPECT_TRUE(has("30 Customized checks - Info: SetLanguages"));
  EXPECT_TRUE(has("30 Customized checks - Info: BeginProcess"));
  EXPECT_TRUE(has("30 Customized checks - Info: Process::BuildPairs"));
  EXPECT_TRUE(has("30 Customized checks - Info: EndProject"));
  EXPECT_TRUE(has("100 Debug: codeFlags   = 0x00000000"));
  EXPECT_TRUE(has("100 Debug: flagsSource = 0x00000001"));
  EXPECT_TRUE(has("100 Debug: flagsTarget = 0x00000001"));
  singlePlugin->SetHost(nullptr);
  single->ReleaseLog();
  host->Release();
}

}  // namespace

namespace {

// Opt-in (QV_PATTERN_CORPUS names the corpus folder): the sample check file over the
// corpus's bilingual files, each copied into the test's folder first; prints the
// findings by identifier (and the matches that raised none as "found") and every finding
// with its matched texts.
TEST(Corpus, SampleChecksOverTheCorpus) {
  const char *corpus = std::getenv("QV_PATTERN_CORPUS");
  if (!corpus) GTEST_SKIP() << "QV_PATTERN_CORPUS not set";
  runtest::BindCoreTexts();
  PatternTexts().Bind(LoadLibraryW(u"QVPatternCheck.dll"));
  const std::u16string sample = u"" QV_TEST_DATA "/PruefPlugins/QVPatternCheck/qa-sample.rextab";
  const struct {
    const char *file;
    const WCHAR *filter;
  } files[] = {{"xliff/SF-12-Test01.xlf", u"QVXliffFilter.dll"},  {"xliff/OnTramTest01.xlf", u"QVXliffFilter.dll"},
               {"xliff/JMP-11-Test01.xlf", u"QVXliffFilter.dll"}, {"xliff/TS09-12-Test01.xlf", u"QVXliffFilter.dll"},
               {"sdlxliff/test1.docx.sdlxliff", u"QVSdlXliffFilter.dll"},
               {"sdlxliff/DLG_createEstimate.html.sdlxliff", u"QVSdlXliffFilter.dll"},
               {"tmx/html_test.tmx", u"QVTmxFilter.dll"},        {"tmx/Paragraph_TM.tmx", u"QVTmxFilter.dll"},
               {"ttx/Test01.html.ttx", u"QVTtxFilter.dll"},      {"ttx/Test02_allseg.html.ttx", u"QVTtxFilter.dll"}};
  const std::filesystem::path folder = qvtest::FreshFolder("corpus");
  for (const auto &f : files) {
    const std::filesystem::path from = std::filesystem::path(corpus) / f.file;
    const std::filesystem::path to = folder / from.filename();
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    auto *object = new iQVPlugIn;
    Ptr<IPlugIn> plugin(static_cast<IPlugIn *>(object));
    ASSERT_EQ(LoadRextab(sample.c_str(), RextabTablePath(), object->Rows()), S_OK);
    // Show found: the matches that raise nothing are counted too (no-error entries).
    object->SetOptions(REXOPT_DEFAULT | REXOPT_SHOWFOUND);
    Ptr<IProcessSegments> check;
    plugin->QueryInterface(IID_IProcessSegments, reinterpret_cast<void **>(&check));
    Ptr<IImportFilter> filter(runtest::ImportFilterOf(f.filter));
    ASSERT_TRUE(filter.p) << f.file;
    Ptr<IUnknown> languages(runtest::LanguageModule());
    auto *holder = new runtest::ListHolder(languages);
    const HRESULT hr = runtest::RunOneDocument(filter, check, to.string(), *holder);
    ULONG segments = 0;
    holder->report->GetSegmentTotal(&segments);
    std::map<std::string, int> byId;
    std::vector<std::string> lines;
    holder->list->Commit();
    ULONG count = 0;
    holder->report->GetErrorCount(&count);
    for (ULONG i = 0; i < count; ++i) {
      ERROR_INFO info{};
      info.size = sizeof(ERROR_INFO);
      holder->report->GetError(i, &info);
      const std::string id = checktest::Narrow(info.errorId ? info.errorId : u"");
      if (id.rfind("1.11", 0) != 0) continue;
      if ((info.flags & ERRINFO_STATE) && info.state == 2) {
        ++byId["found"];
        continue;
      }
      ++byId[id];
      const std::u16string source = SegmentText(*holder, i, false);
      const std::u16string target = SegmentText(*holder, i, true);
      auto cut = [](const std::u16string &t, int s, int e) {
        return s >= 0 && e >= s && static_cast<size_t>(e) <= t.size() ? checktest::Narrow(t.substr(s, e - s)) : "-";
      };
      lines.push_back("  " + std::to_string(info.segment) + " " + id + " " +
                      checktest::Narrow(info.value ? info.value : u"") + " | src \"" +
                      cut(source, info.sourceStart, info.sourceEnd) + "\" tgt \"" +
                      cut(target, info.targetStart, info.targetEnd) + "\" | target: " +
                      checktest::Narrow(target.substr(0, 90)));
    }
    std::string summary;
    for (const auto &[id, n] : byId) summary += " " + id + "=" + std::to_string(n);
    std::printf("%s: run %08X, segments %lu, findings %zu:%s\n", f.file, static_cast<unsigned>(hr),
                static_cast<unsigned long>(segments), lines.size(), summary.c_str());
    for (const std::string &l : lines) std::printf("%s\n", l.c_str());
    delete holder;
  }
}

}  // namespace

// ---- the single-file check's page end to end, headless, in the modal page frame ----

namespace {

using namespace pattest;

// The single-file check of a fresh normal check, with a host of the user level.
struct CSingleInFrame {
  explicit CSingleInFrame(DWORD userMode) : owner(new iQVPlugIn), host(new CPageHost(userMode)) {
    runtest::BindCoreTexts();
    PatternTexts().Bind(LoadLibraryW(u"QVPatternCheck.dll"));
    static const ATOM registered = bWnd::RegisterWindowClass(GetModuleHandleW(nullptr));
    (void)registered;
    single = owner->Single();
    static_cast<IPlugIn *>(single)->SetHost(host);
  }
  ~CSingleInFrame() {
    static_cast<IPlugIn *>(single)->SetHost(nullptr);
    static_cast<IPlugIn *>(owner)->Release();
    host->Release();
  }
  HWND Item(UINT id) const { return single->GetControl(id); }
  bool PaneShown(UINT id) const {
    CSplitter *pane = single->Splitter().FindById(id);
    return pane && pane->IsVisible() && pane->GetView() && IsWindowVisible(pane->GetView());
  }
  void Click(UINT id) const { SendMessageW(Item(id), BM_CLICK, 0, 0); }
  void TypeInto(UINT id, const std::u16string &text) const {
    SetFocus(Item(id));
    qvtest::ui::Type(text);
  }
  std::string Text(UINT id) const {
    WCHAR text[200] = {};
    GetWindowTextW(Item(id), text, 200);
    return checktest::Narrow(text);
  }
  // A list's entry chosen as the user's selection ends.
  void Choose(UINT id, LRESULT item) const {
    HWND list = Item(id);
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(list));
  }
  void ChooseText(UINT id, const char16_t *text) const {
    Choose(id, SendMessageW(Item(id), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)));
  }
  std::vector<std::string> Findings() const {
    Ptr<IProcessSegments> check;
    EXPECT_EQ(static_cast<IPlugIn *>(single)->QueryInterface(IID_IProcessSegments, reinterpret_cast<void **>(&check)),
              S_OK);
    Ptr<IImportFilter> filter(runtest::XliffFilter());
    Ptr<IUnknown> languages(runtest::LanguageModule());
    auto *holder = new runtest::ListHolder(languages);
    EXPECT_EQ(runtest::RunOneDocument(filter, check, QV_TEST_DATA "/PruefPlugins/QVPatternCheck/colour.xlf", *holder), S_OK);
    std::vector<std::string> found = ::Findings(*holder);
    delete holder;
    return found;
  }

  iQVPlugIn *owner;
  iSinglePlugin *single;
  CPageHost *host;
};

TEST(SinglePageEndToEnd, PlainViewExpressionCheckedThenAdvancedTable) {
  CSingleInFrame page(2);
  int code = RunModal(page.single, {
      [&] {
        SetWindowPos(g_frame, nullptr, 0, 0, 640, 420, SWP_NOMOVE | SWP_NOZORDER);
        for (UINT pane : {204u, 205u, 1105u, 203u, 208u}) EXPECT_TRUE(page.PaneShown(pane)) << pane;
        for (UINT pane : {206u, 213u}) EXPECT_FALSE(page.PaneShown(pane)) << pane;
        EXPECT_EQ(page.Text(8001), "Advanced >>");
      },
      [&] { usertest::ExpectMatchesGolden(g_frame, "single_pattern_page_plain"); },
      [&] { page.TypeInto(101, u"colour"); },
      [&] { page.TypeInto(103, u"colour"); },
      [&] { page.ChooseText(114, u"Source text match, target no match"); },
      [&] {
        EXPECT_EQ(page.Text(101), "colour");
        PostMessageW(g_frame, WM_COMMAND, IDOK, 0);
      },
  });
  EXPECT_EQ(code, IDOK);
  const _EXPRESSION_DATA &edit = page.single->EditRow().Data();
  EXPECT_EQ(checktest::Narrow(edit.src), "colour");
  EXPECT_EQ(checktest::Narrow(edit.dst), "colour");
  EXPECT_EQ(edit.flag, 0u);
  EXPECT_EQ(edit.srcflg, 0u);
  EXPECT_EQ(edit.dstflg, 0u);
  // One finding per segment: the source's "colour" with no "colour" in the target, the
  // matched text in the value (no row name: option word 6).
  EXPECT_EQ(page.Findings(), (std::vector<std::string>{
                                 "0 1.11.1.1 9-15 0-0 100  (colour) | Expression in target not found",
                                 "1 1.11.1.1 4-10 0-0 100  (colour) | Expression in target not found",
                             }));

  // Opened again: the advanced view with its table.
  code = RunModal(page.single, {
      [&] {
        SetWindowPos(g_frame, nullptr, 0, 0, 640, 560, SWP_NOMOVE | SWP_NOZORDER);
        page.Click(8001);
      },
      [&] {
        EXPECT_TRUE(page.PaneShown(213));
        EXPECT_EQ(page.Text(8001), "<< Normal");
        EXPECT_EQ(page.single->DisplayMode(), 5);
        page.Click(107);  // "Add to list"
      },
      [&] {
        ASSERT_EQ(page.single->Rows().Count(), 1u);
        EXPECT_EQ(checktest::Narrow(page.single->Rows().Row(0).src), "colour");
        usertest::ExpectMatchesGolden(g_frame, "single_pattern_page_advanced");
      },
      [&] {
        page.Click(8001);
        EXPECT_EQ(page.single->Rows().Count(), 0u);
        EXPECT_EQ(page.Text(8001), "Advanced >>");
        PostMessageW(g_frame, WM_COMMAND, IDOK, 0);
      },
  });
  EXPECT_EQ(code, IDOK);
}

TEST(SinglePageEndToEnd, AdministratorDisplayModes) {
  CSingleInFrame page(5);
  auto add = [&](const char16_t *source, DWORD flags) {
    CExpressionEdit edit;
    edit.SetSource(source);
    edit.SetTarget(source);
    edit.SetSourceFlags(flags);
    edit.SetTargetFlags(flags);
    page.single->Rows().AddRow(edit);
  };
  add(u"\\d+", REXSIDE_REGEX);
  add(u"colour", REXSIDE_CASE);
  const int code = RunModal(page.single, {
      [&] {
        SetWindowPos(g_frame, nullptr, 0, 0, 640, 640, SWP_NOMOVE | SWP_NOZORDER);
        for (UINT pane : {206u, 201u, 202u, 203u, 213u}) EXPECT_TRUE(page.PaneShown(pane)) << pane;
        for (UINT pane : {208u, 1105u}) EXPECT_FALSE(page.PaneShown(pane)) << pane;
        EXPECT_EQ(page.single->Rows().Count(), 2u);
        page.single->EditRow().SetSourceFlags(REXSIDE_REGEX);
        page.single->EditRow().SetTargetFlags(REXSIDE_REGEX);
        page.single->Exchange(1);
      },
      [&] { usertest::ExpectMatchesGolden(g_frame, "single_pattern_page_admin"); },
      [&] {
        page.Choose(6001, 3);
        EXPECT_EQ(page.single->DisplayMode(), 3);
        ASSERT_EQ(page.single->Rows().Count(), 2u);
        for (UINT i = 0; i < 2; ++i) {
          EXPECT_EQ(page.single->Rows().Row(i).srcflg & REXSIDE_REGEX, 0u) << i;
          EXPECT_EQ(page.single->Rows().Row(i).dstflg & REXSIDE_REGEX, 0u) << i;
        }
        EXPECT_EQ(page.single->EditRow().Data().srcflg & REXSIDE_REGEX, 0u);
        EXPECT_EQ(page.single->EditRow().Data().dstflg & REXSIDE_REGEX, 0u);
      },
      [&] {
        page.Choose(6001, 0);
        EXPECT_EQ(page.single->Rows().Count(), 0u);
        PostMessageW(g_frame, WM_COMMAND, IDOK, 0);
      },
  });
  EXPECT_EQ(code, IDOK);
}

}  // namespace
