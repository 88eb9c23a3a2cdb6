// The language settings dialog over a copy of the shipped languages: members set as a
// script sets them, the language combo, switching, OK telling the host, Cancel, the two
// notices of the language database, and the previous and next button texts.
#include <filesystem>
#include <fstream>
#include <functional>
#include <win32/controls.h>
#include <win32/qvtest.h>
#include <win32/wstring.h>
#include "automation/dispargs.h"
#include "classbuild.h"
#include "dlglangsettings.h"
#include "page_general.h"
#include "pagetest.h"
#include "settings/settingsfakes.h"

using namespace pagetest;

namespace {
namespace fs = std::filesystem;

// A timer without a window passes no user data to its callback, so the current step is held here.
// It returns true to be called again and false when it is done.
std::function<bool()> g_step;
void CALLBACK StepTimer(HWND, UINT, UINT_PTR id, DWORD) {
  if (g_step && !g_step()) {
    // Finished steps remove their own timer, so a dialog that takes a while to close does not get
    // the same command twice.
    KillTimer(nullptr, id);
    g_step = nullptr;
  }
}

// Opens the dialog on the folder and database of PageFixture, with a fake host that counts how
// often changes were applied. Tests reach the dialog as a script would, through Call, and drive
// its modal loop through Run.
class LanguageDialog : public PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    ApplyLanguageModuleBuild();
    host = new settingstest::Host;
    // Points the dialog's settings path at the test's folder, so that storing a language writes
    // there.
    host->profile->paths[u"LanguageSettings"] = qv::FromUtf8(folder);
    dialog = new iDlgLangSettings(static_cast<IHostDepends *>(host));
    dialog->SetLanguageDB(static_cast<IResolveLanguage *>(db.p));
  }
  void TearDown() override {
    // The dialog goes first because it was built on the host, whose reference held here is given
    // up after it.
    if (dialog) dialog->Release();
    dialog = nullptr;
    host->Release();
    ApplyCoreBuild();
    PageFixture::TearDown();
  }
  // A member called as a script calls it.
  HRESULT Call(const WCHAR *name, WORD flags, std::vector<VARIANT> arguments, VARIANT *result = nullptr) {
    DISPID id = 0;
    // The name is needed only for the lookup, so it is freed before the result is tested and no
    // path leaks it.
    BSTR text = SysAllocString(name);
    HRESULT hr = dialog->GetDispID(text, 0, &id);
    SysFreeString(text);
    if (FAILED(hr)) return hr;
    // DISPPARAMS holds the arguments last one first, while callers of this helper list them in
    // script order.
    std::reverse(arguments.begin(), arguments.end());
    // Automation requires the new value of a property put to be a named argument with this
    // identifier. Methods and property gets pass no named argument.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{arguments.data(), (flags & DISPATCH_PROPERTYPUT) ? &named : nullptr,
                      static_cast<UINT>(arguments.size()), (flags & DISPATCH_PROPERTYPUT) ? 1u : 0u};
    VARIANT ignored;
    VariantInit(&ignored);
    hr = dialog->InvokeEx(id, 0, flags, &params, result ? result : &ignored, nullptr, nullptr);
    // Clears only the result nobody asked for. When a caller passes its own variant, it must clear
    // that itself.
    VariantClear(&ignored);
    return hr;
  }
  static VARIANT Int(int value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
  }
  int LanguageMember() {
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(S_OK, Call(u"Language", DISPATCH_PROPERTYGET, {}, &v));
    // -1 stands for an answer of another type, which no test expects as a language.
    return v.vt == VT_I4 ? v.lVal : -1;
  }
  // Runs DoModal(0) with one step per timer tick; its result.
  int Run(std::function<bool(HWND)> step) {
    // Ticks before the window is visible do not use up a step, so step 0 can rely on the combo
    // being filled. The callback runs inside the dialog's own modal loop.
    g_step = [this, step]() {
      HWND window = dialog->GetHwnd();
      return window && IsWindowVisible(window) ? step(window) : true;
    };
    // With no window the requested identifier is ignored and Windows makes up a new one, which has
    // to be kept for KillTimer.
    UINT_PTR timer = SetTimer(nullptr, 0, 30, StepTimer);
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(S_OK, Call(u"DoModal", DISPATCH_METHOD, {Int(0)}, &result));
    // Needed when the dialog closed without the step ever returning false. The step refers to
    // local variables of the test and must not be called once Run has returned.
    KillTimer(nullptr, timer);
    g_step = nullptr;
    return result.vt == VT_I4 ? result.lVal : -1;
  }
  LCID ComboLcid() {
    HWND combo = dialog->Combo();
    LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // Each item carries its LCID as item data. CB_GETCURSEL gives a negative index when nothing is
    // chosen, which becomes 0 here.
    return index < 0 ? 0 : static_cast<LCID>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
  }
  void Choose(LCID lcid) {
    HWND combo = dialog->Combo();
    int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
      if (static_cast<LCID>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == lcid)
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    // CB_SETCURSEL tells the parent nothing, so the notification a user's choice would cause is
    // sent by hand. It goes out even if the LCID was not in the list, and then reports the old
    // selection.
    SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(iDlgLangSettings::kCombo, CBN_SELENDOK),
                 reinterpret_cast<LPARAM>(combo));
  }
  // Posted rather than sent, so that the timer callback returns before the dialog starts to close.
  void Press(HWND window, UINT id) { PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

  settingstest::Host *host = nullptr;
  iDlgLangSettings *dialog = nullptr;
};

