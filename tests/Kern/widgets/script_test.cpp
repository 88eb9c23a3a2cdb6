// The widgets driven by a JScript script through the control container as a named item:
// a tree-list view over a table, its font before and after the window is made, and its
// column widths as text.
#include <gtest/gtest.h>
#include <interfaces/treelist.h>
#include <win32/module.h>
#include <win32/oleinplace.h>
#include <win32/user.h>
#include <win32/richedit.h>
#include <win32/controls.h>
#include <string>

#include "objects/module.h"
#include "support.h"
#include "support/script_env.h"
#include "user/golden.h"

namespace {
using widgetstest::FakeTable;
using widgetstest::HostWindow;

// The script sizes the font and hands the view its data before a window exists. In-place
// activation then makes the window, after which the size is fixed while the colour can still
// change. That order is what the test checks, so moving a step across the DoVerb call changes what
// it proves.
TEST(WidgetsScript, TreeListViewOverATable) {
  HMODULE module = LoadLibraryW(u"QVWidgets.dll");
  ASSERT_NE(module, nullptr);
  // The entry point is asked for IID_IDispatch with GUID_NULL, and the object it returns serves
  // directly as the script's container instead of a class factory. The test holds one reference to
  // it and drops it at the end.
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  IDispatch *container = nullptr;
  ASSERT_EQ(get(GUID_NULL, IID_IDispatch, reinterpret_cast<void **>(&container)), S_OK);
  FakeTable *table = new FakeTable(3, 4);
  // Must be set before the script sees the table: FakeTable refuses IID_IDispatch while this is
  // false.
  table->scriptable = true;
  {
    // The inner block ends the script, and the references taken inside it, before the table and
    // container are released below.
    qvtest::Script script;
    // Each object is registered twice under one name: the site holds the pointer, and the engine
    // learns that the name exists. The two names must match for the script to reach the object.
    script.site->AddItem(u"widgets", container);
    // FakeTable has three interface bases, so the cast picks the IDispatch part explicitly.
    script.site->AddItem(u"table", static_cast<IDispatch *>(table));
    ASSERT_EQ(script.engine->AddNamedItem(u"widgets", SCRIPTITEM_ISVISIBLE), S_OK);
    ASSERT_EQ(script.engine->AddNamedItem(u"table", SCRIPTITEM_ISVISIBLE), S_OK);
    ASSERT_EQ(script.Run(u"var v = widgets.TreeListView;\n"
                         u"v.Font.Size = 12;\n"
                         u"var h = v.DataHandler(table);\n"
                         u"h.ShowColumns(2, 0);\n"
                         u"v.DataSource = h;\n"),
              S_OK);
    EXPECT_EQ(script.EvalText(u"v.Name"), u"TreeListView");
    EXPECT_EQ(script.EvalText(u"v.Font.Size"), u"12");

    VARIANT view;
    // The variant holds its own reference to the view, which VariantClear gives back at the end of
    // the block.
    ASSERT_EQ(script.Eval(u"v", &view), S_OK);
    ASSERT_EQ(view.vt, VT_DISPATCH);
    IOleObject *ole = nullptr;
    ASSERT_EQ(view.pdispVal->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole)), S_OK);
    HostWindow host(nullptr, 300, 140);
    RECT r{0, 0, 300, 140};
    // In-place activation makes the view's window, so everything up to here ran without one and
    // everything below runs against a live one.
    ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.window, &r), S_OK);

    // One evaluation sets the text and reads it back, so the value must survive the round trip
    // unchanged.
    EXPECT_EQ(script.EvalText(u"v.TableState = '64000000FA000000'; v.TableState"), u"64000000FA000000");
    // The script catches the error itself and turns it into a word. Uncaught, the refused
    // assignment would fail the whole evaluation and leave no text to compare.
    EXPECT_EQ(script.EvalText(u"(function () { try { v.Font.Size = 14; return 'changed'; } "
                              u"catch (e) { return 'refused'; } })()"),
              u"refused");
    EXPECT_EQ(script.EvalText(u"v.Font.Color = 255; v.Font.Color"), u"255");
    // Neither the refused 14 nor the accepted colour change disturbed the size set before
    // activation.
    EXPECT_EQ(script.EvalText(u"v.Font.Size"), u"12");

    HWND window = nullptr;
    IOleWindow *ow = nullptr;
    ASSERT_EQ(view.pdispVal->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ow)), S_OK);
    ASSERT_EQ(ow->GetWindow(&window), S_OK);
    // Pending messages, such as paints, are handled first so that the comparison sees the window
    // in its settled state.
    widgetstest::Pump();
    usertest::ExpectMatchesGolden(window, "widgets_script_treelist");
    DestroyWindow(window);
    ow->Release();
    ole->Release();
    VariantClear(&view);
  }
  table->Release();
  container->Release();
}

}  // namespace

namespace {

// The RTF the control streams, read back from its window as the window keeps it.
std::string StreamedOut(HWND window) {
  // The callback runs inside the SendMessageW call below, so the address of this local stays valid
  // for as long as the control uses it.
  std::string bytes;
  EDITSTREAM stream{};
  stream.dwCookie = reinterpret_cast<DWORD_PTR>(&bytes);
  // A lambda without captures converts to the plain function pointer the structure needs. The
  // string therefore travels through the cookie.
  stream.pfnCallback = [](DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG *done) -> DWORD {
    // The control may deliver the stream in several pieces, so each one is appended by its byte
    // count; the buffer is not treated as a terminated string.
    reinterpret_cast<std::string *>(cookie)->append(reinterpret_cast<const char *>(buffer), size_t(count));
    *done = count;
    // Zero tells the control to go on; any other value would end the stream early.
    return 0;
  };
  SendMessageW(window, EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&stream));
  return bytes;
}

