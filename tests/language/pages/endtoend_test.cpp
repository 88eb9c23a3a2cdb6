// German from the shipped data on the numbers, language and date and time pages: the
// numbers page alone in the modal frame over QVLook's frame-drawing object, typed into and
// confirmed; a font chosen on the language page; "Reset all" on the date and time page.
#include <functional>
#include <string>
#include <gtest/gtest.h>
#include <win32/nls.h>
#include <win32/qvtest.h>

#include "broker.h"
#include "page_typography.h"
#include "pagetest.h"
#include "support.h"
#include "tabledata.h"
#include "wordlist_page.h"

namespace {

using pagetest::PageFixture;

// One step per timer tick inside the modal loop: input given in one step is taken before
// the next looks at it.
std::function<bool()> g_step;
// A true return asks for another tick; false kills the timer and drops the function, after the
// call has returned so that the lambda is not destroyed while it runs. The null check lets a late
// tick pass harmlessly.
void CALLBACK StepTimer(HWND, UINT, UINT_PTR id, DWORD) {
  if (g_step && !g_step()) {
    KillTimer(nullptr, id);
    g_step = nullptr;
  }
}

// The point is in screen coordinates, as GetWindowRect reports them. Halves are cut off: edges 100
// and 141 give 120.
POINT CentreOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

using EndToEnd = PageFixture;

// The typed separator and the checked box travel from the controls through IDOK into the
// language's table, and from there into the saved text and the character classes.
TEST_F(EndToEnd, NumbersPageTypedAndConfirmed) {
  IDrawFrame *look = nullptr;
  // The reference taken here is released after the page is gone, since the host draws the frame
  // with this object.
  ASSERT_EQ(S_OK, ModuleQueryInterface(IID_IDrawFrame, reinterpret_cast<void **>(&look)));
  pagetest::CPageHost host(look);
  iParseTable *german = German();
  auto *page = new iParseTable_PageNumbers(german);
  page->SetHost(static_cast<IHostDepends *>(&host));
  int step = 0;
  std::u16string separator;
  bool separatorEnabled = true;
  g_step = [&]() {
    HWND window = page->GetHwnd();
    // Ticks may arrive before DoModal has made the page's window; they must not use up a step.
    if (!window) return true;
    HWND edit = GetDlgItem(window, iParseTable_PageNumbers::kThousand);
    switch (step++) {
      case 0:
        SetFocus(edit);
        // Selecting the whole text makes the typed character replace the old separator instead of
        // joining it.
        SendMessageW(edit, EM_SETSEL, 0, -1);
        qvtest::ui::Type(u"'");
        return true;
      case 1: {
        // A real mouse click at the box's centre comes one tick after the typing, so the keys have
        // reached the edit before the box disables it.
        POINT box = CentreOf(GetDlgItem(window, iParseTable_PageNumbers::kSpace));
        qvtest::ui::Click(box.x, box.y);
        return true;
      }
      default: {
        // Room for seven characters and the terminator; a longer text would be cut.
        WCHAR text[8] = {};
        GetWindowTextW(edit, text, 8);
        separator = text;
        // The state is read while the window still exists, because the checks run only after
        // DoModal has returned.
        separatorEnabled = IsWindowEnabled(edit) != FALSE;
        // The OK button belongs to the frame, the parent of the page's window. Posting lets this
        // step return before the frame closes.
        PostMessageW(GetDlgItem(GetParent(window), IDOK), BM_CLICK, 0, 0);
        return false;
      }
    }
  };
  // Without a window the timer belongs to the thread, so the modal loop itself dispatches
  // StepTimer. The system picks the identifier, which is why the returned value is kept for
  // KillTimer.
  UINT_PTR timer = SetTimer(nullptr, 0, 20, StepTimer);
  EXPECT_EQ(page->DoModal(parent), IDOK);
  // StepTimer has normally killed the timer already; this covers a loop that ended before the last
  // step. The function must be cleared too, as it refers to locals of this test.
  KillTimer(nullptr, timer);
  g_step = nullptr;
  EXPECT_EQ(separator, u"'");
  EXPECT_FALSE(separatorEnabled) << "a checked \"Space\" disables the separator";
  // The host lives on the stack, so the page is detached from it before its reference is dropped,
  // and the drawing object goes last.
  page->SetHost(nullptr);
  static_cast<IPropertyPage *>(page)->Release();
  look->Release();

  std::string saved = SavedSettings(german);
  // 0x0000000F is LOCALE_STHOUSAND, the typed separator.
  EXPECT_NE(saved.find("LCType=\"0x0000000F\""), std::string::npos);
  EXPECT_NE(saved.find("LCType=\"0x0001000F\""), std::string::npos);
  std::u16string text;
  ASSERT_TRUE(ElementText(german, LOCALE_STHOUSAND, &text));
  // The apostrophe is stored although the checked box has disabled its edit: the box is kept as a
  // value of its own and does not erase the separator.
  EXPECT_EQ(text, u"'");
  ASSERT_TRUE(ElementText(german, QVLT_SPACEISTHOUSAND, &text));
  EXPECT_EQ(text, u"1");
  // The table is built again after the change, so that the lookup below sees the new separator.
  german->BuildCharTable();
  EXPECT_TRUE(german->CharTable().ClassOf(u'\'') & 0x200) << "the separator is a number separator";
}

TEST_F(EndToEnd, LanguagePageTakesAChosenFont) {
  iParseTable *german = German();
  auto *page = Make<iParseTable_PageCommon>(german, static_cast<IHostDepends *>(&plainHost));
  LOGFONTW chosen{};
  // A negative height asks for the character height without internal leading, here 19 units,
  // rather than the cell height.
  chosen.lfHeight = -19;
  chosen.lfWeight = FW_BOLD;
  lstrcpynW(chosen.lfFaceName, u"DejaVu Sans Mono", LF_FACESIZE);
  // The answer has to wait in the queue before the click, because the click is what opens the font
  // dialog.
  qvtest::ui::QueueFontDialogAnswer(chosen);
  Click(page, iParseTable_PageCommon::kFontButton);
  LOGFONTW shown{};
  HWND valid = GetDlgItem(page->GetHwnd(), iParseTable_PageCommon::kValidChars);
  // The font is read back from the control itself through its handle, so this checks what is
  // displayed and not only what the page remembers.
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(valid, WM_GETFONT, 0, 0)), sizeof shown, &shown);
  EXPECT_EQ(std::u16string(shown.lfFaceName), u"DejaVu Sans Mono") << "the valid characters show in the font";
  // With the shortcut emptied before saving, GetShortCode below cannot answer with a stored short
  // name.
  SetText(page, iParseTable_PageCommon::kShortcut, u"");
  ASSERT_EQ(page->SaveSettings(german), S_OK);
  std::u16string text;
  ASSERT_TRUE(ElementText(german, QVLT_FONT, &text));
  // The font is stored as hexadecimal text of the LOGFONTW bytes: 28 bytes of numbers and flags
  // plus 32 two-byte characters make 92 bytes, so 184 digits.
  EXPECT_EQ(text.size(), 184u);
  EXPECT_EQ(text.find_first_not_of(u"0123456789ABCDEF"), std::u16string::npos);
  // No short name: the code from the language's abbreviations.
  WCHAR code[16] = {};
  // The result counts the characters without the terminator: "DE-DE" gives 5.
  EXPECT_EQ(german->GetShortCode(code, 16), 5);
  EXPECT_EQ(std::u16string(code), u"DE-DE");
}