TEST_F(LanguageDialog, OkAfterSwitchingStoresTellsTheHostAndReportsTheLastLanguage) {
  // The language is set through the script member before the dialog runs, and the combo must open
  // on it.
  ASSERT_EQ(S_OK, Call(u"Language", DISPATCH_PROPERTYPUT, {Int(1036)}));
  int step = 0;
  int items = 0;
  LCID first = 0, after = 0;
  EXPECT_EQ(IDOK, Run([&](HWND window) {
              switch (step++) {
                case 0:
                  items = static_cast<int>(SendMessageW(dialog->Combo(), CB_GETCOUNT, 0, 0));
                  first = ComboLcid();
                  Choose(1031);
                  return true;
                case 1:
                  // Read one tick after the choice. It must be the new language, as the value set
                  // next has to end up in 1031's file and not in 1036's.
                  after = dialog->Language() ? dialog->Language()->Lcid() : 0;
                  // A value no page shows, so that storing the pages keeps it.
                  dialog->Language()->SetValueText(LOCALE_SENGLANGUAGE, u"Deutsch%", 8);
                  return true;
                default:
                  Press(window, IDOK);
                  return false;
              }
            }));
  EXPECT_EQ(12, items);
  EXPECT_EQ(1036u, first);
  EXPECT_EQ(1031u, after);
  EXPECT_GE(host->applied, 1);
  EXPECT_EQ(1031, LanguageMember());
  EXPECT_EQ(nullptr, dialog->Language()) << "released with the window";
  // The percent sign comes from the value set during the run, so finding it shows that OK stored
  // the language then open.
  EXPECT_NE(std::string::npos, langtest::ReadFile(folder + "/1031.langdef").find("%"));
  EXPECT_TRUE(fs::exists(folder + "/1036.langdef")) << "French was stored when it was left";
}

TEST_F(LanguageDialog, CancelWithoutChangesAsksNothingAndTheFirstLanguageIsChosen) {
  int step = 0;
  LCID shown = 0;
  EXPECT_EQ(IDCANCEL, Run([&](HWND window) {
              // The first tick only reads and nothing is marked as changed, so Cancel has nothing
              // to ask about and the host is not told.
              if (step++ == 0) {
                shown = ComboLcid();
                return true;
              }
              Press(window, IDCANCEL);
              return false;
            }));
  EXPECT_EQ(1033u, shown) << "without an LCID the first language";
  EXPECT_EQ(0, host->applied);
}

TEST_F(LanguageDialog, APageChangeNamesTheLanguageInTheCaption) {
  int step = 0;
  std::u16string first, switched;
  EXPECT_EQ(IDCANCEL, Run([&](HWND window) {
              WCHAR text[256] = {};
              if (step++ == 0) {
                GetWindowTextW(window, text, 256);
                first = text;
                Choose(2057);
                // Sent by hand as the notice of a page change. It returns only after it has been
                // handled, so the caption can be read in the same step.
                SendMessageW(window, WM_QV_PAGESTATUS, 0, 0);
                GetWindowTextW(window, text, 256);
                switched = text;
                return true;
              }
              Press(window, IDCANCEL);
              return false;
            }));
  EXPECT_EQ(u"Language settings - English (United States)", first);
  EXPECT_EQ(u"Language settings - English (United Kingdom)", switched);
  EXPECT_EQ(u"English (United Kingdom)", std::u16string(dialog->HeaderVariable(u"Language")));
}

