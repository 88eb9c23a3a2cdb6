// A term book entry's own page in a window: the section layout embedded in a parent, the
// step-by-step layout in its own frame driven by timers (Next, Prev, OK and Cancel), the
// choice of another module and the backup it comes back from.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include <win32/controls.h>
#include <win32/proppage.h>
#include <win32/user.h>
#include <interfaces/projectfiles.h>
#include <interfaces/projectsettings.h>
#include "datasources.h"
#include "entrypagerules.h"
#include "termfakes.h"
#include "termhost.h"
#include "texts.h"
#include <win32/qvtest.h>
#include "user/golden.h"
#include "windows/blindgroup.h"

namespace {

using termtest::CMemModule;
using termtest::CRows;

// The two ids differ only in their last byte, 0x01 against 0x02, so a comparison that skipped the
// tail of the GUID would take one module for the other.
QV_DEFINE_GUID(CLSID_ModuleA, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x01);
QV_DEFINE_GUID(CLSID_ModuleB, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x02);

// The static local runs its lambda on the first call only. Every fixture can therefore call this,
// and the texts are bound once for the whole process.
void BindTexts() {
  static bool bound = [] {
    TermTexts().Bind(LoadLibraryW(u"QVTermCheck.dll"));
    return true;
  }();
  (void)bound;
}

std::u16string Text(HWND window) {
  // Room for 255 characters and the terminator; a null handle leaves the buffer empty, so the
  // result is an empty string.
  WCHAR text[256] = {};
  if (window) GetWindowTextW(window, text, 256);
  return text;
}

std::u16string ComboText(HWND combo) {
  const LRESULT at = combo ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : -1;
  if (at < 0) return u"<none>";
  WCHAR text[256] = {};
  SendMessageW(combo, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text));
  return text;
}

// Looks at the control's own style bit. IsWindowVisible would also ask every ancestor, and most
// parents in these tests are never shown, so each control would count as hidden there.
bool Shown(HWND w) { return w && (GetWindowLongPtrW(w, GWL_STYLE) & WS_VISIBLE); }

// Two in-memory modules: A with three fields, B with two.
struct Modules {
  // The order of the two Add calls fixes the indexes the tests select by: module A is item 0 and
  // module B item 1. The first row of each CRows holds the field names and the rows after it are
  // records, so A has fields 0 to 2 and B has 0 and 1.
  Modules() {
    BindTexts();
    a = new CMemModule(CRows{{u"English", u"German", u"Note"}, {u"house", u"Haus", u"x"}});
    b = new CMemModule(CRows{{u"Left", u"Right"}, {u"one", u"eins"}});
    list.Add(a, CLSID_ModuleA);
    list.Add(b, CLSID_ModuleB);
  }
  // The list lets go of the modules first, then the fixture gives up the reference that each new
  // handed to it.
  ~Modules() {
    list.Clear();
    a->Release();
    b->Release();
  }
  // One reference each is owned here, separate from those of the list.
  CMemModule *a, *b;
  CExchangeList list;
};

// An entry of module A with its connection and fields.
iDataSource *EntryOfA() {
  // The new entry's reference belongs to the caller, so each test ends with its own Release.
  auto *entry = new iDataSource;
  entry->clsid = CLSID_ModuleA;
  entry->SetConnection(u"a.csv");
  entry->SetField(iDataSource::F_SRC, u"English");
  entry->SetField(iDataSource::F_DST, u"German");
  // The columns must agree with the names above: in module A's first row English is field 0,
  // German is field 1 and Note is field 2.
  entry->sourceColumn = 0;
  entry->targetColumn = 1;
  entry->sLCID = 0x409;
  entry->tLCID = 0x407;
  return entry;
}

// Sends what a control tells its parent on a change.
void Notify(HWND control, WORD code) {
  if (!control) return;
  // CB_SETCURSEL and LB_SETCURSEL change a selection without telling the parent, so the tests have
  // to send the notification themselves. SendMessageW returns only after the parent has handled
  // it, which lets a test check the result on the next line.
  SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
               reinterpret_cast<LPARAM>(control));
}

