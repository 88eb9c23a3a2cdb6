// iDispatchRichText: the widgets' formatted-text display for scripts and plug-in pages. It
// keeps its own text and formatting runs, writes the whole content as RTF whenever either
// changes and streams it into a rich edit window once a host activates it in place.
// iSelection holds a character range of the control for scripts.
#pragma once
#include "automation/dispatch.h"
#include "objects/arr.h"
#include "olewindow.h"
#include "windows/rtf.h"

class iDispatchRichText;

class iSelection : public bDispatch {
 public:
  static constexpr const WCHAR *kMembers = u"Begin,End,Text";
  explicit iSelection(iDispatchRichText *control) : control(control) {}

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // The control is going: the selection keeps its numbers.
  void Detach() { control = nullptr; }
  DWORD Begin() const { return begin; }
  DWORD End() const { return end; }
  void Set(DWORD from, DWORD to) {
    begin = from;
    end = to;
  }

 protected:
  ~iSelection() override = default;

 private:
  iDispatchRichText *control;
  DWORD begin = 0, end = 0;
};

class iDispatchRichText : public bDispatch, public biOleWindow {
 public:
  static constexpr const WCHAR *kMembers =
      u"Name,Events,Font,Text,Replace,Selection,TextColor,BackColor,SendMessage,ReadOnly,Margins,Underline,Italic,"
      u"Bold,FontFamily,FontSize,Strike,VertAlign,HorzAlign,Transform";
  static constexpr DWORD kDefaultStyle = 0x10211144;

  iDispatchRichText();

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // IOleWindow
  HRESULT GetWindow(HWND *out) override;
  // IOleObject: only in-place activation (-5) makes the window.
  HRESULT DoVerb(LONG verb, MSG *message, IOleClientSite *site, LONG index, HWND parent, LPCRECT rect) override;

  // ---- for the selection and tests ----
  // Replaces begin..end (exchanged when reversed, limited to the text) by the text; the
  // position after the inserted text. The runs keep their positions.
  DWORD ReplaceRange(DWORD begin, DWORD end, const WCHAR *text, DWORD length);
  // The whole content as RTF into the window (nothing without one).
  void RenderText();
  // The selection's range into the window, limited to the text.
  void ApplySelection();
  // The content as RTF bytes (what RenderText streams).
  void WriteRtf(tArr<char> &bytes, int *length);
  const WCHAR *Text() const { return text.Items(); }
  DWORD Length() const { return length; }
  HWND Window() const { return window; }
  DWORD Style() const { return style; }
  CTextFormatter &Formatter() { return formatter; }

  // The messages a script may send: wParam and lParam are plain numbers for each.
  static bool IsScriptMessage(UINT message);

 protected:
  ~iDispatchRichText() override;

 private:
  bool CreateRichEditWindow(DWORD windowStyle, HWND parent, const RECT &rect);
  void SetFormattingRect();
  // The range of arguments i and i + 1 (defaults 0 and the length), ordered and limited.
  void Range(DISPPARAMS *params, UINT i, DWORD *begin, DWORD *end) const;

  IDispatch *events = nullptr;
  CTextFormatter formatter;
  tArr<WCHAR> text;
  DWORD length = 0;
  HWND window = nullptr;
  HMODULE richEdit = nullptr;
  iSelection *selection = nullptr;
  DWORD style = kDefaultStyle;
  int margins[4] = {};
  DWORD options = 0;  // bit 0: special characters shown
  bool fontTaken = false;
};
