// The templates of a term book entry's page as the module carries them: the frame with its
// buttons, the steps with their captions and controls, and every control the resize
// handler registers for a step present in that step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <interfaces/learning.h>
#include <win32/controls.h>
#include <win32/proppage.h>
#include <win32/dialog.h>
#include <win32/langid.h>
#include <win32/user.h>
#include "datasources.h"
#include "entrypagerules.h"
#include "entrypagewnd.h"
#include "termfakes.h"
#include "texts.h"

namespace {

// FALSE leaves every message to the standard dialog handling, so the templates are seen just as
// the resources describe them.
INT_PTR CALLBACK NoProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

HINSTANCE Module() {
  // Loaded on the first call and kept until the process ends, because the dialogs are created from
  // this library's resources. A failed load leaves null, which the first test checks for.
  static HINSTANCE module = LoadLibraryW(u"QVTermCheck.dll");
  return module;
}

std::u16string Text(HWND window) {
  WCHAR text[128] = {};
  GetWindowTextW(window, text, 128);
  return text;
}

struct Template {
  explicit Template(UINT id, DLGPROC proc = NoProc) {
    parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    // Template 103 is the frame, a window of its own, so it is created without a parent. The other
    // templates are children and need one.
    window = CreateDialogParamW(Module(), MAKEINTRESOURCEW(id), id == 103 ? nullptr : parent, proc, 0);
  }
  ~Template() {
    // The frame does not belong to the parent and would not go down with it, so the dialog is
    // destroyed explicitly, before the parent.
    if (window) DestroyWindow(window);
    DestroyWindow(parent);
  }
  // The rectangle is in screen coordinates. Two results can be compared only as long as the dialog
  // itself does not move, which is why the resize test passes SWP_NOMOVE.
  RECT Place(UINT id) const {
    RECT r{};
    GetWindowRect(Item(id), &r);
    return r;
  }
  HWND parent = nullptr;
  HWND Item(UINT id) const { return GetDlgItem(window, static_cast<int>(id)); }
  HWND window = nullptr;
};

TEST(TermEntryPageTemplates, FrameHasItsButtonsStepAreaAndHeader) {
  ASSERT_NE(Module(), nullptr);
  Template frame(103);
  ASSERT_NE(frame.window, nullptr);
  EXPECT_EQ(Text(frame.window), u"Properties");
  const struct {
    UINT id;
    const char16_t *text;
  } cases[] = {{1, u"OK"}, {2, u"Cancel"}, {97, u"<< Prev"}, {98, u"Next >>"}, {9, u"Help"}, {96, u""}, {95, u""}};
  // The loop stops at the first missing item, since its text could not be read; a wrong text is
  // only noted and the others are still checked.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    HWND item = frame.Item(c.id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Text(item), c.text);
  }
}

TEST(TermEntryPageTemplates, StepsCarryTheirCaptionsAndControls) {
  const struct {
    UINT step;
    const char16_t *caption;
    std::vector<UINT> controls;
  } cases[] = {
      {entrypage::STEP_MODULE, u"Data source", {102}},
      {entrypage::STEP_OPEN, u"Open source", {103, 104}},
      {entrypage::STEP_FIELDS,
       u"Fields",
       {105, 106, 107, 108, 130, 119, 120, 121, 122, 123, 124, 125, 127, 126, 128, 129, 114, 115, 116, 117, 118}},
      {entrypage::STEP_MODULE_LIST, u"Data source", {113}},
      {entrypage::STEP_MODULE_PAGES, u"Open source", {}},
      {entrypage::STEP_LANGUAGES, u"Languages", {601, 602, 603, 604}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.step);
    Template step(c.step);
    ASSERT_NE(step.window, nullptr);
    EXPECT_EQ(Text(step.window), c.caption);
    // A step has child windows exactly if controls are listed for it. STEP_MODULE_PAGES lists
    // none: it starts empty and takes up the pages of the module.
    EXPECT_EQ(step.window ? GetWindow(step.window, GW_CHILD) == nullptr : false, c.controls.empty());
    for (UINT id : c.controls) EXPECT_NE(step.Item(id), nullptr) << id;
  }
  // The temporary dialog lives until the end of the whole statement, so its control still exists
  // while the text is read.
  EXPECT_EQ(Text(Template(2002).Item(104)), u"...");
  EXPECT_EQ(Text(Template(2003).Item(122)), u"Prohibited terms target:");
  EXPECT_EQ(Text(Template(2003).Item(127)), u"Prohibited terms source:");
  EXPECT_EQ(Text(Template(2003).Item(114)), u"Case sensitive fields");
}

