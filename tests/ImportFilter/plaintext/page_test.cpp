// The settings page: panels by user mode, hints, mirrored parentheses, the example, the
// settings values with "blind_state", and a value longer than a setting holds.
#include <gtest/gtest.h>

#include <functional>

#include <win32/controls.h>
#include <win32/user.h>
#include "objects/unk.h"
#include "pluginshell/settingsstring.h"
#include "support.h"
#include "support/fakeprofile.h"
#include "xml/xmldocument.h"

using namespace texttest;

namespace {

// A host that answers the profile with its user mode.
class CHost final : public bUnk {
 public:
  // The profile starts with one reference held by the host, given up in the destructor.
  CHost() : profile(new qvtest::FakeProfile) {}
  ~CHost() override { profile->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // The profile is a separate object that answers for its own interface; other requests, and a
    // null ppv, go to the base class.
    if (ppv && IsEqualGuid(riid, IID_IProfileW)) return profile->QueryInterface(riid, ppv);
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  qvtest::FakeProfile *profile;
};

struct Fixture {
  explicit Fixture(DWORD mode) : host(new CHost) {
    // The mode is stored before the filter gets the host, so it is in place whenever the filter
    // asks for it.
    host->profile->values[QVPROF_USERMODE] = mode;
    f.filter->SetHost(host);
    NewXmlDocument(&document);
    IQVXmlNode *root = nullptr;
    document->GetRoot(&root);
    // The settings element hangs below the root and is kept until the end; the root reference is
    // needed just to create it.
    document->CreateElement(u"qvtexti", root, &node);
    root->Release();
  }
  ~Fixture() {
    // The filter lets its host go before the host is released here. The holder f is a member and
    // outlives this body, so the filter would otherwise be left with a host already given up.
    f.filter->SetHost(nullptr);
    node->Release();
    document->Release();
    host->Release();
  }
  std::u16string Get(const WCHAR *key) {
    WCHAR value[400] = {};
    if (ReadSettingString(*f.filter, document, node, key, value, 400) != S_OK) return u"<none>";
    return value;
  }
  void Put(const WCHAR *key, const std::u16string &value) {
    WriteSettingString(*f.filter, document, node, key, value.c_str());
  }
  FilterHolder f;
  CHost *host;
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *node = nullptr;
};

struct ShownPage {
  explicit ShownPage(iQVPlugIn *filter) : filter(filter) {
    parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 700, 700, nullptr, nullptr, nullptr, nullptr);
    RECT area{0, 0, 600, 600};
    // window stays null when Activate does not succeed, which the tests can check for.
    if (filter->Activate(parent, &area, FALSE) == S_OK) filter->GetWindow(&window);
  }
  ~ShownPage() {
    // The page is taken down before its parent window is destroyed.
    filter->Deactivate();
    DestroyWindow(parent);
  }
  // Without a blind there is no panel to search, and the result is null.
  HWND Item(int id) const { return filter->Blind() ? filter->Blind()->FindPanelItem(static_cast<UINT>(id)) : nullptr; }
  iQVPlugIn *filter;
  HWND parent = nullptr, window = nullptr;
};

std::u16string Text(HWND window) {
  WCHAR text[600] = {};
  GetWindowTextW(window, text, 600);
  return text;
}

void Type(HWND edit, const char16_t *text) {
  SetWindowTextW(edit, text);
  // The change notice is sent by hand to the edit's parent, with the control's id in the low word
  // and EN_CHANGE in the high one. SendMessageW returns after the handling, so the settings can be
  // checked right away.
  SendMessageW(GetParent(edit), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(edit), EN_CHANGE),
               reinterpret_cast<LPARAM>(edit));
}

TEST(Page, PanelsFollowTheUserMode) {
  struct Case {
    DWORD mode;
    int panels;
  };
  // User modes 0, 1 and 2 show 1, 3 and 4 panels; mode 6 still has a window and a blind, but no
  // panel in it.
  for (Case c : {Case{0, 1}, Case{1, 3}, Case{2, 4}, Case{6, 0}}) {
    Fixture x(c.mode);
    x.f->Settings().options = plaintext::kOptionMultiple;
    ShownPage page(x.f.filter);
    ASSERT_NE(page.window, nullptr) << c.mode;
    ASSERT_NE(x.f->Blind(), nullptr);
    EXPECT_EQ(x.f->Blind()->PanelCount(), c.panels) << c.mode;
    // In mode 0, control 230 is hidden and the option for multiple, set above before the page was
    // shown, has been cleared by showing it.
    if (c.mode == 0) {
      EXPECT_FALSE(IsWindowVisible(page.Item(230)));
      EXPECT_EQ(x.f->Settings().options & plaintext::kOptionMultiple, 0u);
      // Reading the controls back changes nothing without the separator edit.
      x.f->Settings().field = u";";
      x.f.filter->ReadControls(page.window);
      EXPECT_EQ(x.f->Settings().field, u";");
    }
  }
}