// The search starts at -1, meaning from the first item, and matches whole strings only. A text
// that is not listed gives CB_ERR, and CB_SETCURSEL with -1 clears the selection, so a later check
// of the field fails instead of seeing a neighbouring item.
void SelectCombo(HWND combo, const std::u16string &text) {
  const LRESULT at = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageW(combo, CB_SETCURSEL, WPARAM(at), 0);
  Notify(combo, CBN_SELENDOK);
}

TEST(TermEntryPageWindow, SectionLayoutShowsTheEntryAndTakesAnotherModule) {
  Modules m;
  iDataSource *entry = EntryOfA();
  // The last argument is the user mode. Modes from 4 up to 99 count as advanced, so mode 1 gives
  // the plain set of controls.
  entry->SetPageContext(&m.list, 3, 1);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 700, 700, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 500, 600};
  // FALSE asks for a page that is not modal: Activate returns with the windows in place and the
  // test works on them directly. RunModal below passes TRUE and gets control back only when the
  // page is closed.
  ASSERT_EQ(entry->Activate(parent, &area, FALSE), S_OK);
  entry->Show(SW_SHOW);
  EXPECT_FALSE(entry->StepByStep()) << "embedded: one section per step";
  ASSERT_NE(entry->EntryPage(), nullptr);
  HWND combo = entry->EntryItem(102);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(Text(entry->EntryItem(103)), u"a.csv");
  EXPECT_EQ(SendMessageW(entry->EntryItem(106), CB_GETCOUNT, 0, 0), 3)
      << "none, English and Note: the target's field is left out outside an advanced mode";
  EXPECT_EQ(ComboText(entry->EntryItem(106)), u"English");
  EXPECT_EQ(ComboText(entry->EntryItem(108)), u"German");
  EXPECT_FALSE(Shown(entry->EntryItem(116))) << "case fields hidden outside an advanced mode";
  EXPECT_NE(entry->EntryItem(602), nullptr) << "languages offered in user mode 1";
  EXPECT_EQ(entry->Validate(), S_OK);

  // Another module: its connection is emptied, its fields are offered.
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  // The entry still belongs to module A until this notification arrives; the page then moves it to
  // item 1, module B.
  Notify(combo, CBN_SELENDOK);
  EXPECT_TRUE(IsEqualGuid(entry->clsid, CLSID_ModuleB));
  EXPECT_EQ(std::u16string(entry->Connection()), u"");
  EXPECT_EQ(Text(entry->EntryItem(103)), u"");
  EXPECT_EQ(entry->IsPageDirty(), S_OK);

  // Back to the module of the backup: the whole field map comes back.
  entry->SetField(iDataSource::F_SRC, u"Left");
  // The source field was overwritten with Left just before, so the English expected below can only
  // come from the backup and not from a value that survived the change of module.
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  Notify(combo, CBN_SELENDOK);
  EXPECT_TRUE(IsEqualGuid(entry->clsid, CLSID_ModuleA));
  EXPECT_EQ(std::u16string(entry->Connection()), u"a.csv");
  EXPECT_EQ(std::u16string(entry->Field(iDataSource::F_SRC)), u"English");
  EXPECT_EQ(Text(entry->EntryItem(103)), u"a.csv");

  // A typed connection and a field chosen are read back.
  SetWindowTextW(entry->EntryItem(103), u"other.csv");
  Notify(entry->EntryItem(103), EN_CHANGE);
  SelectCombo(entry->EntryItem(108), u"Note");
  EXPECT_EQ(std::u16string(entry->Connection()), u"other.csv");
  EXPECT_EQ(std::u16string(entry->Field(iDataSource::F_DST)), u"Note");
  // The column follows the chosen name: Note is the third field of module A, so the index goes
  // from 1 to 2.
  EXPECT_EQ(entry->targetColumn, 2);
  // The page is taken down while its parent still exists, then the parent goes, then the last
  // reference to the entry. The other window tests keep the same order.
  entry->Deactivate();
  DestroyWindow(parent);
  entry->Release();
}