TEST_F(EndToEnd, ResetAllShowsThePlatformsDatesWithoutStoring) {
  iParseTable *german = German();
  // Set before the page is made, so that the page loads the slash and the reset has a visible
  // value to replace.
  german->SetValueText(LOCALE_SDATE, u"/", 1);
  auto *page = Make<iParseTable_PageTimeDate>(german);
  EXPECT_EQ(Text(page, iParseTable_PageTimeDate::kDateSeparator), u"/");
  // Taken after the slash was set: if the reset wrote to the language, the text compared at the
  // end would differ.
  std::string before = SavedSettings(german);
  Click(page, iParseTable_PageTimeDate::kReset);
  const struct {
    int control;
    LCTYPE type;
  } shown[] = {{iParseTable_PageTimeDate::kDateSeparator, LOCALE_SDATE},
               {iParseTable_PageTimeDate::kTimeSeparator, LOCALE_STIME},
               {iParseTable_PageTimeDate::kShortDate, LOCALE_SSHORTDATE},
               {iParseTable_PageTimeDate::kLongDate, LOCALE_SLONGDATE}};
  for (const auto &s : shown) {
    WCHAR platform[128] = {};
    // The expected texts come from the system for German (1031) at run time, so the test holds no
    // fixed date formats.
    GetLocaleInfoW(1031, s.type, platform, 128);
    EXPECT_EQ(Text(page, s.control), platform) << s.control;
  }
  EXPECT_EQ(SavedSettings(german), before) << "nothing stored";
}