TEST(TermEntryPageTemplates, PageTemplatesAreEmptyChildren) {
  // These are ids of dialog templates, which are numbered apart from controls; the controls 102
  // and 105 inside the steps have nothing to do with them.
  for (UINT id : {102u, 105u}) {
    SCOPED_TRACE(id);
    Template page(id);
    ASSERT_NE(page.window, nullptr);
    EXPECT_TRUE(GetWindowLongPtrW(page.window, GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(GetWindow(page.window, GW_CHILD), nullptr);
  }
}

// The anchors are kept in code and the controls in the resources, and only the ids tie them
// together. A control renumbered on one side only is found here. The count is compared too, since
// the loop would accept an empty list.
TEST(TermEntryPageTemplates, EveryAnchoredControlIsInItsStep) {
  const struct {
    UINT step;
    size_t count;
  } cases[] = {{entrypage::STEP_MODULE, 0}, {entrypage::STEP_OPEN, 2}, {entrypage::STEP_FIELDS, 15},
               {entrypage::STEP_MODULE_LIST, 1}, {entrypage::STEP_MODULE_PAGES, 0}, {entrypage::STEP_LANGUAGES, 4}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.step);
    auto anchors = entrypage::StepAnchors(c.step);
    EXPECT_EQ(anchors.size(), c.count);
    Template step(c.step);
    for (const auto &a : anchors) EXPECT_NE(step.Item(a.id), nullptr) << a.id;
  }
}

TEST(TermEntryPageTemplates, AnchorFlagsOfTheFieldAndLanguageSteps) {
  // An id that is not registered gives 0, so the 0 expected for control 119 means that it has no
  // entry at all.
  auto flags = [](UINT step, UINT id) {
    for (const auto &a : entrypage::StepAnchors(step))
      if (a.id == id) return a.flags;
    return 0u;
  };
  // Bit 1 holds the left edge and bit 4 the right one, while 0x10 and 0x40 move the left and right
  // edge in proportion. So 5 stretches a control, 4 alone moves it along with the right side, 0x41
  // (0x40 + 1) widens a left column and 0x14 (0x10 + 4) shifts a right one.
  EXPECT_EQ(flags(entrypage::STEP_OPEN, 103), 5u);
  EXPECT_EQ(flags(entrypage::STEP_OPEN, 104), 4u);
  EXPECT_EQ(flags(entrypage::STEP_MODULE_LIST, 113), 15u);
  EXPECT_EQ(flags(entrypage::STEP_FIELDS, 106), 0x41u);
  EXPECT_EQ(flags(entrypage::STEP_FIELDS, 118), 0x14u);
  EXPECT_EQ(flags(entrypage::STEP_FIELDS, 120), 1u);
  EXPECT_EQ(flags(entrypage::STEP_FIELDS, 119), 0u);  // not registered
  EXPECT_EQ(flags(entrypage::STEP_LANGUAGES, 603), 0x14u);
}

// Shared by all windows using CountingProc, so a test sets it to 0 right before the message it
// wants to count.
int commands = 0;
INT_PTR CALLBACK CountingProc(HWND, UINT message, WPARAM, LPARAM) {
  if (message == WM_COMMAND) ++commands;
  return FALSE;
}

TEST(TermEntryPageResize, AnchorsTheStepShownAndGivesItsProcedureBack) {
  Template fields(entrypage::STEP_FIELDS, CountingProc);
  ASSERT_NE(fields.window, nullptr);
  // Remembered before Attach: a different value afterwards shows that the handler has put itself
  // in front, and the same value later shows that it has withdrawn.
  LONG_PTR ownProc = GetWindowLongPtrW(fields.window, GWLP_WNDPROC);
  RECT frame{};
  GetWindowRect(fields.window, &frame);
  const RECT left = fields.Place(106), right = fields.Place(118), group = fields.Place(114), edit = fields.Place(119);
  pageResize handler;
  ASSERT_TRUE(handler.Attach(fields.window, entrypage::STEP_FIELDS));
  EXPECT_EQ(handler.Served(), fields.window);
  EXPECT_EQ(handler.Count(), 15u);
  EXPECT_NE(GetWindowLongPtrW(fields.window, GWLP_WNDPROC), ownProc);

  const int grow = 100;
  // Only the width changes. The controls are moved while this call handles the size message, so
  // the new places can be read straight afterwards.
  SetWindowPos(fields.window, nullptr, 0, 0, frame.right - frame.left + grow, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER);
  // Right edge anchored (5): the group box grows by the whole width.
  EXPECT_EQ(fields.Place(114).right - fields.Place(114).left, group.right - group.left + grow);
  EXPECT_EQ(fields.Place(114).left - group.left, 0);
  // Left edge in proportion, right edge anchored (0x14): the right column moves right.
  EXPECT_GT(fields.Place(118).left, right.left);
  EXPECT_EQ(fields.Place(118).right - right.right, grow);
  // Left anchored, right in proportion (0x41): the left column keeps its left edge and widens.
  EXPECT_EQ(fields.Place(106).left, left.left);
  // An edge in proportion moves by a part of the growth: more than 0 and less than 100. An
  // anchored edge would move by exactly 100.
  EXPECT_GT(fields.Place(106).right, left.right);
  EXPECT_LT(fields.Place(106).right - left.right, grow);
  // Not registered: stays.
  EXPECT_EQ(fields.Place(119).left, edit.left);
  EXPECT_EQ(fields.Place(119).right, edit.right);

  // Commands go on to the step's own procedure.
  commands = 0;
  SendMessageW(fields.window, WM_COMMAND, MAKEWPARAM(122, BN_CLICKED), 0);
  // Exactly one: the handler neither keeps the command to itself nor passes it on twice.
  EXPECT_EQ(commands, 1);

  // Entering the next step leaves the first one with its own procedure.
  Template languages(entrypage::STEP_LANGUAGES);
  // The handler serves one window at a time, so a second Attach first gives up the window it had.
  // No Detach is needed in between.
  ASSERT_TRUE(handler.Attach(languages.window, entrypage::STEP_LANGUAGES));
  EXPECT_EQ(GetWindowLongPtrW(fields.window, GWLP_WNDPROC), ownProc);
  EXPECT_EQ(handler.Count(), 4u);
  // Taken after the handler has moved on. Shrinking the dialog would pull the right edge of the
  // group box back by 100 if it were still anchored.
  const RECT moved = fields.Place(114);
  SetWindowPos(fields.window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(fields.Place(114).right, moved.right);  // no longer anchored
  // Locals are destroyed in reverse order, so the languages dialog would go before the handler.
  // Detaching here means the handler lets go while that window still exists.
  handler.Detach();
  EXPECT_EQ(handler.Served(), nullptr);
  EXPECT_EQ(handler.Count(), 0u);
}

TEST(TermEntryPageResize, NoWindowAttachesNothing) {
  pageResize handler;
  EXPECT_FALSE(handler.Attach(nullptr, entrypage::STEP_OPEN));
  EXPECT_EQ(handler.Served(), nullptr);
  EXPECT_EQ(handler.Count(), 0u);
}

// A module with a titled property page; a word-list learning module when asked.
class CPagedModule final : public bUnk, public IExchangeData, public IPropertyPage, public ILearnWordsPlugins {
 public:
  // ---- ILearnWordsPlugins: no pairs ----
  HRESULT GetWordCount(ULONG *) override { return E_NOTIMPL; }
  HRESULT GetWord(ULONG, IMalloc *, WORD_PAIR *) override { return E_NOTIMPL; }
  HRESULT ContainsWord(const WORD_PAIR *, IMalloc *, WORD_PAIR *) override { return E_NOTIMPL; }
  HRESULT AddWord(const WORD_PAIR *) override { return E_NOTIMPL; }
  // Only the pointer to the title is kept, so the text must outlive the module; the tests pass
  // literals.
  CPagedModule(const char16_t *title, bool wordList) : title(title), wordList(wordList) {}
  // Each interface base brings its own AddRef and Release. Passing them on to bUnk gives the
  // object a single count, whichever pointer is used.
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  // ILearnWordsPlugins is answered only if wordList is set. Apart from the title this is the only
  // difference between the modules in the test, so it is what makes the list box leave one out.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IPropertyPage)) *ppv = static_cast<IPropertyPage *>(this);
    else if (IsEqualGuid(riid, IID_IExchangeData)) *ppv = static_cast<IExchangeData *>(this);
    else if (wordList && IsEqualGuid(riid, IID_ILearnWordsPlugins)) *ppv = static_cast<ILearnWordsPlugins *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  HRESULT OpenSource(const WCHAR *, REFIID, void **) override { return E_NOINTERFACE; }
  HRESULT ChooseSource(HWND, IMalloc *, const WCHAR *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT SetPageSite(IPropertyPageSite *) override { return E_NOTIMPL; }
  HRESULT Activate(HWND, LPCRECT, BOOL) override { return E_NOTIMPL; }
  HRESULT Deactivate() override { return E_NOTIMPL; }
  HRESULT GetPageInfo(PROPPAGEINFO *info) override {
    // The length counts characters without the terminator, so one is added before the size is
    // turned into bytes.
    size_t bytes = (std::char_traits<char16_t>::length(title) + 1) * sizeof(char16_t);
    // By COM rules the caller frees the title with CoTaskMemFree, so it has to be a copy from that
    // allocator and not the stored pointer. No other member of the structure is filled in.
    info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    std::memcpy(info->pszTitle, title, bytes);
    return S_OK;
  }
  HRESULT SetObjects(ULONG, IUnknown **) override { return E_NOTIMPL; }
  HRESULT Show(UINT) override { return E_NOTIMPL; }
  HRESULT Move(LPCRECT) override { return E_NOTIMPL; }
  HRESULT IsPageDirty() override { return E_NOTIMPL; }
  HRESULT Apply() override { return E_NOTIMPL; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return E_NOTIMPL; }

 private:
  const char16_t *title;
  bool wordList;
};

const GUID kCsv = {0x61616161, 0x1, 0x2, {1, 1, 1, 1, 1, 1, 1, 1}};
const GUID kWords = {0x62626262, 0x1, 0x2, {2, 2, 2, 2, 2, 2, 2, 2}};
const GUID kExcel = {0x63636363, 0x1, 0x2, {3, 3, 3, 3, 3, 3, 3, 3}};
// Never added to a list; it stands for an entry whose module is not installed.
const GUID kMissing = {0x64646464, 0x1, 0x2, {4, 4, 4, 4, 4, 4, 4, 4}};

void AddModule(CExchangeList &modules, REFCLSID id, const char16_t *title, bool wordList) {
  auto *m = new CPagedModule(title, wordList);
  modules.Add(static_cast<IExchangeData *>(m), id);
  // The list holds its own reference, so the module lives on after this one is given up.
  m->Release();
}

std::vector<std::u16string> Items(HWND control, bool listBox) {
  std::vector<std::u16string> items;
  // List boxes and combo boxes have separate messages for the same questions, so the flag must
  // match the kind of control.
  LRESULT count = SendMessageW(control, listBox ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    WCHAR text[128] = {};
    SendMessageW(control, listBox ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    items.push_back(text);
  }
  return items;
}

TEST(TermEntryPageModules, ComboHasEveryModuleListLeavesOutWordLists) {
  CExchangeList modules;
  AddModule(modules, kCsv, u"CSV term book", false);
  AddModule(modules, kWords, u"User word book", true);
  AddModule(modules, kExcel, u"Excel term book", false);
  Template all(entrypage::STEP_MODULE), list(entrypage::STEP_MODULE_LIST);
  HWND combo = all.Item(102), box = list.Item(113);
  const struct {
    const char *name;
    GUID clsid;
    // The same module can have different positions: kExcel is module 2 and item 2 of the combo
    // box, but item 1 of the list box, because the word list at index 1 is left out there.
    int selected;   // module index
    int comboItem;  // -1 none
    int listItem;
  } cases[] = {
      {"term book", kExcel, 2, 2, 1},
      {"word list only in the combo box", kWords, 1, 1, -1},
      {"module missing", kMissing, -1, -1, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The same two controls are filled again for every case, so the item lists expected below also
    // show that old items are removed first.
    entrypage::FillModuleControls(combo, box, modules, c.clsid);
    EXPECT_EQ(Items(combo, false), (std::vector<std::u16string>{u"CSV term book", u"User word book", u"Excel term book"}));
    EXPECT_EQ(Items(box, true), (std::vector<std::u16string>{u"CSV term book", u"Excel term book"}));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), c.comboItem);
    EXPECT_EQ(SendMessageW(box, LB_GETCURSEL, 0, 0), c.listItem);
    EXPECT_EQ(entrypage::SelectedModule(combo, false), c.selected);
    // A word list has no item in the list box, so there the answer is -1 even though the combo box
    // has the module selected.
    EXPECT_EQ(entrypage::SelectedModule(box, true), c.listItem == -1 ? -1 : c.selected);
  }
  // The list's items carry their module's index past the left-out word list.
  SendMessageW(box, LB_SETCURSEL, 1, 0);
  EXPECT_EQ(entrypage::SelectedModule(box, true), 2);
  EXPECT_EQ(entrypage::SelectedModule(nullptr, true), -1);
}

TEST(TermEntryPageFields, ComboOfTheRecordSetsFields) {
  auto *module = new termtest::CMemModule({{u"term", u"translation", u"case", u"note"}, {u"book", u"Buch", u"1", u""}});
  IRecordSetQV *set = nullptr;
  ASSERT_EQ(module->OpenSource(u"x", IID_IRecordSetQV, reinterpret_cast<void **>(&set)), S_OK);
  const std::vector<std::u16string> fields = entrypage::FieldNames(set);
  // The names were copied into strings, so the record set and the module are no longer needed for
  // the rest of the test.
  set->Release();
  module->Release();
  ASSERT_EQ(fields, (std::vector<std::u16string>{u"term", u"translation", u"case", u"note"}));

  Template step(entrypage::STEP_FIELDS);
  HWND combo = step.Item(106);
  const struct {
    const char *name;
    // A column of 0 or more decides the selection; the stored name is looked up only if the column
    // is -1.
    int column;
    const char16_t *stored;
    // Indexes taken by other boxes. They are left out, except for the box's own column: with
    // column 0 and used 0, 1 and 3, the items are term, kept as its own, and case, the only free
    // one.
    std::vector<int> used;
    std::vector<std::u16string> items;
    std::u16string selected;
    bool enabled;
  } cases[] = {
      {"column selected", 1, u"", {}, {u"(none)", u"term", u"translation", u"case", u"note"}, u"translation", true},
      {"no column: the stored name", -1, u"note", {}, {u"(none)", u"term", u"translation", u"case", u"note"}, u"note", true},
      {"no column, unknown name", -1, u"gone", {}, {u"(none)", u"term", u"translation", u"case", u"note"}, u"(none)", true},
      {"fields used elsewhere left out, own kept", 0, u"", {0, 1, 3}, {u"(none)", u"term", u"case"}, u"term", true},
      {"every field used elsewhere", -1, u"", {0, 1, 2, 3}, {u"(none)"}, u"(none)", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    entrypage::FillFieldCombo(combo, &fields, u"(none)", c.column, c.stored, c.used);
    EXPECT_EQ(Items(combo, false), c.items);
    WCHAR text[64] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(SendMessageW(combo, CB_GETCURSEL, 0, 0)),
                 reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::u16string(text), c.selected);
    // With nothing but the item for no field there is no choice to make, so the box is disabled.
    EXPECT_EQ(IsWindowEnabled(combo) != FALSE, c.enabled);
  }

  // Read back: the selected field's index and name; "none" gives -1 and no name.
  entrypage::FillFieldCombo(combo, &fields, u"(none)", -1, u"case", {});
  std::u16string name = u"old";
  // The box shows case as item 3, behind the item for no field, but the result counts in the
  // record set, where case is field 2.
  EXPECT_EQ(entrypage::ReadFieldCombo(combo, fields, name), 2);
  EXPECT_EQ(name, u"case");
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  // The name still holds case from the call before, so the empty string below shows that it is
  // cleared together with the index.
  EXPECT_EQ(entrypage::ReadFieldCombo(combo, fields, name), -1);
  EXPECT_EQ(name, u"");

  // Without a record set the box is empty and disabled.
  entrypage::FillFieldCombo(combo, nullptr, u"(none)", 1, u"", {});
  // Not even the item for no field is added, although column 1 was passed.
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
  EXPECT_FALSE(IsWindowEnabled(combo));
  EXPECT_EQ(entrypage::ReadFieldCombo(combo, fields, name), -1);
}

// A record set that also answers ITableDataW with the rows given.
class CTableRecordSet final : public bUnk, public IRecordSetQV {
 public:
  // The table is created with one reference, which this object holds and gives back in its
  // destructor.
  explicit CTableRecordSet(std::vector<std::vector<std::u16string>> rows) : table(new termtest::CFakeTable(std::move(rows))) {}
  ~CTableRecordSet() override { table->Release(); }
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // The table is an object of its own, so the reference handed out here counts on the table and
    // not on this record set.
    if (IsEqualGuid(riid, IID_ITableDataW)) return table->QueryInterface(riid, ppv);
    return bUnk::QueryInterface(riid, ppv);
  }
  // Everything that reads names or records fails, so values found through this class can only have
  // come from the table.
  HRESULT GetFieldName(LONG, IMalloc *, WCHAR **, ULONG *) override { return E_FAIL; }
  HRESULT FindRecord(LONG, const WCHAR *, PFN_RECORD_MATCH, void *, IRecordSetQV **) override { return E_NOTIMPL; }
  HRESULT NewRecord(IRecordQV **) override { return E_NOTIMPL; }
  HRESULT UpdateRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT AddRecord(IRecordQV *) override { return E_NOTIMPL; }
  HRESULT GetRecordCount(ULONG *) override { return E_NOTIMPL; }
  HRESULT MoveTo(ULONG) override { return E_NOTIMPL; }
  HRESULT GetRecord(IRecordQV **) override { return E_NOTIMPL; }
  HRESULT GetNextRecord(IRecordQV **) override { return E_NOTIMPL; }

 private:
  termtest::CFakeTable *table;
};

TEST(TermEntryPageFields, DistinctValuesOfTheProhibitedField) {
  auto *module = new termtest::CMemModule(
      {{u"term", u"status"}, {u"a", u"forbidden"}, {u"b", u""}, {u"c", u"ok"}, {u"d", u"forbidden"}});
  IRecordSetQV *set = nullptr;
  ASSERT_EQ(module->OpenSource(u"x", IID_IRecordSetQV, reinterpret_cast<void **>(&set)), S_OK);
  // The record set is used on after this, so it must not depend on the test's reference to the
  // module.
  module->Release();
  // The four records hold forbidden, an empty text, ok and forbidden again. Empty values and
  // repeats are dropped and the order of first appearance is kept.
  EXPECT_EQ(entrypage::FieldValues(set, 1), (std::vector<std::u16string>{u"forbidden", u"ok"})) << "by records";
  EXPECT_EQ(entrypage::FieldValues(set, 1), (std::vector<std::u16string>{u"forbidden", u"ok"})) << "walked again from 0";
  EXPECT_TRUE(entrypage::FieldValues(set, -1).empty());
  // The set has fields 0 and 1, so -1 and 7 lie outside on either side. Both give an empty list
  // and not an error.
  EXPECT_TRUE(entrypage::FieldValues(set, 7).empty());
  set->Release();
  EXPECT_TRUE(entrypage::FieldValues(nullptr, 0).empty());

  auto *tabled = new CTableRecordSet({{u"x", u"no"}, {u"y", u"yes"}, {u"z", u"no"}});
  // No row of names here: all three rows are data, and the second no is dropped as a repeat.
  EXPECT_EQ(entrypage::FieldValues(tabled, 1), (std::vector<std::u16string>{u"no", u"yes"})) << "by the table column";
  EXPECT_TRUE(entrypage::FieldValues(tabled, 2).empty());
  tabled->Release();

  Template step(entrypage::STEP_FIELDS);
  HWND combo = step.Item(125);
  entrypage::FillValueCombo(combo, {u"forbidden", u"ok"}, u"ok", true);
  EXPECT_EQ(Items(combo, false), (std::vector<std::u16string>{u"forbidden", u"ok"}));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_TRUE(IsWindowEnabled(combo));
  entrypage::FillValueCombo(combo, {u"forbidden"}, u"gone", false);
  // Unlike the field boxes, this one has no item for nothing chosen, so a value that is not listed
  // leaves it without a selection. The last argument alone decides whether it is enabled.
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), -1);
  EXPECT_FALSE(IsWindowEnabled(combo));
}