// The section layout as a user sees it: one section per step, the entry's module, source,
// fields and languages filled in.
TEST(TermEntryPageWindow, SectionLayoutCapture) {
  Modules m;
  iDataSource *entry = EntryOfA();
  entry->SetPageContext(&m.list, 3, 1);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 520, 640, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 500, 600};
  ASSERT_EQ(entry->Activate(parent, &area, FALSE), S_OK);
  entry->Show(SW_SHOW);
  // The parent was created hidden, and a hidden parent would keep the page from being drawn.
  // SW_SHOWNOACTIVATE shows it without taking the activation from another window.
  ShowWindow(parent, SW_SHOWNOACTIVATE);
  HWND page = nullptr;
  ASSERT_EQ(entry->GetWindow(&page), S_OK);
  // Stops before the comparison if the other layout came up, so a wrong layout is reported as such
  // and not as a difference between pictures.
  ASSERT_FALSE(entry->StepByStep());
  usertest::ExpectMatchesGolden(page, "termcheck_entry_sections");
  entry->Deactivate();
  DestroyWindow(parent);
  entry->Release();
}

// Moving the focus by the keyboard in the section layout brings the focused control into
// view at once, without waiting for the container's own timer.
TEST(TermEntryPageWindow, FocusMovedScrollsItsSectionIntoView) {
  Modules m;
  iDataSource *entry = EntryOfA();
  entry->SetPageContext(&m.list, 3, 1);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 520, 240, nullptr, nullptr, nullptr, nullptr);
  // With a height of only 200 the sections cannot all fit, which the check for WS_VSCROLL below
  // makes sure of. Without a scroll bar there would be nothing to test.
  RECT area{0, 0, 500, 200};
  ASSERT_EQ(entry->Activate(parent, &area, FALSE), S_OK);
  entry->Show(SW_SHOW);
  ShowWindow(parent, SW_SHOWNOACTIVATE);
  HWND combo = entry->EntryItem(102);
  ASSERT_NE(combo, nullptr);
  // The combo box sits in its section's dialog and that dialog sits in the scrolling container,
  // hence two steps up.
  HWND container = GetParent(GetParent(combo));
  ASSERT_NE(container, nullptr);
  ASSERT_TRUE(GetWindowLongPtrW(container, GWL_STYLE) & WS_VSCROLL) << "the sections do not fit";
  // The control's rectangle is mapped from the screen into the container's client area; passing a
  // RECT as two points converts both corners. Any overlap counts, so a control that is only partly
  // visible is in view as well.
  auto inView = [&](HWND control) {
    RECT r{}, client{}, common{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, container, reinterpret_cast<POINT *>(&r), 2);
    GetClientRect(container, &client);
    return IntersectRect(&common, &r, &client) != FALSE;
  };
  // Scrolled to the end: the first section's module combo box is out of view.
  for (int i = 0; i < 20; ++i) SendMessageW(container, WM_VSCROLL, SB_PAGEDOWN, 0);
  SendMessageW(container, WM_VSCROLL, SB_ENDSCROLL, 0);
  // The starting condition for the test: if the combo box were visible already, the check after
  // SetFocusControl would pass without any scrolling.
  ASSERT_FALSE(inView(combo));
  entry->SetFocusControl(combo);
  EXPECT_EQ(GetFocus(), combo);
  // No message is fetched between SetFocusControl and this line, so a timer has had no chance to
  // run and the scrolling must have happened inside the call.
  EXPECT_TRUE(inView(combo));
  entry->Deactivate();
  DestroyWindow(parent);
  entry->Release();
}

// As the module pages' site the entry has no page container to give them.
TEST(TermEntryPageWindow, SiteGivesNoPageContainer) {
  iDataSource *entry = EntryOfA();
  IPropertyPageSite *site = nullptr;
  ASSERT_EQ(entry->QueryInterface(IID_IPropertyPageSite, reinterpret_cast<void **>(&site)), S_OK);
  // Starts as a pointer that is not null, so the null expected afterwards proves that the failing
  // call cleared its output.
  IUnknown *container = reinterpret_cast<IUnknown *>(entry);
  EXPECT_EQ(site->GetPageContainer(&container), E_NOINTERFACE);
  EXPECT_EQ(container, nullptr);
  EXPECT_EQ(site->GetPageContainer(nullptr), E_POINTER);
  // QueryInterface gave a reference of its own, which is returned separately from the one the
  // entry was created with.
  site->Release();
  entry->Release();
}