// The number words alone in the modal frame: "12" and "1,2" typed into the grid's "Number"
// column through its editor go to the table's "Value" column as digits only; selecting the
// last row adds an empty row; the page is dirty afterwards.
TEST_F(EndToEnd, NumberWordsTypedIntoTheGrid) {
  IDrawFrame *look = nullptr;
  ASSERT_EQ(S_OK, ModuleQueryInterface(IID_IDrawFrame, reinterpret_cast<void **>(&look)));
  pagetest::CPageHost host(look);
  iParseTable *german = German();
  iParseTable_TableData *table = german->GetTable(QVLT_NUMBERWORDS);
  ASSERT_NE(table, nullptr);
  const int value = table->ColumnNamed(u"Value");
  // Zero is a valid column, so only a negative index means that the name was not found.
  ASSERT_GE(value, 0);
  const int rows = table->Rows();
  // Row 0 takes the typed text and the last row triggers the growth; with a single row the two
  // effects could not be told apart.
  ASSERT_GT(rows, 1);
  auto *page = new iPageEditWordList_Numbers(german);
  page->SetHost(static_cast<IHostDepends *>(&host));
  struct Typed {
    const WCHAR *text;
    std::u16string stored;
  } typed[2] = {{u"12", {}}, {u"1,2", {}}};
  int step = 0;
  // Starts as a failure, so S_OK at the end can only come from the page.
  HRESULT dirty = E_FAIL;
  int grown = 0;
  auto cell = [&](int row) {
    const WCHAR *text = table->Cell(value, row);
    return std::u16string(text ? text : u"");
  };
  g_step = [&]() {
    ITreeListView *grid = page->ListControl();
    HWND window = nullptr;
    // Until the page, its grid and the grid's window all exist, the tick ends without advancing
    // the step.
    if (!page->GetHwnd() || !grid || FAILED(grid->GetWindow(&window)) || !window) return true;
    // Taken before the step advances: steps 0 to 2 give round 0 and steps 3 to 5 give round 1.
    // Later steps do not use it, which matters as round 2 would lie past the array.
    int round = step / 3;
    switch (step++) {
      case 0:
      case 3: {
        SetFocus(window);
        const int column = 0;
        const unsigned item = 0;
        // The selection is given as parallel column and item arrays, here with one entry: the
        // first cell, which F2 then opens for editing.
        grid->SetSelection(&column, &item, 1);
        qvtest::ui::KeyDown(VK_F2);
        qvtest::ui::KeyUp(VK_F2);
        return true;
      }
      case 1:
      case 4:
        qvtest::ui::Type(typed[round].text);
        // Return ends the edit; the result is read one tick later, when the queued keys have been
        // handled.
        qvtest::ui::KeyDown(VK_RETURN);
        qvtest::ui::KeyUp(VK_RETURN);
        return true;
      case 2:
      case 5:
        typed[round].stored = cell(0);
        return true;
      case 6: {
        const int column = 0;
        // The row count from before the loop names the last row, so the growth is measured against
        // the same number.
        const unsigned item = unsigned(rows - 1);
        grid->SetSelection(&column, &item, 1);
        return true;
      }
      default:
        grown = table->Rows();
        dirty = page->IsPageDirty();
        PostMessageW(GetDlgItem(GetParent(page->GetHwnd()), IDOK), BM_CLICK, 0, 0);
        return false;
    }
  };
  // If the cell already held "12", the first round would pass without any typing having arrived.
  ASSERT_NE(cell(0), u"12") << "the typed text is new";
  UINT_PTR timer = SetTimer(nullptr, 0, 20, StepTimer);
  EXPECT_EQ(page->DoModal(parent), IDOK);
  KillTimer(nullptr, timer);
  g_step = nullptr;
  page->SetHost(nullptr);
  static_cast<IPropertyPage *>(page)->Release();
  look->Release();
  EXPECT_EQ(typed[0].stored, u"12");
  EXPECT_EQ(typed[1].stored, u"12") << "the comma is not taken";
  EXPECT_EQ(grown, rows + 1) << "selecting the last row adds one";
  EXPECT_EQ(dirty, S_OK);
}