TEST_F(LanguageDialog, TheHostsTranslatorIsTakenWhenTheDialogOpens) {
  ITranslateStringW *before = nullptr, *open = nullptr;
  // The host was already given to the constructor, yet there is no translator until the dialog
  // opens.
  EXPECT_EQ(E_NOINTERFACE, dialog->GetTranslator(&before));
  EXPECT_EQ(IDCANCEL, Run([&](HWND window) {
              if (!open) dialog->GetTranslator(&open);
              Press(window, IDCANCEL);
              return false;
            }));
  // The host has several interfaces at different addresses, so it is cast to the translator's
  // before the pointers are compared. The reference received is released afterwards.
  EXPECT_EQ(static_cast<ITranslateStringW *>(host), open);
  if (open) open->Release();
}

TEST_F(LanguageDialog, ALanguageListFileNamedBeforeTheDialogRunsIsLoaded) {
  // The shipped list cut to its header and first two languages (UTF-16 lines).
  std::ifstream in(folder + "/languages.csv", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t end = 0;
  // In little-endian UTF-16 a line feed is the bytes 0A 00. Each turn continues behind the last
  // one found, and adding 2 steps over both bytes, so after three turns end lies behind the header
  // and two languages.
  for (int line = 0; line < 3; ++line) end = bytes.find(std::string("\n\0", 2), end) + 2;
  ASSERT_LT(end, bytes.size());
  std::ofstream(folder + "/two.csv", std::ios::binary) << bytes.substr(0, end);
  // Also a dialog without a host (which builds no page tree) has its language object.
  for (bool hosted : {true, false}) {
    SCOPED_TRACE(hosted ? "with a host" : "without a host");
    if (!hosted) {
      // The second pass needs a new dialog and also a new database, since the first pass has
      // already cut the shared list down to two rows. TearDown releases whichever dialog is
      // current.
      dialog->Release();
      dialog = new iDlgLangSettings(nullptr);
      Ptr<iLangDB> fresh(new iLangDB(nullptr));
      ASSERT_EQ(S_OK, fresh->List().LoadFile(qv::FromUtf8(folder + "/languages.csv").c_str()));
      dialog->SetLanguageDB(static_cast<IResolveLanguage *>(fresh.p));
    }
    // Makes sure the full list is there first; otherwise the two rows found after the call would
    // prove nothing.
    ASSERT_GT(dialog->Database()->List().Rows(), 2u);
    ASSERT_NE(nullptr, dialog->Language()) << "the language object is made with the dialog";
    VARIANT path;
    VariantInit(&path);
    path.vt = VT_BSTR;
    path.bstrVal = SysAllocString(qv::FromUtf8(folder + "/two.csv").c_str());
    // The member takes either a path, as here, or a database object. The path loads the file into
    // the database the dialog already has.
    EXPECT_EQ(S_OK, Call(u"LanguageDB", DISPATCH_PROPERTYPUT, {path}));
    VariantClear(&path);
    EXPECT_EQ(2u, dialog->Database()->List().Rows());
  }
}

TEST_F(LanguageDialog, CancelAfterAChangeAsksAndOnlyYesSaves) {
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDNO ? "No" : "Yes");
    host->applied = 0;
    qvtest::ui::ClearMessageBoxAnswers();
    // Queued before the dialog runs, because the question comes up inside the modal loop where the
    // test could not answer it. Old answers are cleared first, so each pass uses its own.
    qvtest::ui::QueueMessageBoxAnswer(answer);
    int step = 0;
    EXPECT_EQ(IDCANCEL, Run([&](HWND window) {
                if (step++ == 0) {
                  // Marks a page as changed without editing any value, which is enough to make
                  // Cancel ask.
                  dialog->Language()->SelectionPage()->SetDirty(true);
                  return true;
                }
                Press(window, IDCANCEL);
                return false;
              }));
    // The dialog reports IDCANCEL for both answers, so only the host's count tells whether the
    // change was saved.
    EXPECT_EQ(answer == IDYES ? 1 : 0, host->applied);
  }
  qvtest::ui::ClearMessageBoxAnswers();
}

TEST_F(LanguageDialog, NoticesOfTheDatabaseRefillTheCombo) {
  int step = 0;
  // The start values differ from the expected results, so a step that never ran cannot pass.
  HRESULT listed = E_FAIL, added = S_OK, other = S_OK;
  int items = 0;
  LCID chosen = 0;
  Run([&](HWND window) {
    if (step++ == 0) {
      int row = db->List().AddLanguage(1061);
      db->List().SetCell(static_cast<UINT>(row), u"Language", u"Estonian");
      LCID lcid = 1061;
      // The notice carries the new LCID and its size of 4 bytes. The list already has the row by
      // now, so the refilled combo grows from 12 to 13 items and selects the language named in the
      // notice.
      added = dialog->OnDataChange(nullptr, &QVDC_LANGUAGEADDED, &lcid, 4);
      items = static_cast<int>(SendMessageW(dialog->Combo(), CB_GETCOUNT, 0, 0));
      chosen = ComboLcid();
      listed = dialog->OnDataChange(nullptr, &QVDC_LANGLISTCHANGED, nullptr, 0);
      // An identifier that is no database notice, to show that it is turned down.
      other = dialog->OnDataChange(nullptr, &IID_IUnknown, nullptr, 0);
      return true;
    }
    Press(window, IDCANCEL);
    return false;
  });
  EXPECT_EQ(E_INVALIDARG, added);
  EXPECT_EQ(13, items);
  EXPECT_EQ(1061u, chosen);
  EXPECT_EQ(S_OK, listed);
  EXPECT_EQ(E_INVALIDARG, other);
}