TEST(TermEntryPageWindow, SeparatorEditTakesOneCharacter) {
  Modules m;
  iDataSource *entry = EntryOfA();
  // Mode 4 is the lowest advanced user mode.
  entry->SetPageContext(&m.list, 3, 4);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 700, 700, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 500, 600};
  ASSERT_EQ(entry->Activate(parent, &area, FALSE), S_OK);
  entry->Show(SW_SHOW);
  HWND separator = entry->EntryItem(119);
  ASSERT_NE(separator, nullptr);
  // EntryOfA sets no separator, so this is the value an entry starts with.
  EXPECT_EQ(Text(separator), u";");
  // Selecting the whole text makes the first typed character replace the semicolon instead of
  // being added to it. After '|' the edit holds its one character, so '#' no longer fits.
  SendMessageW(separator, EM_SETSEL, 0, -1);
  SendMessageW(separator, WM_CHAR, u'|', 0);
  SendMessageW(separator, WM_CHAR, u'#', 0);
  EXPECT_EQ(Text(separator), u"|") << "a second character is refused";
  entry->Deactivate();
  // Read once the page is closed, so the character must have reached the entry itself and not only
  // the edit control.
  EXPECT_EQ(entry->SeparatorChar(), u'|');
  DestroyWindow(parent);
  entry->Release();
}

// The modal run: each timer tick runs the next step of the script over the page window.
struct ModalScript {
  // Each function handles one tick and gets the page window and its frame. The last one has to
  // press OK or Cancel, because nothing else in the script ends the modal run.
  std::vector<std::function<void(HWND page, HWND frame)>> steps;
  size_t next = 0;
  iDataSource *entry = nullptr;
};
// A timer procedure has no parameter for data of the caller, so the running script is reached
// through this pointer. It is set only for the length of RunModal.
ModalScript *g_script = nullptr;

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  // Ticks that arrive before the page has a window are dropped without using up a step, so the
  // first function of the script always finds a page to work on.
  if (!g_script || !g_script->entry) return;
  HWND page = nullptr;
  g_script->entry->GetWindow(&page);
  if (!page || !IsWindow(page)) return;
  HWND frame = GetParent(page);
  // The index is raised before the function runs. If a step lets messages through and another tick
  // comes in, that tick takes the following step and does not repeat this one.
  if (g_script->next < g_script->steps.size()) g_script->steps[g_script->next++](page, frame);
}

// Activate with TRUE keeps its own message loop going until the page is closed, and that loop
// delivers the timer ticks that drive the script. The timer must therefore be started before the
// call. The result is S_OK after OK and S_FALSE after Cancel.
HRESULT RunModal(iDataSource *entry, ModalScript &script) {
  script.entry = entry;
  g_script = &script;
  HWND owner = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 700, 700, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 500, 500};
  // Without a window SetTimer ignores the id passed in and returns a new one, which KillTimer
  // needs below.
  UINT_PTR timer = SetTimer(nullptr, 0, 20, Tick);
  const HRESULT hr = entry->Activate(owner, &area, TRUE);
  KillTimer(nullptr, timer);
  g_script = nullptr;
  DestroyWindow(owner);
  return hr;
}