// «» typed into the quotation-marks panel with type "left" and spaces "right", added and
// confirmed; the rows go into the language's table, are written under their key when the
// language is stored and come back when it is loaded again.
TEST_F(EndToEnd, TypographyPanelAddsAPairOfQuotationMarks) {
  using Page = iParseTable_PageTypography;
  constexpr int kQuotes = 2;
  IDrawFrame *look = nullptr;
  ASSERT_EQ(S_OK, ModuleQueryInterface(IID_IDrawFrame, reinterpret_cast<void **>(&look)));
  pagetest::CPageHost host(look);
  iParseTable *german = German();
  iParseTable_TableData *table = german->GetTable(QVLT_TYPO2);
  ASSERT_NE(table, nullptr);
  // The old row count is also the index of the first row to be added; the steps and checks below
  // use it as such.
  const int before = table->Rows();
  auto *page = new Page(german);
  page->SetHost(static_cast<IHostDepends *>(&host));
  // Control numbers are relative to a panel, so the panel's base is added to reach the quotation
  // marks' own copy.
  auto control = [&](int id) { return page->PanelControl(Page::Base(kQuotes) + id); };
  // Picks the entry by its item data, so the order of the combo box does not matter.
  auto choose = [&](int id, int data) {
    HWND combo = control(id);
    LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
      if (SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0) == data) SendMessageW(combo, CB_SETCURSEL, WPARAM(i), 0);
    // CB_SETCURSEL sends no notification, so the parent is told by hand: control number in the low
    // word, code in the high word.
    PostMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELENDOK), LPARAM(combo));
  };
  int step = 0;
  std::u16string preview;
  g_step = [&]() {
    if (!page->GetHwnd() || !control(Page::kEdit)) return true;
    switch (step++) {
      case 0:
        SetFocus(control(Page::kEdit));
        qvtest::ui::Type(u"\u00AB\u00BB");
        return true;
      case 1:
        choose(Page::kType, 1);
        choose(Page::kSpaces, 2);
        return true;
      case 2:
        // The button gets a step of its own, so that the posted combo notifications are handled
        // before the pair is added.
        PostMessageW(control(Page::kAdd), BM_CLICK, 0, 0);
        return true;
      case 3: {
        HWND list = control(Page::kList);
        // The items carry table rows as their data; the one equal to the old row count is the
        // first new mark.
        LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i)
          if (SendMessageW(list, LB_GETITEMDATA, WPARAM(i), 0) == before) SendMessageW(list, LB_SETCURSEL, WPARAM(i), 0);
        PostMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), LPARAM(list));
        return true;
      }
      default: {
        WCHAR text[32] = {};
        // Read one tick after the posted selection change, when the preview has been able to
        // follow it.
        GetWindowTextW(control(Page::kPreview), text, 32);
        preview = text;
        PostMessageW(GetDlgItem(GetParent(page->GetHwnd()), IDOK), BM_CLICK, 0, 0);
        return false;
      }
    }
  };
  UINT_PTR timer = SetTimer(nullptr, 0, 20, StepTimer);
  EXPECT_EQ(page->DoModal(parent), IDOK);
  KillTimer(nullptr, timer);
  g_step = nullptr;
  page->SetHost(nullptr);
  static_cast<IPropertyPage *>(page)->Release();
  look->Release();

  ASSERT_EQ(table->Rows(), before + 2);
  // One typed pair gives two rows, one for each mark, both with the same type and spaces; the "O"
  // column stays empty.
  const WCHAR *const expected[2][4] = {{u"\u00AB", u"", u"left", u"right"}, {u"\u00BB", u"", u"left", u"right"}};
  const WCHAR *const columns[4] = {u"C", u"O", u"T", u"S"};
  for (int row = 0; row < 2; ++row)
    for (int c = 0; c < 4; ++c) {
      const WCHAR *cell = table->Cell(table->ColumnNamed(columns[c]), before + row);
      EXPECT_EQ(std::u16string(cell ? cell : u""), expected[row][c]) << row << " " << c;
    }
  // The selected first mark is shown with a space on its right side only, as the spaces setting
  // "right" asks.
  EXPECT_EQ(preview, u"\u2017\u00AB \u2017");

  // Stored: the table under its key; loaded again: the same rows.
  std::string saved = SavedSettings(german);
  size_t element = saved.find("LCType=\"0x00010004\"");
  ASSERT_NE(element, std::string::npos);
  EXPECT_NE(saved.find("<table", element), std::string::npos);
  langtest::Ptr<IStream> stream(langtest::StreamOf(""));
  ASSERT_EQ(0, german->Save(stream));
  // A second parser built from the saved bytes shares no table with the first, so equal rows must
  // have come through the stream.
  langtest::Ptr<iParseTable> again(langtest::ParserFor(langtest::BytesOf(stream)));
  iParseTable_TableData *loaded = again->GetTable(QVLT_TYPO2);
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->Rows(), table->Rows());
  for (int row = 0; row < table->Rows(); ++row)
    for (const WCHAR *column : columns) {
      // A null cell and an empty one count as equal, and the old rows are compared along with the
      // two new ones.
      const WCHAR *a = table->Cell(table->ColumnNamed(column), row);
      const WCHAR *b = loaded->Cell(loaded->ColumnNamed(column), row);
      EXPECT_EQ(std::u16string(a ? a : u""), std::u16string(b ? b : u"")) << row;
    }
}

}  // namespace
