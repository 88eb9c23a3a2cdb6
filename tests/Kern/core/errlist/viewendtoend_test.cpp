// From the selection of a finding to what the user sees: a main window whose two segment
// displays are real displays in browser mode over the web browser control; the pages carry
// the active paragraph, the error range, the marks of the re-check, the group's other segment
// with dotted differences and the untranslatable runs, and the target view's picture shows
// the crimson error range. A rich-edit display without pages gets the RTF form. The editor's
// site learns the finding's key.
#include <gtest/gtest.h>

#include <win32/qvtest.h>
#include <win32/richedit.h>
#include <win32/win32.h>
#include "display.h"
#include "gdi/surface_dc.h"
#include "listfixture.h"
#include "support/test_env.h"
#include "testfilter.h"
#include "viewhost.h"

using namespace errtest;

void BindCoreTexts();

namespace {

// Pixels of the captured window near the colour (within 40 levels on each channel).
int PixelsNear(HWND window, COLORREF colour) {
  const std::string shot = (qvtest::HomeFolder("views") / "target.png").string();
  if (!qvtest::ui::CaptureWindow(window, shot)) return -1;
  HBITMAP image = qv::gdi::ReadPng(shot);
  if (!image) return -1;
  DIBSECTION dib{};
  int count = 0;
  if (GetObjectW(image, sizeof dib, &dib) == sizeof dib && dib.dsBm.bmBits) {
    const auto *bits = static_cast<const uint32_t *>(dib.dsBm.bmBits);
    const size_t n = static_cast<size_t>(dib.dsBm.bmWidth) * static_cast<size_t>(std::abs(dib.dsBm.bmHeight));
    for (size_t i = 0; i < n; ++i) {
      const int b = bits[i] & 0xFF, g = (bits[i] >> 8) & 0xFF, r = (bits[i] >> 16) & 0xFF;
      if (std::abs(r - GetRValue(colour)) < 40 && std::abs(g - GetGValue(colour)) < 40 &&
          std::abs(b - GetBValue(colour)) < 40)
        ++count;
    }
  }
  DeleteObject(image);
  return count;
}

class ViewEndToEnd : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    BindCoreTexts();
    CoInitialize(nullptr);
    top = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400, nullptr, nullptr, nullptr,
                          nullptr);
    ASSERT_NE(top, nullptr);
    RECT upper{0, 0, 500, 200}, lower{0, 200, 500, 400};
    ASSERT_NE(source->Create(top, 0, upper), nullptr);
    ASSERT_NE(target->Create(top, 0, lower), nullptr);
    host = new CViewHost;
    host->SetDisplays(static_cast<IFrameSegmentDisplay *>(source), static_cast<IFrameSegmentDisplay *>(target));
    list->SetHost(static_cast<IFrameHost *>(host));
    check = new CTestCheck;
    filter = new CTestFilter;
    filter->segments = {{u"zero", u"null"},
                        {u"one", u"eins"},
                        {u"Press {x} now", u"Dr\u00fccken {x} jetzt"},
                        {u"Press {x} here", u"Dr\u00fccken {x} hier"}};
    report->BeginFile(u"/doc.xlf", nullptr, filter->Unknown());
    list->SetFileLanguages(1033, 1031);
    Find(2, 0, 5, 0, 7);  // the shown finding: "Press" / "Drücken"
    Find(3, 0, 5, 0, 7);  // the other member of its group
    list->Commit();
    host->targetMarks = {{0, 12, 5}};  // "jetzt"
  }
  void TearDown() override {
    list->Clear(0);
    list->SetHost(nullptr);
    host->Release();
    check->Release();
    filter->Release();
    source->Close();
    source->Release();
    target->Close();
    target->Release();
    DestroyWindow(top);
    qvtest::ui::Pump();
    CoUninitialize();
    ListTest::TearDown();
  }
  void Find(int32_t segment, int32_t sourceStart, int32_t sourceEnd, int32_t targetStart, int32_t targetEnd) {
    ERROR_INFO info = Info(ERRINFO_SEGMENT | ERRINFO_SOURCERANGE | ERRINFO_TARGETRANGE | ERRINFO_ERRORTYPE |
                           ERRINFO_MESSAGE | ERRINFO_PLUGIN | ERRINFO_GROUP);
    info.segment = segment;
    info.sourceStart = sourceStart;
    info.sourceEnd = sourceEnd;
    info.targetStart = targetStart;
    info.targetEnd = targetEnd;
    info.errorType = u"Type";
    info.message = u"m";
    info.plugIn = static_cast<IProcessSegments *>(check);
    info.errorGroup = 4;
    ASSERT_EQ(report->AddError(&info), S_OK);
  }

  HWND top = nullptr;
  iSrcDisplay *source = new iSrcDisplay;
  iDstDisplay *target = new iDstDisplay;
  CViewHost *host = nullptr;
  CTestCheck *check = nullptr;
  CTestFilter *filter = nullptr;
};