TEST(Page, ExampleOfTheDefaults) {
  Fixture x(2);
  ShownPage page(x.f.filter);
  ASSERT_NE(page.Item(222), nullptr);
  const std::u16string expected = u"Guten Tag!\t\u0414\u043E\u0431\u0440\u044B\u0439 \u0434\u0435\u043D!\r\n"
                                  u"Guten Abend!\t\u0414\u043E\u0431\u0440\u044B\u0439 \u0432\u0435\u0447\u0435\u0440!\r\n";
  EXPECT_EQ(Text(page.Item(222)), expected);
  // The page and ExampleText give the same text: source, tab, target and a line end for each pair.
  EXPECT_EQ(x.f->ExampleText(), expected);
  EXPECT_EQ(SendMessageW(page.Item(223), BM_GETCHECK, 0, 0), BST_CHECKED);
  // While the tab box 223 is checked, the separator edit 202 is disabled.
  EXPECT_FALSE(IsWindowEnabled(page.Item(202)));
}

// An owner window that runs one step when its posted message arrives in the modal loop.
struct StepOwner {
  StepOwner() {
    window = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPED, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
    // The object is stored in the window before the procedure is swapped, so Proc finds it from
    // its first message on.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
  }
  ~StepOwner() { DestroyWindow(window); }
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto *self = reinterpret_cast<StepOwner *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_APP && self && self->step) {
      // The step is moved out and cleared before it runs, so that another WM_APP arriving while it
      // works does not start it again.
      auto step = std::move(self->step);
      self->step = nullptr;
      step();
      return 0;
    }
    return CallWindowProcW(self ? self->previous : DefWindowProcW, window, message, w, l);
  }
  HWND window = nullptr;
  WNDPROC previous = nullptr;
  std::function<void()> step;
};

TEST(Page, ModalPageShowsTheExample) {
  Fixture x(2);
  StepOwner owner;
  std::u16string example;
  int panels = -1;
  bool ran = false;
  // Captures the locals by reference, which holds because DoModal below does not return before the
  // step has run and closed the page.
  owner.step = [&] {
    ran = true;
    if (x.f->Blind()) {
      panels = x.f->Blind()->PanelCount();
      example = Text(x.f->Blind()->FindPanelItem(222));
    }
    HWND page = nullptr;
    x.f.filter->GetWindow(&page);
    HWND frame = page;
    // Up to the frame: the first window that is no child (a popup's parent is its owner).
    while (frame && (GetWindowLongPtrW(frame, GWL_STYLE) & WS_CHILD)) frame = GetParent(frame);
    // Posted and not sent, so the step can finish first; the cancel then ends the modal loop and
    // becomes the result of DoModal.
    PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
  };
  // Waits in the queue until the modal loop fetches it, which is how the step gets to run while
  // the page is up.
  PostMessageW(owner.window, WM_APP, 0, 0);
  EXPECT_EQ(x.f.filter->DoModal(owner.window), IDCANCEL);
  EXPECT_TRUE(ran);
  EXPECT_EQ(panels, 4);
  EXPECT_EQ(example, x.f->ExampleText());
  EXPECT_EQ(example.substr(0, 11), u"Guten Tag!\t");
}

