// The widgets' rich-text control in-process: its members with and without a window, the
// messages a script may send, the selection object, and the formatted segment of the error
// list streamed into its window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <win32/controls.h>
#include <win32/richedit.h>
#include <win32/user.h>

#include "richtext.h"
#include "support.h"

namespace {
using widgetstest::Arg;
using widgetstest::Call;
using widgetstest::HostWindow;
using widgetstest::Number;
using widgetstest::Text;

// A property get without the method bit.
HRESULT Get(IDispatch *object, const char16_t *member, VARIANT *result) {
  // Looks the name up first and then calls by id with the property-get flag alone. That makes it
  // possible to see how a member meant to be called as a method answers a plain read.
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR name = const_cast<LPOLESTR>(member);
  HRESULT hr = object->GetIDsOfNames(IID_NULL, &name, 1, 0, &id);
  // An unknown name ends here, with the result not yet initialised, so the caller must not read or
  // clear it.
  if (FAILED(hr)) return hr;
  DISPPARAMS none{};
  VariantInit(result);
  return object->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, result, nullptr, nullptr);
}

struct Control {
  // The script pointer comes from the control and is only borrowed: one Release in the destructor
  // ends both. It relies on rich being declared before object, because members are set up in the
  // order of their declaration.
  Control() : rich(new iDispatchRichText), object(rich->AsDispatch()) {}
  ~Control() { rich->Release(); }
  // In place in the host's window.
  HWND Activate(HostWindow &host, RECT place = RECT{0, 0, 300, 120}) {
    IOleObject *ole = nullptr;
    rich->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole));
    // A fatal check can't be used in a function that returns a value, so a failure is only
    // recorded here and the callers test the returned window.
    EXPECT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, host.window, &place), S_OK);
    ole->Release();
    return rich->Window();
  }
  std::u16string WindowText() {
    // Room for 511 characters and the terminator; longer text would be cut.
    WCHAR buffer[512] = {};
    GetWindowTextW(rich->Window(), buffer, 512);
    return buffer;
  }
  iDispatchRichText *rich;
  IDispatch *object;
};

TEST(RichText, ReplaceAndTextWithoutAWindow) {
  Control c;
  ASSERT_EQ(Call(c.object, u"Text", {u"0123456789"}, nullptr, true), S_OK);
  // Begin 5 and end 2: characters 2 to 4 go.
  ASSERT_EQ(Call(c.object, u"Replace", {u"ab", 5, 2}), S_OK);
  // The positions are put in order first and the end is exclusive, so 5 and 2 mean characters 2, 3
  // and 4. "01" + "ab" + "56789" remains.
  EXPECT_EQ(Text(c.object, u"Text"), u"01ab56789");
  // Equal positions replace nothing and insert the text there. In the next call 99 is past the
  // text and is limited to its end, so the sign is appended.
  ASSERT_EQ(Call(c.object, u"Replace", {u"<", 0, 0}), S_OK);
  ASSERT_EQ(Call(c.object, u"Replace", {u">", 99, 99}), S_OK);
  EXPECT_EQ(Text(c.object, u"Text"), u"<01ab56789>");
  EXPECT_EQ(Text(c.object, u"Name"), u"RichText");
  // Method members called as properties.
  VARIANT r;
  for (const char16_t *member : {u"Replace", u"TextColor", u"Bold", u"FontSize", u"HorzAlign"})
    EXPECT_EQ(Get(c.object, member, &r), DISP_E_BADCALLEE) << qv::ToUtf8(member);
  EXPECT_EQ(Text(c.object, u"Name"), u"RichText");
}