TEST_F(ViewEndToEnd, SelectingAFindingShowsBothPagesInTheBrowsers) {
  auto *site = new CTestSite;
  IBilingualMarkupHost *markup = nullptr;
  ASSERT_EQ(report->QueryInterface(IID_IBilingualMarkupHost, reinterpret_cast<void **>(&markup)), S_OK);
  markup->SetSite(static_cast<IBilingualMarkupSite *>(site));
  LONG entry = 0;
  list->ShowSelectedEntries(&entry, 1);
  qvtest::ui::Pump();

  const std::string sourcePage = FileText(source->PagePath());
  const std::string targetPage = FileText(target->PagePath());
  EXPECT_TRUE(source->PagePath().ends_with(u"/source.html"));
  EXPECT_NE(sourcePage.find("<style>\r\nhtml {"), std::string::npos);
  EXPECT_NE(sourcePage.find("<P class=\"segment active\"><span class=\"error\">Press</span>&ensp;<span class=\"UT\">"
                            "{x}</span>&ensp;<span class=\"diff\">now</span></P>"),
            std::string::npos)
      << sourcePage;
  EXPECT_NE(sourcePage.find("<P class=\"segment\">Press&ensp;<span class=\"UT\">{x}</span>&ensp;<span "
                            "class=\"diff\">here</span></P>"),
            std::string::npos)
      << sourcePage;
  EXPECT_NE(targetPage.find("<span class=\"error\">Dr&uuml;cken</span>"), std::string::npos) << targetPage;
  EXPECT_NE(targetPage.find("<span class=\"mark\"><span class=\"diff\">jetzt</span></span>"), std::string::npos)
      << targetPage;

  // The browsers show the pages.
  IWebBrowser2 *web = nullptr;
  ASSERT_EQ(target->Browser()->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void **>(&web)), S_OK);
  BSTR url = nullptr;
  web->get_LocationURL(&url);
  EXPECT_EQ(std::u16string(url ? url : u""), u"file://" + target->PagePath());
  SysFreeString(url);
  web->Release();
  EXPECT_GT(PixelsNear(target->Window(), RGB(220, 20, 60)), 30);  // crimson behind the error

  // The site hears of the list's current finding (the last one added) and then of the selected one.
  EXPECT_EQ(site->told, (std::vector<std::u16string>{u"/doc.xlf:3:0", u"/doc.xlf:2:0"}));
  markup->SetSite(nullptr);
  markup->Release();
  site->Release();
}

TEST_F(ViewEndToEnd, ARichEditDisplayWithoutPagesGetsTheRtf) {
  LoadLibraryW(u"RICHED20.DLL");
  HWND edit = CreateWindowExW(0, RICHEDIT_CLASSW, u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 500, 200, top,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  auto *plain = new iSrcDisplay;
  plain->BindEditWindow(edit);
  host->SetDisplays(static_cast<IFrameSegmentDisplay *>(plain), static_cast<IFrameSegmentDisplay *>(target));
  LONG entry = 0;
  list->ShowSelectedEntries(&entry, 1);
  WCHAR text[64] = {};
  GetWindowTextW(edit, text, 64);
  EXPECT_EQ(std::u16string(text), u"Press {x} now");  // the first segment of the set, the finding's own
  CHARFORMAT2W format{};
  format.cbSize = sizeof(format);
  SendMessageW(edit, EM_SETSEL, 1, 2);
  SendMessageW(edit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  EXPECT_EQ(format.crBackColor, 0x8187FFu);  // the error range
  host->SetDisplays(nullptr, nullptr);
  plain->Close();
  plain->Release();
}

}  // namespace