TEST_F(LanguageDialog, PreviousAndNextTextsAreCutAndNextWraps) {
  db->List().SetCell(0, u"Language", u"A very long language name");
  db->List().SetCell(2, u"Language", u"Another long language name");
  int step = 0;
  std::u16string previous, next;
  bool previousOn = true, nextOn = true, lastNextOn = true;
  int wrapped = -1;
  Run([&](HWND window) {
    switch (step++) {
      case 0:
        dialog->Language()->SelectLanguageIndex(0);
        // The first language has none before it, so the text is the bare arrow and the button is
        // off.
        previous = dialog->PreviousText(&previousOn);
        dialog->Language()->SelectLanguageIndex(1);
        // The name of row 2 is cut to 16 characters: "Another long language name" becomes "Another
        // long lan", with the arrow and a blank in front.
        next = dialog->NextText(&nextOn);
        dialog->Language()->SelectLanguageIndex(11);
        dialog->NextText(&lastNextOn);
        // On the last of the 12 languages, index 11, the next button is reported as off. The
        // command is therefore sent directly, and it goes round to index 0.
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(iDlgLangSettings::kNext, BN_CLICKED), 0);
        wrapped = dialog->Language()->GetSelectedLanguage();
        dialog->Language()->SelectLanguageIndex(1);
        return true;
      default:
        Press(window, IDCANCEL);
        return false;
    }
  });
  EXPECT_EQ(u"<<", previous);
  EXPECT_FALSE(previousOn);
  EXPECT_EQ(u">> Another long lan", next);
  EXPECT_TRUE(nextOn);
  EXPECT_FALSE(lastNextOn);
  EXPECT_EQ(0, wrapped);
}

TEST_F(LanguageDialog, MembersNoUiLanguageDbLoadSaveAndEdges) {
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(S_OK, Call(u"NoUI", DISPATCH_PROPERTYGET, {}, &v));
  EXPECT_EQ(0, v.lVal);
  EXPECT_EQ(S_OK, Call(u"NoUI", DISPATCH_PROPERTYPUT, {Int(1)}));
  EXPECT_EQ(1u, dialog->NoUI());
  EXPECT_EQ(S_OK, Call(u"LanguageDB", DISPATCH_PROPERTYGET, {}, &v));
  EXPECT_EQ(VT_DISPATCH, v.vt);
  // The property hands out a reference to the database, which clearing the variant gives back.
  VariantClear(&v);
  // A database object replaces the dialog's.
  Ptr<iLangDB> other(new iLangDB(nullptr));
  VARIANT object;
  VariantInit(&object);
  object.vt = VT_DISPATCH;
  object.pdispVal = other->AsDispatch();
  EXPECT_EQ(S_OK, Call(u"LanguageDB", DISPATCH_PROPERTYPUT, {object}));
  EXPECT_EQ(other.p, dialog->Database());
  // Load and Save are not done: they say so.
  VARIANT path;
  VariantInit(&path);
  path.vt = VT_BSTR;
  path.bstrVal = SysAllocString(u"x.xml");
  EXPECT_EQ(E_NOTIMPL, Call(u"Load", DISPATCH_METHOD, {path}));
  EXPECT_EQ(E_NOTIMPL, Call(u"Save", DISPATCH_METHOD, {path}));
  // The missing argument is noticed first, so this result differs from that of a call with a path.
  EXPECT_EQ(E_FAIL, Call(u"Save", DISPATCH_METHOD, {}));
  VariantClear(&path);
  EXPECT_EQ(S_OK, Call(u"Top", DISPATCH_PROPERTYGET, {}, &v));
  // -1 means that no edge has been set. A value put through the member shows up as preset edge 1,
  // the top.
  EXPECT_EQ(-1, v.lVal);
  EXPECT_EQ(S_OK, Call(u"Top", DISPATCH_PROPERTYPUT, {Int(40)}));
  EXPECT_EQ(40, dialog->PresetEdge(1));
}

}  // namespace