TEST(RichText, ColoursAndSizesOfRanges) {
  Control c;
  ASSERT_EQ(Call(c.object, u"Text", {u"0123456789"}, nullptr, true), S_OK);
  CTextFormatter &f = c.rich->Formatter();
  // No range: the whole text.
  ASSERT_EQ(Call(c.object, u"TextColor", {0xFF}), S_OK);
  // One coloured range makes two runs: the first starts the colour at 0, the second ends it at 10,
  // the length of the text.
  ASSERT_EQ(f.RunCount(), 2u);
  EXPECT_EQ(f.Run(0).position, 0u);
  EXPECT_EQ(f.Run(1).position, 10u);
  // A begin past the text colours nothing.
  Control d;
  ASSERT_EQ(Call(d.object, u"Text", {u"0123456789"}, nullptr, true), S_OK);
  ASSERT_EQ(Call(d.object, u"TextColor", {0xFF, 20}), S_OK);
  EXPECT_EQ(d.rich->Formatter().RunCount(), 0u);
  // The size in points through the font object's DPI ratio.
  ASSERT_EQ(Call(d.object, u"FontSize", {14, 0, 4}), S_OK);
  RTFFONT font{};
  ASSERT_TRUE(d.rich->Formatter().GetFont(d.rich->Formatter().Run(0).font, &font));
  // The expected height comes from the font object's own conversion, so this check holds at any
  // screen resolution.
  EXPECT_EQ(font.font.lfHeight, d.rich->FontObject()->HeightForPoints(14));
  EXPECT_EQ(Text(d.object, u"Name"), u"RichText");
}

TEST(RichText, SendMessageOnlyPlainNumberMessages) {
  Control c;
  VARIANT r;
  // Message, wParam and lParam all have to be given; two arguments are refused before anything
  // else matters.
  EXPECT_EQ(Call(c.object, u"SendMessage", {int(EM_GETLINECOUNT), 0}, &r), DISP_E_BADCALLEE);
  ASSERT_EQ(Call(c.object, u"SendMessage", {int(EM_GETLINECOUNT), 0, 0}, &r), S_OK);
  EXPECT_EQ(r.vt, VT_BOOL);  // no window: false
  EXPECT_EQ(r.boolVal, VARIANT_FALSE);
  // A message whose lParam the window reads as a pointer is never sent.
  EXPECT_EQ(Call(c.object, u"SendMessage", {int(WM_SETTEXT), 0, 1234}, &r), E_ACCESSDENIED);
  EXPECT_EQ(Call(c.object, u"SendMessage", {int(EM_STREAMIN), SF_RTF, 1234}, &r), E_ACCESSDENIED);
  HostWindow host(nullptr);
  ASSERT_EQ(Call(c.object, u"Text", {u"one\ntwo\nthree"}, nullptr, true), S_OK);
  ASSERT_NE(c.Activate(host), nullptr);
  // Two line breaks in the text make three lines. The same message that gave false without a
  // window now returns the window's count.
  EXPECT_EQ(Number(c.object, u"SendMessage", {int(EM_GETLINECOUNT), 0, 0}), 3);
  EXPECT_EQ(Call(c.object, u"SendMessage", {int(EM_EXSETSEL), 0, 1234}, &r), E_ACCESSDENIED);
}