TEST(Page, ParenthesesFollowTheSourceLeftOne) {
  Fixture x(2);
  ShownPage page(x.f.filter);
  Type(page.Item(203), u"\"");
  // One edit of the source's left parenthesis, 203, reaches the source's right one, 204, and the
  // target's pair, 213 and 214.
  for (int id : {203, 204, 213, 214}) EXPECT_EQ(Text(page.Item(id)), u"\"") << id;
  EXPECT_EQ(x.f->Settings().targetRight, u"\"");
  // A right parenthesis of its own does not follow any more.
  Type(page.Item(204), u"]");
  EXPECT_EQ(x.f->Settings().targetRight, u"]");
  // With "]" typed into 204 beforehand, the new left sign still reaches the target's left side but
  // leaves both right ones alone.
  Type(page.Item(203), u"[");
  EXPECT_EQ(x.f->Settings().sourceRight, u"]");
  EXPECT_EQ(x.f->Settings().targetLeft, u"[");
  EXPECT_EQ(x.f->Settings().targetRight, u"]");
  EXPECT_EQ(x.f->ExampleText().substr(0, 12), u"[Guten Tag!]");
}

TEST(Page, HintsNameTheSeparators) {
  Fixture x(2);
  ShownPage page(x.f.filter);
  // An edit of its own: the page's edits carry the page's hints already.
  HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD, 0, 0, 100, 20, page.window, nullptr, nullptr, nullptr);
  // Declared after the page, so the hint is destroyed before the page takes down the window that
  // owns the edit.
  plaintext::CEdHintCString hint;
  hint.Attach(edit);
  // The two characters backslash and t, as a user would type them, not a tab character.
  SetWindowTextW(edit, u"\\t");
  EXPECT_EQ(hint.HintText(), u"(tabulator)");
  for (auto [text, expected] : {std::pair{u" ", u"(space)"}, std::pair{u"\\n", u"(new line)"},
                                std::pair{u"\\r\\n", u"(new line)"}, std::pair{u";", u""}}) {
    SetWindowTextW(edit, text);
    EXPECT_EQ(hint.HintText(), expected) << Narrow(text);
  }
  // Unchecking "Tab" keeps the text and enables the edit.
  SendMessageW(page.Item(223), BM_SETCHECK, BST_UNCHECKED, 0);
  // BM_SETCHECK changes the box without telling its parent, so the click notice is sent
  // separately.
  SendMessageW(GetParent(page.Item(223)), WM_COMMAND, MAKEWPARAM(223, BN_CLICKED),
               reinterpret_cast<LPARAM>(page.Item(223)));
  EXPECT_TRUE(IsWindowEnabled(page.Item(202)));
  EXPECT_EQ(Text(page.Item(202)), u"\\t");
}

TEST(Settings, StoredValuesAndPanelStatesComeBack) {
  Fixture x(2);
  // 300 characters go in and the field keeps the first 255.
  x.Put(u"TrennAusgang", std::u16string(300, u'x'));
  x.Put(u"TrennSegmentKR", u"]");
  x.Put(u"DecodeAusgang", u"2");
  x.Put(u"Options", u"3");
  x.f.filter->LoadFrom(x.document, x.node);
  EXPECT_EQ(x.f->Settings().field, std::u16string(255, u'x'));
  EXPECT_EQ(x.f->Settings().targetRight, u"]");
  EXPECT_EQ(x.f->Settings().decodeSource, 2u);
  EXPECT_EQ(x.f->Settings().decodeTarget, 2u);  // a missing target decoding follows the source one
  EXPECT_EQ(x.f->Settings().options, 3u);
  {
    ShownPage page(x.f.filter);
    ASSERT_NE(x.f->Blind(), nullptr);
    // FALSE closes panel 1; the state is saved while the page is still shown.
    x.f->Blind()->OpenPanel(1, FALSE);
    x.f.filter->OnSaveValues(x.document, x.node);
  }
  EXPECT_EQ(x.Get(u"Options"), u"3");
  // This value was not stored before loading; saving writes out the one taken over from the
  // source.
  EXPECT_EQ(x.Get(u"DecodeZiel"), u"2");
  EXPECT_NE(x.Get(u"blind_state"), u"<none>");
  Fixture y(2);
  // Just the panel states are carried over to the second filter, so the closed panel 1 and the
  // open panel 2 can come from nothing else.
  y.Put(u"blind_state", x.Get(u"blind_state"));
  y.f.filter->LoadFrom(y.document, y.node);
  ShownPage page(y.f.filter);
  ASSERT_NE(y.f->Blind(), nullptr);
  EXPECT_TRUE(y.f->Blind()->GetPanelState(1) & BLIND_CLOSED);
  EXPECT_FALSE(y.f->Blind()->GetPanelState(2) & BLIND_CLOSED);
}

}  // namespace
