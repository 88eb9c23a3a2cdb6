// A rich edit control hosted in a dialog made from a template in the test program's .rc file,
// as a settings page or a segment window makes one: the module loaded first, the control
// created by the dialog manager in the dialog's font, driven by the keyboard through
// IsDialogMessageW, reporting changes to the dialog and streamed in and out.
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "dialog_support.h"
#include "dialogs_rc.h"

using namespace dialogtest;

namespace {

struct Bytes {
  std::string data;
  size_t at = 0;
};

DWORD CALLBACK Give(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG *done) {
  auto *b = reinterpret_cast<Bytes *>(cookie);
  size_t n = std::min(static_cast<size_t>(count), b->data.size() - b->at);
  std::memcpy(buffer, b->data.data() + b->at, n);
  b->at += n;
  *done = static_cast<LONG>(n);
  return 0;
}

DWORD CALLBACK Take(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG *done) {
  reinterpret_cast<Bytes *>(cookie)->data.append(reinterpret_cast<const char *>(buffer), static_cast<size_t>(count));
  *done = count;
  return 0;
}

void StreamIn(HWND control, WPARAM format, const std::string &bytes) {
  Bytes b{bytes};
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&b), 0, Give};
  SendMessageW(control, EM_STREAMIN, format, reinterpret_cast<LPARAM>(&es));
}

// The control's text as a command-state object reads it: streamed out as Unicode plain text.
std::u16string TextOf(HWND control) {
  Bytes b;
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&b), 0, Take};
  SendMessageW(control, EM_STREAMOUT, SF_TEXT | SF_UNICODE, reinterpret_cast<LPARAM>(&es));
  std::u16string text(b.data.size() / 2, u'\0');
  std::memcpy(text.data(), b.data.data(), text.size() * 2);
  return text;
}

CHARFORMAT2W FormatAt(HWND control, LONG pos) {
  CHARRANGE range{pos, pos + 1};
  SendMessageW(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  CHARFORMAT2W f{};
  f.cbSize = sizeof f;
  SendMessageW(control, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f));
  return f;
}

bool Saw(int id, int code) {
  for (const Command &c : Record().commands)
    if (c.id == id && c.code == code) return true;
  return false;
}

class RichEditDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryW(u"RICHED32.DLL");
    ASSERT_NE(module_, nullptr);
    Record() = Seen{};
    dialog_ = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(IDD_RICH), nullptr, RecordingProc, 0);
    ASSERT_NE(dialog_, nullptr);
    ShowWindow(dialog_, SW_SHOW);
    PumpDialog(dialog_);
  }
  void TearDown() override {
    if (dialog_) DestroyWindow(dialog_);
    if (module_) FreeLibrary(module_);
  }
  HWND Item(int id) const { return GetDlgItem(dialog_, id); }

  HMODULE module_ = nullptr;
  HWND dialog_ = nullptr;
};

TEST_F(RichEditDialog, MadeFromTheTemplateInTheDialogFont) {
  for (int id : {IDC_RICH, IDC_RICH_VIEW}) {
    HWND control = Item(id);
    ASSERT_NE(control, nullptr) << id;
    WCHAR name[32] = {};
    GetClassNameW(control, name, 32);
    EXPECT_EQ(std::u16string(name), u"RichEdit20W");
    // Placed where the template says, in dialog units.
    RECT want{7, id == IDC_RICH ? 17 : 62, 213, id == IDC_RICH ? 57 : 92}, got;
    MapDialogRect(dialog_, &want);
    GetWindowRect(control, &got);
    MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT *>(&got), 2);
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
  }
  // Plain text is in the dialog's font.
  LOGFONTW font{};
  ASSERT_NE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog_, WM_GETFONT, 0, 0)), sizeof font, &font), 0);
  CHARFORMAT2W base{};
  base.cbSize = sizeof base;
  auto mask = static_cast<DWORD>(SendMessageW(Item(IDC_RICH), EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&base)));
  EXPECT_TRUE(mask & CFM_FACE);
  EXPECT_EQ(std::u16string(base.szFaceName), std::u16string(font.lfFaceName));
  EXPECT_TRUE(GetWindowLongW(Item(IDC_RICH_VIEW), GWL_STYLE) & ES_READONLY);
}

TEST_F(RichEditDialog, KeyboardTypingEnterTabAndChangeNotices) {
  ASSERT_EQ(FocusId(), IDC_RICH);
  SendMessageW(Item(IDC_RICH), EM_SETEVENTMASK, 0, ENM_CHANGE);
  qvtest::ui::Type(u"a");
  qvtest::ui::Press(VK_RETURN);
  qvtest::ui::Type(u"b");
  PumpDialog(dialog_);
  // Enter makes a paragraph in the control that wants it and presses no button.
  EXPECT_EQ(TextOf(Item(IDC_RICH)), u"a\r\nb");
  EXPECT_TRUE(Saw(IDC_RICH, EN_CHANGE));
  EXPECT_FALSE(Saw(IDOK, BN_CLICKED));
  // Tab leaves for the read-only view, which takes no typing, then for the default button.
  qvtest::ui::Press(VK_TAB);
  qvtest::ui::Type(u"x");
  PumpDialog(dialog_);
  EXPECT_EQ(FocusId(), IDC_RICH_VIEW);
  EXPECT_EQ(TextOf(Item(IDC_RICH_VIEW)), u"");
  qvtest::ui::Press(VK_TAB);
  PumpDialog(dialog_);
  EXPECT_EQ(FocusId(), IDOK);
  // The label's mnemonic brings the focus back to the rich edit after it.
  qvtest::ui::Press('N', false, false, true);
  PumpDialog(dialog_);
  EXPECT_EQ(FocusId(), IDC_RICH);
}

TEST_F(RichEditDialog, ReadOnlyViewShowsStreamedRtf) {
  HWND view = Item(IDC_RICH_VIEW);
  StreamIn(view, SF_RTF,
           "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red192\\green0\\blue0;}\\pard\\qc source "
           "{\\b\\cf1 term}\\par\\pard target}");
  EXPECT_EQ(TextOf(view), u"source term\r\ntarget");
  CHARFORMAT2W term = FormatAt(view, 7);
  EXPECT_TRUE(term.dwEffects & CFE_BOLD);
  EXPECT_EQ(term.crTextColor, RGB(192, 0, 0));
  EXPECT_FALSE(FormatAt(view, 0).dwEffects & CFE_BOLD);
  // The dialog's keyboard handling leaves the view's text alone.
  SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(view), TRUE);
  qvtest::ui::Type(u"zz");
  qvtest::ui::Press(VK_BACK);
  PumpDialog(dialog_);
  EXPECT_EQ(TextOf(view), u"source term\r\ntarget");
}

}  // namespace