// A module whose source opens only as "book.csv" and whose "..." answers as told.
class CChoosingModule final : public bUnk, public IExchangeData {
 public:
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  HRESULT OpenSource(const WCHAR *connection, REFIID riid, void **out) override {
    // Both the text and the interface asked for must fit; everything else fails, which gives the
    // test a source that does not open.
    if (std::u16string(connection) != u"book.csv" || !IsEqualGuid(riid, IID_IRecordSetQV)) return E_FAIL;
    *out = static_cast<IRecordSetQV *>(new termtest::CMemRecordSet(termtest::CRows{std::vector<std::u16string>{u"term", u"translation"}}));
    return S_OK;
  }
  HRESULT ChooseSource(HWND, IMalloc *allocator, const WCHAR *current, WCHAR **text, ULONG *length) override {
    // Keeps the text the caller passed in, so the test can check what was proposed to the user. A
    // null pointer is stored as an empty string.
    offered = current ? current : u"";
    // Without an answer the outputs are not touched, as when a file dialog is cancelled.
    if (!answer) return result;
    // For book.csv, 8 characters plus the terminator make 18 bytes; the length reported is 18 / 2
    // - 1 = 8, without the terminator. The memory comes from the caller's allocator, so the caller
    // can free it.
    const size_t bytes = (std::char_traits<char16_t>::length(answer) + 1) * sizeof(char16_t);
    *text = static_cast<WCHAR *>(allocator->Alloc(bytes));
    std::memcpy(*text, answer, bytes);
    *length = static_cast<ULONG>(bytes / sizeof(char16_t) - 1);
    return result;
  }
  HRESULT result = S_OK;
  const char16_t *answer = nullptr;
  std::u16string offered;
};