// The command goes straight to the frame, as from a click, without asking whether the button is
// enabled. The scripts check the enabled state on their own where it matters. Ids 1 and 2 are OK
// and Cancel, 97 is Prev and 98 is Next.
void Press(HWND frame, UINT id) {
  HWND button = GetDlgItem(frame, static_cast<int>(id));
  SendMessageW(frame, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

TEST(TermEntryPageWindow, StepByStepRunChoosesModuleSourceFieldsAndLanguages) {
  Modules m;
  auto *entry = new iDataSource;
  entry->SetPageContext(&m.list, 3, 4);
  std::vector<UINT> seen;
  // okWithoutSource and prevOnFirst start at the opposite of what is expected, so the test fails
  // if the step that sets them never runs.
  bool nextWithoutModule = true, okWithoutSource = true, prevOnFirst = true;
  ModalScript script;
  script.steps = {
      [&](HWND, HWND frame) {
        seen.push_back(entry->CurrentStep());
        prevOnFirst = IsWindowEnabled(GetDlgItem(frame, 97)) != FALSE;
        okWithoutSource = IsWindowEnabled(GetDlgItem(frame, 1)) != FALSE;
        HWND list = entry->EntryItem(113);
        SendMessageW(list, LB_SETCURSEL, 0, 0);
        Notify(list, LBN_SELCHANGE);
      },
      [&](HWND, HWND frame) {
        // Read one tick after item 0 was chosen in the list, before Next is pressed for the first
        // time.
        nextWithoutModule = IsWindowEnabled(GetDlgItem(frame, 98)) != FALSE;
        Press(frame, 98);
        seen.push_back(entry->CurrentStep());
        SetWindowTextW(entry->EntryItem(103), u"terms.csv");
        Notify(entry->EntryItem(103), EN_CHANGE);
      },
      [&](HWND, HWND frame) {
        // Next leaves the source step only with a valid source, so the connection typed in the
        // tick before is needed to reach the fields.
        Press(frame, 98);
        seen.push_back(entry->CurrentStep());
        SelectCombo(entry->EntryItem(106), u"English");
        SelectCombo(entry->EntryItem(108), u"Note");
      },
      [&](HWND, HWND frame) {
        Press(frame, 98);
        seen.push_back(entry->CurrentStep());
        // A round trip: Prev goes from the languages back to the fields, and the Next after it
        // returns to the languages. That second arrival is not recorded, so 2006 appears only once
        // in the list of steps.
        Press(frame, 97);
        seen.push_back(entry->CurrentStep());
        Press(frame, 98);
        HWND source = entry->EntryItem(602);
        HWND target = entry->EntryItem(604);
        // Each language item carries its LCID as item data, so the wanted item is found by number
        // and does not depend on how the language is named.
        for (auto [combo, lcid] : {std::pair{source, LONG(0x409)}, std::pair{target, LONG(0x407)}}) {
          const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
          for (LRESULT i = 0; i < n; ++i)
            if (SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0) == lcid) SendMessageW(combo, CB_SETCURSEL, WPARAM(i), 0);
          Notify(combo, CBN_SELENDOK);
        }
      },
      [&](HWND, HWND frame) {
        // Not a step number: 1 or 0 is added for OK being enabled or disabled, and this is the
        // last element of the sequence compared below.
        seen.push_back(IsWindowEnabled(GetDlgItem(frame, 1)) ? 1u : 0u);
        Press(frame, 1);
      },
  };
  EXPECT_EQ(RunModal(entry, script), S_OK);
  // Shows that the run was ended by the last function of the script and not by an earlier one
  // closing the page.
  EXPECT_EQ(script.next, script.steps.size());
  EXPECT_TRUE(nextWithoutModule) << "the module list exists";
  EXPECT_FALSE(okWithoutSource);
  EXPECT_FALSE(prevOnFirst);
  // Module list, source, fields, languages, fields again after Prev, then the 1 for the enabled OK
  // button. Step 2005 does not appear because module A has no pages of its own.
  EXPECT_EQ(seen, (std::vector<UINT>{2004, 2002, 2003, 2006, 2003, 1}));
  EXPECT_TRUE(IsEqualGuid(entry->clsid, CLSID_ModuleA));
  EXPECT_EQ(std::u16string(entry->Connection()), u"terms.csv");
  EXPECT_EQ(std::u16string(entry->Field(iDataSource::F_SRC)), u"English");
  EXPECT_EQ(std::u16string(entry->Field(iDataSource::F_DST)), u"Note");
  EXPECT_EQ(entry->sLCID, 0x409);
  EXPECT_EQ(entry->tLCID, 0x407);
  EXPECT_EQ(entry->Validate(), S_OK);
  entry->Release();
}

TEST(TermEntryPageWindow, CancelGivesTheEntryBackAsItWas) {
  Modules m;
  iDataSource *entry = EntryOfA();
  entry->SetPageContext(&m.list, 3, 4);
  UINT first = 0;
  ModalScript script;
  // The first tick changes the connection and a field, the second selects module B in the list.
  // Cancel then has to undo changes of three kinds, not just the latest one.
  script.steps = {
      [&](HWND, HWND frame) {
        first = entry->CurrentStep();
        SetWindowTextW(entry->EntryItem(103), u"changed.csv");
        Notify(entry->EntryItem(103), EN_CHANGE);
        Press(frame, 98);
        SelectCombo(entry->EntryItem(106), u"Note");
      },
      [&](HWND, HWND frame) {
        HWND list = entry->EntryItem(113);
        SendMessageW(list, LB_SETCURSEL, 1, 0);
        Notify(list, LBN_SELCHANGE);
        Press(frame, 2);
      },
  };
  EXPECT_EQ(RunModal(entry, script), S_FALSE);
  EXPECT_EQ(script.next, script.steps.size());
  EXPECT_EQ(first, UINT(entrypage::STEP_OPEN)) << "a chosen module starts at its source";
  EXPECT_TRUE(IsEqualGuid(entry->clsid, CLSID_ModuleA));
  EXPECT_EQ(std::u16string(entry->Connection()), u"a.csv");
  EXPECT_EQ(std::u16string(entry->Field(iDataSource::F_SRC)), u"English");
  // Choosing Note would have set this to 2, the index of that field in module A.
  EXPECT_EQ(entry->sourceColumn, 0);
  entry->Release();
}

TEST(TermEntryPageWindow, ValidationNeedsModuleColumnsAndLanguages) {
  Modules m;
  iDataSource *entry = EntryOfA();
  EXPECT_EQ(entry->Validate(), S_OK);
  // Each check spoils one value and puts it back before the next, so every E_FAIL has a single
  // cause.
  entry->tLCID = 0;
  EXPECT_EQ(entry->Validate(), E_FAIL) << "no language service says they may stay unset";
  entry->tLCID = 0x407;
  entry->targetColumn = -1;
  EXPECT_EQ(entry->Validate(), E_FAIL);
  entry->targetColumn = 1;
  entry->clsid = GUID{};
  EXPECT_EQ(entry->Validate(), E_FAIL);
  entry->Release();
}

}  // namespace