// A script formats a paragraph range by range; a host window activates the control: the
// window holds the control's text with the coloured, bold, larger and centred runs and the
// special characters drawn; the selection's text replaces the range on screen.
TEST(WidgetsScript, RichTextFormatsAParagraph) {
  HMODULE module = LoadLibraryW(u"QVWidgets.dll");
  ASSERT_NE(module, nullptr);
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  IDispatch *container = nullptr;
  ASSERT_EQ(get(GUID_NULL, IID_IDispatch, reinterpret_cast<void **>(&container)), S_OK);
  {
    qvtest::Script script;
    script.site->AddItem(u"widgets", container);
    ASSERT_EQ(script.engine->AddNamedItem(u"widgets", SCRIPTITEM_ISVISIBLE), S_OK);
    // The doubled backslash leaves \t for the script, which makes it one tab character. Together
    // with the two spaces after "of" it gives the transform special characters to show. All
    // formatting is applied before a window exists, so activation has to carry it over.
    ASSERT_EQ(script.Run(u"var r = widgets.RichText;\n"
                         u"r.Font.Name = 'DejaVu Sans'; r.Font.Size = 10;\n"
                         u"r.Text = 'Quality check\\tof  the translation';\n"
                         u"r.TextColor(0xFF, 2, 5);\n"
                         u"r.BackColor(0xFFFF00, 6, 9);\n"
                         u"r.Bold(1, 0, 4);\n"
                         u"r.FontSize(14, 10, 20);\n"
                         u"r.HorzAlign(1);\n"
                         u"r.Transform = 1;\n"),
              S_OK);
    EXPECT_EQ(script.EvalText(u"r.Name"), u"RichText");
    EXPECT_EQ(script.EvalText(u"r.Transform ? 'shown' : 'plain'"), u"shown");
    VARIANT control;
    ASSERT_EQ(script.Eval(u"r", &control), S_OK);
    ASSERT_EQ(control.vt, VT_DISPATCH);
    IOleObject *ole = nullptr;
    ASSERT_EQ(control.pdispVal->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole)), S_OK);
    HostWindow host(nullptr, 420, 120);
    RECT r{0, 0, 420, 120};
    ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.window, &r), S_OK);
    HWND window = nullptr;
    IOleWindow *ow = nullptr;
    ASSERT_EQ(control.pdispVal->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ow)), S_OK);
    ASSERT_EQ(ow->GetWindow(&window), S_OK);
    // The text is 33 characters long, so 128 units leave ample room for it and its terminator.
    WCHAR text[128] = {};
    GetWindowTextW(window, text, 128);
    // The special characters are shown as glyphs in their place: the text keeps its length.
    EXPECT_EQ(std::u16string(text).size(), script.EvalText(u"r.Text").size());
    const std::string rtf = StreamedOut(window);
    // RTF marks a centred paragraph with \qc, the result of HorzAlign(1).
    EXPECT_NE(rtf.find("\\qc"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\b"), std::string::npos) << rtf;
    // RTF counts font sizes in half points, so the script's size 14 appears as 28.
    EXPECT_NE(rtf.find("\\fs28"), std::string::npos) << rtf;
    // Colours are packed with red in the lowest byte: 0xFF is pure red, and the background
    // 0xFFFF00 is green 255 and blue 255 with no red, as the next check expects.
    EXPECT_NE(rtf.find("\\red255\\green0\\blue0"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\red0\\green255\\blue255"), std::string::npos) << rtf;
    widgetstest::Pump();
    // The picture is compared before the selection edit below changes the text.
    usertest::ExpectMatchesGolden(window, "widgets_script_richtext");
    // The selection replaces its range on screen.
    ASSERT_EQ(script.Run(u"var s = r.Selection; s.Begin = 0; s.End = 7; s.Text = 'Final';"), S_OK);
    GetWindowTextW(window, text, 128);
    // Eleven characters cover "Final", the dot and "check" (5 + 1 + 5). The range 0 to 7 took out
    // exactly the seven letters of "Quality", so End is one past the last character replaced.
    EXPECT_EQ(std::u16string(text).substr(0, 11), u"Final\u00b7check");  // the space shown as a dot
    // The selection follows its new text: End moves from 7 to 5, the length of "Final".
    EXPECT_EQ(script.EvalText(u"s.End"), u"5");
    // Both pointers are released here because the second control reuses the variables.
    ow->Release();
    ole->Release();
    VariantClear(&control);
    // Read-only before the window exists: a read-only window.
    ASSERT_EQ(script.Run(u"var q = widgets.RichText; q.ReadOnly = true; q.Text = 'fixed';"), S_OK);
    VARIANT second;
    ASSERT_EQ(script.Eval(u"q", &second), S_OK);
    // The second control is activated in the same host window and rectangle as the first.
    ASSERT_EQ(second.pdispVal->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole)), S_OK);
    ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.window, &r), S_OK);
    ASSERT_EQ(second.pdispVal->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ow)), S_OK);
    HWND fixed = nullptr;
    ASSERT_EQ(ow->GetWindow(&fixed), S_OK);
    // The property was set when there was no window, so the style bit shows that activation
    // applied it.
    EXPECT_TRUE(GetWindowLongPtrW(fixed, GWL_STYLE) & ES_READONLY);
    ow->Release();
    ole->Release();
    VariantClear(&second);
  }
  container->Release();
}

}  // namespace