TEST(TermEntryPageSource, ChosenAndValid) {
  CExchangeList modules;
  auto *module = new CChoosingModule;
  modules.Add(module, kCsv);
  iDataSource *entry = new iDataSource;
  entry->clsid = kCsv;
  EXPECT_FALSE(entrypage::SourceValid(*entry, modules)) << "no connection";
  entry->SetConnection(u"other.csv");
  EXPECT_FALSE(entrypage::SourceValid(*entry, modules)) << "does not open";

  // The cases build on each other: the first two must leave other.csv in place, so that the third
  // is still offered it. A result of 1 is S_FALSE, and the second case shows that the result
  // decides and not the presence of a text.
  const struct {
    const char *name;
    HRESULT result;
    const char16_t *answer;
    bool taken;
    const char16_t *after;
  } cases[] = {
      {"cancelled", 1, nullptr, false, u"other.csv"},
      {"kept with a text", 1, u"ignored.csv", false, u"other.csv"},
      {"chosen", S_OK, u"book.csv", true, u"book.csv"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    module->result = c.result;
    module->answer = c.answer;
    EXPECT_EQ(entrypage::ChooseEntrySource(*entry, modules, nullptr), c.taken);
    EXPECT_EQ(std::u16string(entry->Connection()), c.after);
  }
  EXPECT_EQ(module->offered, u"other.csv") << "the current text offered";
  // The same check failed with other.csv; it passes now because the chosen connection is the one
  // this module opens.
  EXPECT_TRUE(entrypage::SourceValid(*entry, modules));
  entry->clsid = kMissing;
  EXPECT_FALSE(entrypage::SourceValid(*entry, modules)) << "module missing";
  // The module object still answers with S_OK and book.csv, so the refusal can only come from its
  // id not being found in the list.
  EXPECT_FALSE(entrypage::ChooseEntrySource(*entry, modules, nullptr));
  entry->Release();
  module->Release();
}

// The language is stored as the item's data. It is cut to LONG here so that it can be compared
// with the lists of languages.
LONG DataOf(HWND combo, LRESULT item) { return static_cast<LONG>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(item), 0)); }

