// The XLIFF filter's result page: a property page over the module's dialog 102 that shows
// the open file and its languages, follows the filter's open, run and close, keeps its
// controls anchored when resized, and never starts the shown file as a program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include "../ttx/support.h"
#include "support.h"

using namespace xlftest;
using ttxtest::CRecordingList;

namespace {

std::string ItemText(HWND window, int id) {
  WCHAR text[1024] = {};
  GetDlgItemTextW(window, id, text, 1024);
  return Narrow(text);
}

RECT ItemRect(HWND window, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(window, id), &r);
  return r;
}

// The page asked for through the filter's script face, shown in a parent window.
struct ShownPage {
  explicit ShownPage(FilterHolder &f) {
    f->ResultPage()->AsDispatch()->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page));
    parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
  }
  ~ShownPage() {
    if (page) {
      page->Deactivate();
      page->Release();
    }
    if (parent) DestroyWindow(parent);
  }
  HWND Activate() {
    RECT area{0, 0, 300, 300};
    if (!page || page->Activate(parent, &area, FALSE) != S_OK) return nullptr;
    IOleWindow *ole = nullptr;
    HWND window = nullptr;
    if (page->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole)) == S_OK) {
      ole->GetWindow(&window);
      ole->Release();
    }
    return window;
  }
  IPropertyPage *page = nullptr;
  HWND parent = nullptr;
};

TEST(ResultPage, ShowsTheOpenFileAndItsLanguagesUntilClosed) {
  FilterHolder f;
  ShownPage shown(f);
  ASSERT_NE(shown.page, nullptr);
  PROPPAGEINFO info{};
  info.cb = sizeof(info);
  ASSERT_EQ(shown.page->GetPageInfo(&info), S_OK);
  EXPECT_EQ(Narrow(info.pszTitle), "XLF Import");
  FreePropPageInfo(&info);

  HWND window = shown.Activate();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ItemText(window, 101), "");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, 102)));

  std::u16string path = u"" QV_TEST_DATA "/corpus/xliff/TS09-12-Test01.xlf";
  ASSERT_EQ(f.Import()->Open(path.c_str(), nullptr), S_OK);
  struct Field {
    int id;
    std::string text;
  };
  // The file names its languages; their numbers are not known yet.
  const Field open[] = {{101, Narrow(path)}, {103, "en"}, {104, ""}, {105, "de"}, {106, ""}};
  for (const Field &field : open) EXPECT_EQ(ItemText(window, field.id), field.text) << field.id;
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, 102)));

  // A check run starts over the page's languages and shows those of the run.
  ASSERT_EQ(f.Import()->SetLanguages(0x409, 0x407), S_OK);
  auto *list = new CRecordingList;
  ASSERT_EQ(f.Import()->BeginProcessing(static_cast<IErrorList *>(list), nullptr), S_OK);
  EXPECT_EQ(f.Import()->EndProcessing(nullptr), S_OK);
  const Field run[] = {{101, Narrow(path)}, {103, "en"}, {104, "1033"}, {105, "de"}, {106, "1031"}};
  for (const Field &field : run) EXPECT_EQ(ItemText(window, field.id), field.text) << field.id;
  list->Release();

  ASSERT_EQ(f.Import()->Close(), S_OK);
  for (int id : {101, 103, 104, 105, 106}) EXPECT_EQ(ItemText(window, id), "") << id;
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, 102)));
}

// A filter on a worker thread changes the texts; the page refills on its own thread.
TEST(ResultPage, TextsSetOnAWorkerReachTheShownPage) {
  FilterHolder f;
  ShownPage shown(f);
  HWND window = shown.Activate();
  ASSERT_NE(window, nullptr);
  std::thread worker([&] { f->ResultPage()->SetLanguage(0, u"fr", 0x40C); });
  worker.join();
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(ItemText(window, 103), "fr");
  EXPECT_EQ(ItemText(window, 104), "1036");
}

TEST(ResultPage, FieldsFollowTheWidthAndTheButtonTheRightEdge) {
  FilterHolder f;
  ShownPage shown(f);
  HWND window = shown.Activate();
  ASSERT_NE(window, nullptr);
  const int ids[] = {101, 102, 103, 104, 105, 106};
  RECT before[6];
  for (int i = 0; i < 6; ++i) before[i] = ItemRect(window, ids[i]);
  RECT wider{0, 0, 400, 300};
  ASSERT_EQ(shown.page->Move(&wider), S_OK);
  for (int i = 0; i < 6; ++i) {
    RECT after = ItemRect(window, ids[i]);
    bool stretches = ids[i] % 2 == 1;  // the fields 101, 103 and 105
    EXPECT_EQ(after.left - before[i].left, stretches ? 0 : 100) << ids[i];
    EXPECT_EQ(after.right - before[i].right, 100) << ids[i];
    EXPECT_EQ(after.top, before[i].top) << ids[i];
    EXPECT_EQ(after.bottom - after.top, before[i].bottom - before[i].top) << ids[i];
  }
}

TEST(ResultPage, ScriptMembersAnswerFailure) {
  FilterHolder f;
  IDispatchEx *script = static_cast<IDispatchEx *>(f->ResultPage());
  for (const char16_t *name : {u"OpenFile", u"SetSelection", u"CleanFile"}) {
    BSTR text = SysAllocString(name);
    DISPID id = 0;
    ASSERT_EQ(script->GetDispID(text, 0, &id), S_OK) << Narrow(name);
    SysFreeString(text);
    DISPPARAMS none{};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(script->InvokeEx(id, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), E_FAIL) << Narrow(name);
  }
}

// The shown file goes to the program the desktop associates with it; a file that is a
// program itself is refused rather than started.
TEST(ResultPage, OpenRefusesAFileThatIsAProgram) {
  FilterHolder f;
  EXPECT_EQ(f->ResultPage()->OpenInDefaultProgram(), S_FALSE);
  std::filesystem::path marker = qvtest::HomeFolder("xliff") / "started";
  std::filesystem::remove(marker);
  std::filesystem::path program = WriteFile("program.xlf", "#!/bin/sh\ntouch '" + marker.string() + "'\n");
  ASSERT_EQ(chmod(program.c_str(), 0700), 0);
  f->ResultPage()->SetFileText(PathText(program).c_str());
  EXPECT_EQ(f->ResultPage()->OpenInDefaultProgram(), E_ACCESSDENIED);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