namespace {

using termtest::CLSID_CsvSourceModule;
IExchangeData *Csv() { return termtest::CsvSource(); }

}  // namespace

// In the section layout a module with pages of its own shows them in the host of the
// open-source section; another module without pages brings the connection edit back.
TEST(TermEntryPageWindow, SectionLayoutHostsTheModulesOwnPage) {
  Modules m;
  ASSERT_NE(Csv(), nullptr);
  // Added after the two modules of the fixture, so this one becomes item 2 of the combo box.
  m.list.Add(Csv(), CLSID_CsvSourceModule);
  iDataSource *entry = EntryOfA();
  entry->SetPageContext(&m.list, 3, 1);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 700, 700, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 500, 600};
  ASSERT_EQ(entry->Activate(parent, &area, FALSE), S_OK);
  entry->Show(SW_SHOW);
  ASSERT_FALSE(entry->StepByStep());
  HWND combo = entry->EntryItem(102);
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
  ASSERT_NE(entry->EntryItem(103), nullptr) << "the connection edit without module pages";
  SendMessageW(combo, CB_SETCURSEL, 2, 0);
  Notify(combo, CBN_SELENDOK);
  EXPECT_TRUE(IsEqualGuid(entry->clsid, CLSID_CsvSourceModule));
  ASSERT_EQ(entry->ModulePageCount(), 1u);
  HWND shown = nullptr;
  IOleWindow *window = nullptr;
  // The page is known to the entry only as a property page; its window handle comes from
  // IOleWindow, whose reference is released as soon as the handle has been read.
  ASSERT_EQ(entry->ModulePage(0)->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&window)), S_OK);
  window->GetWindow(&shown);
  window->Release();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(IsWindowVisible(shown) || Shown(shown)) << "the module's page in the section";
  EXPECT_EQ(entry->EntryItem(103), nullptr) << "the host shows the page instead of the edit";
  // Item 0 is module A, the one the entry had when the page opened, so this selection also brings
  // back the connection of the backup.
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  Notify(combo, CBN_SELENDOK);
  EXPECT_EQ(entry->ModulePageCount(), 0u);
  EXPECT_NE(entry->EntryItem(103), nullptr) << "the edit is back";
  EXPECT_EQ(std::u16string(entry->Connection()), u"a.csv") << "the backup's module and connection";
  entry->Deactivate();
  DestroyWindow(parent);
  entry->Release();
}