TEST(RichText, WindowFollowsTextSelectionMarginsAndReadOnly) {
  Control c;
  // The read-only state, the text and the selection are all set before there is a window. The
  // control has to remember them and apply them when it is activated.
  ASSERT_EQ(Call(c.object, u"ReadOnly", {1}, nullptr, true), S_OK);
  ASSERT_EQ(Call(c.object, u"Text", {u"0123456789"}, nullptr, true), S_OK);
  VARIANT selection;
  ASSERT_EQ(Call(c.object, u"Selection", {}, &selection), S_OK);
  ASSERT_EQ(selection.vt, VT_DISPATCH);
  ASSERT_EQ(Call(selection.pdispVal, u"Begin", {3}, nullptr, true), S_OK);
  ASSERT_EQ(Call(selection.pdispVal, u"End", {8}, nullptr, true), S_OK);
  HostWindow host(nullptr);
  HWND window = c.Activate(host);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(GetWindowLongPtrW(window, GWL_STYLE) & ES_READONLY);
  EXPECT_EQ(c.WindowText(), u"0123456789");
  CHARRANGE range{};
  SendMessageW(window, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.cpMin, 3);
  EXPECT_EQ(range.cpMax, 8);
  // A shorter text: the selection is limited to it.
  ASSERT_EQ(Call(c.object, u"Text", {u"abcde"}, nullptr, true), S_OK);
  EXPECT_EQ(c.WindowText(), u"abcde");
  SendMessageW(window, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.cpMin, 3);
  // The begin at 3 still fits into five characters, while the end is brought back from 8 to 5.
  EXPECT_EQ(range.cpMax, 5);
  // The selection's text replaced: the window shows it.
  ASSERT_EQ(Call(selection.pdispVal, u"Begin", {1}, nullptr, true), S_OK);
  ASSERT_EQ(Call(selection.pdispVal, u"End", {3}, nullptr, true), S_OK);
  ASSERT_EQ(Call(selection.pdispVal, u"Text", {u"XYZ"}, nullptr, true), S_OK);
  EXPECT_EQ(c.WindowText(), u"aXYZde");
  // Characters 1 and 2 of "abcde" were replaced by three, so the end moves from 3 to 1 + 3 = 4 and
  // the selection covers the new text.
  EXPECT_EQ(Number(selection.pdispVal, u"End"), 4);
  // Margins reach the formatting rectangle.
  ASSERT_EQ(Call(c.object, u"Margins", {5, 6, 7, 8}), S_OK);
  RECT client{}, format{};
  GetClientRect(window, &client);
  SendMessageW(window, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  // The margins are given as left, top, right and bottom. Left and top are added to the client
  // rectangle, right and bottom taken away from it.
  EXPECT_EQ(format.left, client.left + 5);
  EXPECT_EQ(format.top, client.top + 6);
  EXPECT_EQ(format.right, client.right - 7);
  EXPECT_EQ(format.bottom, client.bottom - 8);
  // Switching read-only off has to change the style of the window that already exists, not just
  // the stored value.
  ASSERT_EQ(Call(c.object, u"ReadOnly", {0}, nullptr, true), S_OK);
  EXPECT_FALSE(GetWindowLongPtrW(window, GWL_STYLE) & ES_READONLY);
  EXPECT_EQ(Text(c.object, u"Name"), u"RichText");
  VariantClear(&selection);
}

TEST(RichText, SelectionOutlivesItsControl) {
  VARIANT selection;
  {
    Control c;
    ASSERT_EQ(Call(c.object, u"Text", {u"0123456789"}, nullptr, true), S_OK);
    ASSERT_EQ(Call(c.object, u"Selection", {}, &selection), S_OK);
    ASSERT_EQ(Call(selection.pdispVal, u"Begin", {2}, nullptr, true), S_OK);
    // The end is limited when it is set, which is why it still reads as 10 after the control has
    // gone.
    ASSERT_EQ(Call(selection.pdispVal, u"End", {40}, nullptr, true), S_OK);  // limited to the text
    EXPECT_EQ(Text(selection.pdispVal, u"Text"), u"23456789");
  }
  VARIANT r;
  // The selection object keeps its two positions itself but has to ask the control for the text.
  // After the control is gone, the text fails while begin and end can still be read.
  EXPECT_EQ(Call(selection.pdispVal, u"Text", {}, &r), E_FAIL);
  EXPECT_EQ(Number(selection.pdispVal, u"Begin"), 2);
  EXPECT_EQ(Number(selection.pdispVal, u"End"), 10);
  VariantClear(&selection);
}

// The error list's formatted segment (highlighted, red and wavy-underlined ranges, specials
// shown) streamed into the control's window gives back its text and its runs' colours.
TEST(RichText, FormattedSegmentStreamsIntoTheWindow) {
  Control c;
  // The accented letter lies outside ASCII, so it also checks how such characters survive the
  // stream. "Check" is 0 to 5, the accented word 10 to 14 and "now" 15 to 18, with exclusive ends.
  const std::u16string segment = u"Check the caf\u00e9 now";
  ASSERT_EQ(Call(c.object, u"Text", {segment.c_str()}, nullptr, true), S_OK);
  ASSERT_EQ(Call(c.object, u"BackColor", {int(RGB(255, 255, 0)), 0, 5}), S_OK);
  ASSERT_EQ(Call(c.object, u"TextColor", {int(RGB(255, 0, 0)), 10, 14}), S_OK);
  ASSERT_EQ(Call(c.object, u"Underline", {1, 15, 18}), S_OK);
  HostWindow host(nullptr);
  HWND window = c.Activate(host);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(c.WindowText(), segment);
  // Selects the single character at the position and asks the window for its format. This moves
  // the window's selection, so it belongs after the checks that depend on one.
  auto formatAt = [&](LONG at) {
    CHARRANGE one{at, at + 1};
    SendMessageW(window, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&one));
    CHARFORMAT2W format{};
    // The control tells the versions of this structure apart by its size, so it must be set before
    // the message is sent.
    format.cbSize = sizeof format;
    SendMessageW(window, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    return format;
  };
  EXPECT_EQ(formatAt(1).crBackColor, RGB(255, 255, 0));
  EXPECT_EQ(formatAt(11).crTextColor, RGB(255, 0, 0));
  // Position 7 lies in "the", between the formatted ranges, and shows that colour and underline
  // end where they should.
  EXPECT_NE(formatAt(7).crTextColor, RGB(255, 0, 0));
  EXPECT_TRUE(formatAt(16).dwEffects & CFE_UNDERLINE);
  EXPECT_FALSE(formatAt(7).dwEffects & CFE_UNDERLINE);
}

}  // namespace