TEST(TermEntryPageLanguages, ProjectLanguagesEachOnceAfterAllLanguages) {
  Template step(entrypage::STEP_LANGUAGES);
  HWND combo = step.Item(602);
  // 1031 occurs twice and 0 already stands for all languages, so three of the five remain: 1031,
  // 1036 and 1033, in the order of their first appearance.
  const std::vector<LONG> project = {1031, 1036, 1031, 0, 1033};
  entrypage::FillLanguageCombo(combo, u"All languages", &project, 1036, TermTexts());
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(Items(combo, false)[0], u"All languages");
  EXPECT_EQ(DataOf(combo, 0), 0);
  std::vector<LONG> listed;
  for (LRESULT i = 1; i < 4; ++i) listed.push_back(DataOf(combo, i));
  EXPECT_EQ(listed, (std::vector<LONG>{1031, 1036, 1033}));
  EXPECT_EQ(entrypage::SelectedLanguage(combo), 1036);
  EXPECT_FALSE(Items(combo, false)[2].empty()) << "the language's name";

  entrypage::FillLanguageCombo(combo, u"All languages", &project, 0, TermTexts());
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(entrypage::SelectedLanguage(combo), 0);
  entrypage::FillLanguageCombo(combo, u"All languages", &project, 1049, TermTexts());
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), -1) << "a language outside the list";
  // No selection reads as 0, the same as the item for all languages. CB_GETCURSEL in the line
  // before is what tells the two apart.
  EXPECT_EQ(entrypage::SelectedLanguage(combo), 0);
}

TEST(TermEntryPageLanguages, WithoutAProjectListEveryNamedLanguage) {
  Template step(entrypage::STEP_LANGUAGES);
  HWND combo = step.Item(604);
  entrypage::FillLanguageCombo(combo, u"All languages", nullptr, 1036, TermTexts());
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  EXPECT_GT(count, 10);
  bool german = false, french = false, beyond = false;
  // Starts at 1, because item 0 is the one for all languages, and its 0 would set beyond.
  for (LRESULT i = 1; i < count; ++i) {
    LONG language = DataOf(combo, i);
    german |= language == 1031;
    french |= language == 1036;
    // The primary language is the low 10 bits and the sublanguage the bits above: 1031 is 0x407,
    // primary 7 and sublanguage 1. Ids without a sublanguage, and primary numbers outside 1 to
    // 1022, must not be offered.
    beyond |= PRIMARYLANGID(language) == 0 || PRIMARYLANGID(language) > 1022 || SUBLANGID(language) == 0;
  }
  EXPECT_TRUE(german);
  EXPECT_TRUE(french);
  EXPECT_FALSE(beyond);
  EXPECT_EQ(entrypage::SelectedLanguage(combo), 1036);
}

}  // namespace