namespace {

// A host whose project lists languages (kind 0 source, 1 target) and says whether a
// configuration is edited (languages may then stay unset).
class CProjectHost final : public bUnk, public IEnumLanguages, public IQVProjectSettings {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Both ids get the same IEnumLanguages pointer. With hasProject off they fall through to bUnk,
    // and the host behaves as one without a project.
    if ((IsEqualGuid(riid, IID_IQVProject) || IsEqualGuid(riid, IID_IEnumLanguages)) && hasProject)
      *ppv = static_cast<IEnumLanguages *>(this);
    else if (IsEqualGuid(riid, IID_IQVProjectSettings))
      *ppv = static_cast<IQVProjectSettings *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetLanguage(UINT kind, UINT index, LONG *lcid) override {
    const std::vector<LONG> &list = kind == 0 ? sources : targets;
    // An index past the end fails. As the interface gives no count, this is how a caller that
    // counts upwards from 0 finds the end of the list.
    if (index >= list.size()) return E_FAIL;
    *lcid = list[index];
    return S_OK;
  }
  // S_FALSE is a success code too, so a caller has to compare with S_OK; SUCCEEDED would take both
  // answers for yes.
  HRESULT IsConfiguration() override { return configuration ? S_OK : S_FALSE; }
  bool hasProject = true;
  bool configuration = false;
  std::vector<LONG> sources, targets;
};

// The entry's page shown once over the host.
void ShowOnce(iDataSource *entry, IUnknown *host, const std::function<void()> &look) {
  // The host has to be set before Activate, because the languages are filled in from it while the
  // page opens. It is taken away again at the end, so the tests can release it and still examine
  // the entry.
  entry->SetHost(host);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 700, 700, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 500, 600};
  // If the page does not open, look is not called and the caller's variable keeps its starting
  // value.
  if (entry->Activate(parent, &area, FALSE) == S_OK) {
    entry->Show(SW_SHOW);
    look();
    entry->Deactivate();
  }
  DestroyWindow(parent);
  entry->SetHost(nullptr);
}

}  // namespace

// Languages left at "All languages" become the project's first ones when the page opens
// with a project language list; the language boxes list the project's languages once each.
TEST(TermEntryPageWindow, ProjectLanguagesFillTheUnsetLanguages) {
  Modules m;
  auto *host = new CProjectHost;
  host->sources = {0x409};
  // 0x409 is also the source language, which lets the count below show that a language in both
  // lists is listed once: one item for all languages plus three different ones.
  host->targets = {0x407, 0x40C, 0x409};
  iDataSource *entry = EntryOfA();
  entry->sLCID = 0;
  entry->tLCID = 0;
  entry->SetPageContext(&m.list, 3, 4);
  LRESULT listed = 0;
  // The host derives from more than one COM interface, so the cast picks the one whose IUnknown is
  // passed on.
  ShowOnce(entry, static_cast<IEnumLanguages *>(host),
           [&] { listed = SendMessageW(entry->EntryItem(604), CB_GETCOUNT, 0, 0); });
  EXPECT_EQ(entry->sLCID, 0x409);
  EXPECT_EQ(entry->tLCID, 0x407);
  EXPECT_EQ(listed, 4) << "All languages, then 0x409, 0x407 and 0x40C once each";
  entry->Release();
  host->Release();
}

TEST(TermEntryPageWindow, LanguagesMayStayUnsetWhileAConfigurationIsEdited) {
  Modules m;
  for (bool configuration : {false, true}) {
    SCOPED_TRACE(configuration);
    auto *host = new CProjectHost;
    // Without a project there is no first language to fill in, so the target language stays 0 and
    // only the answer about the configuration can decide the validation.
    host->hasProject = false;
    host->configuration = configuration;
    iDataSource *entry = EntryOfA();
    entry->tLCID = 0;
    entry->SetPageContext(&m.list, 3, 4);
    ShowOnce(entry, static_cast<IQVProjectSettings *>(host), [] {});
    EXPECT_EQ(entry->tLCID, 0);
    // ShowOnce has already removed the host, so the entry must have kept the answer it got while
    // the page was open.
    EXPECT_EQ(entry->Validate(), configuration ? S_OK : E_FAIL);
    entry->Release();
    host->Release();
  }
}