namespace {

// The bytes the control streams for a formatted paragraph, with the font object's face and
// size as the default font.
TEST(RichText, StreamedRtfBytes) {
  Control c;
  LOGFONTW font = c.rich->FontObject()->Description();
  // At 96 dots per inch 13 pixels are 9.75 points, which rounds to 10. RTF counts in half points,
  // hence \fs20 in the expected text.
  font.lfHeight = -13;
  font.lfWeight = 400;
  // Twelve bytes are the five letters and the terminator, at two bytes each.
  std::memcpy(font.lfFaceName, u"Arial", 12);
  c.rich->FontObject()->SetDescription(font);
  ASSERT_EQ(Call(c.object, u"Text", {u"Quality check"}, nullptr, true), S_OK);
  ASSERT_EQ(Call(c.object, u"TextColor", {0xFF, 2, 5}), S_OK);
  // A COLORREF keeps red in the lowest byte, so 0xFFFF00 is green and blue and appears as the last
  // entry of the colour table. 0xFF in the line above is red.
  ASSERT_EQ(Call(c.object, u"BackColor", {0xFFFF00, 6, 9}), S_OK);
  ASSERT_EQ(Call(c.object, u"Bold", {1, 0, 4}), S_OK);
  ASSERT_EQ(Call(c.object, u"FontSize", {14, 10, 13}), S_OK);
  ASSERT_EQ(Call(c.object, u"HorzAlign", {1}), S_OK);
  tArr<char> bytes;
  int length = 0;
  c.rich->WriteRtf(bytes, &length);
  // Built from the returned length, so the comparison doesn't depend on a terminator in the array.
  const std::string rtf(bytes.Items(), size_t(length));
  // The ranges overlap, so each change appears where it starts or ends: red begins at 2, bold ends
  // at 4, red ends at 5, the background covers 6 to 9, and 14 points (\fs28) begin at 10.
  // Alignment 1 is written as \qc.
  EXPECT_EQ(rtf,
            "{\\rtf1\\ansi \r\n{\\fonttbl\r\n{\\f1 \\fswiss\\fcharset0 Arial;}{\\f2 \\fswiss\\fcharset1 Arial;}"
            "{\\f3 \\fswiss\\fcharset1 Arial;}}\r\n"
            "{\\colortbl \\red0\\green0\\blue0;\\red255\\green255\\blue255;\\red255\\green0\\blue0;"
            "\\red0\\green255\\blue255;}\r\n"
            "\\f1\\fs20\\cf0\\highlight1\\b\\qc Qu\\cf2 al\\b0 i\\cf0 t\\highlight3 y c\\highlight1 h\\fs28 eck}");
}

}  // namespace