// The sections are open to input from the first one up to the first step not complete: a
// connection that is empty leaves the fields and languages disabled until one is typed.
TEST(TermEntryPageWindow, SectionsEnabledUpToTheFirstIncompleteStep) {
  Modules m;
  iDataSource *entry = EntryOfA();
  entry->SetConnection(u"");
  entry->SetPageContext(&m.list, 3, 1);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 700, 700, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 500, 600};
  ASSERT_EQ(entry->Activate(parent, &area, FALSE), S_OK);
  entry->Show(SW_SHOW);
  ASSERT_NE(entry->EntryPage(), nullptr);
  // The sections' windows in the container, in their order.
  auto states = [&] {
    std::vector<bool> enabled;
    // Two levels up from the module combo box, past its section, is the container. Its children
    // are walked in window order, and those without a child of their own are left out, which
    // leaves one value for each of the four sections.
    HWND container = GetParent(GetParent(entry->EntryItem(102)));
    for (HWND panel = GetWindow(container, GW_CHILD); panel; panel = GetWindow(panel, GW_HWNDNEXT))
      if (GetWindow(panel, GW_CHILD)) enabled.push_back(IsWindowEnabled(panel) != FALSE);
    return enabled;
  };
  EXPECT_EQ(states(), (std::vector<bool>{true, true, false, false})) << "module and source open, fields and languages not";
  SetWindowTextW(entry->EntryItem(103), u"a.csv");
  Notify(entry->EntryItem(103), EN_CHANGE);
  EXPECT_EQ(states(), (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(entry->IsPageDirty(), S_OK);
  entry->Deactivate();
  DestroyWindow(parent);
  entry->Release();
}

// A double click on a module of the list moves on to the next step.
TEST(TermEntryPageWindow, DoubleClickOnAModuleMovesOn) {
  Modules m;
  auto *entry = new iDataSource;
  entry->SetPageContext(&m.list, 3, 4);
  std::vector<UINT> seen;
  ModalScript script;
  script.steps = {
      [&](HWND, HWND) {
        // The new entry has no module yet, so the run begins at the module list and not at the
        // source.
        seen.push_back(entry->CurrentStep());
        HWND list = entry->EntryItem(113);
        SendMessageW(list, LB_SETCURSEL, 1, 0);
        Notify(list, LBN_SELCHANGE);
        // A real list box reports the new selection before the double click, and the same order is
        // kept here. Both are handled at once, so the step read next is already the following one.
        Notify(list, LBN_DBLCLK);
        seen.push_back(entry->CurrentStep());
      },
      [&](HWND, HWND frame) { Press(frame, 2); },
  };
  EXPECT_EQ(RunModal(entry, script), S_FALSE);
  EXPECT_EQ(seen, (std::vector<UINT>{2004, 2002}));
  EXPECT_TRUE(IsEqualGuid(entry->clsid, GUID{})) << "Cancel: the new entry has no module again";
  entry->Release();
}

// F2 held while the page opens gives it user mode 4: every field control is shown.
TEST(TermEntryPageWindow, F2HeldGivesTheAdvancedMode) {
  Modules m;
  for (bool held : {false, true}) {
    SCOPED_TRACE(held);
    iDataSource *entry = EntryOfA();
    entry->SetPageContext(&m.list, 3, 1);
    // The key reaches this thread through a window with the focus.
    HWND focus = CreateWindowExW(0, u"EDIT", u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 40, nullptr, nullptr, nullptr,
                                 nullptr);
    SetForegroundWindow(focus);
    SetFocus(focus);
    if (held) {
      qvtest::ui::KeyDown(VK_F2);
      // The key state of a thread changes only as it takes key messages from its queue, so the
      // queue is emptied before the page opens and looks at F2.
      qvtest::ui::Pump();
    }
    // Starts at the opposite of the expected value, so a page that never opened fails the test in
    // both rounds.
    bool caseShown = !held;
    ShowOnce(entry, nullptr, [&] { caseShown = Shown(entry->EntryItem(116)); });
    if (held) {
      // The page had the focus in the meantime. It goes back to this window so that the release of
      // the key also reaches the thread and F2 does not stay down for later tests.
      SetFocus(focus);
      qvtest::ui::KeyUp(VK_F2);
      qvtest::ui::Pump();
    }
    DestroyWindow(focus);
    EXPECT_EQ(caseShown, held);
    entry->Release();
  }
}
