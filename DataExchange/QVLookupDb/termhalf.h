// CLookUpLanguageHalf: one language half of the term editing page with its window parts: the
// data of CTermLanguage (rights, the entry's terms, the typed text, the write-back), the
// properties object of the chosen term, the table control that shows it and the language's
// font. The page tells the half its window and service look-up through vTermHalfPage.
#pragma once
#include <interfaces/tabledata.h>
#include <win32/winmsg.h>

#include "propertiesofterm.h"
#include "termlanguage.h"
#include "toolkit/font.h"

class CmdUI;

// The page's message that a half's current properties changed: wParam the half's LCID.
constexpr UINT WM_LOOKUP_PROPERTIES_CHANGED = WM_USER + 0x2A;

// What a half asks of its page.
class vTermHalfPage {
 public:
  // The page's window, null while it has none.
  virtual HWND HalfPageWindow() = 0;
  // The page's service look-up (the table control comes from here).
  virtual HRESULT HalfService(REFIID riid, void **ppv) = 0;

 protected:
  ~vTermHalfPage() = default;
};

class CLookUpLanguageHalf final : public vPropertiesOfTermOwner, public CTermLanguage {
 public:
  // Window style and control flags of the properties table.
  static constexpr DWORD kGridStyle = 0x50010000, kGridFlags = 0x441F;

  CLookUpLanguageHalf();
  ~CLookUpLanguageHalf() override;

  // Takes the pool (an empty term table on it) and the page.
  void Bind(CStringPool *pool, vTermHalfPage *page);
  // Makes the term equal to the text the current one and shows its properties (a new object
  // read from the server); the new index, -1 when the text is not one of the terms.
  int SelectTerm(const WCHAR *text, LONG entryId, iTableFactory *factory);
  // No current term, no properties, an empty table.
  void ResetProperties();
  // Writes the typed text and the changed properties of the current term (CTermLanguage).
  int CommitTerm(CLookUpQuery &query, LONG entryId, bool add);
  // The combo box's text: written into the control with CMDUI_WRITE, else read from it.
  void ExchangeText(CmdUI *ui);

  // The properties object tells its changes: posted to the page for the current properties
  // while the page has a window.
  void OnPropertiesChanged(iPropertiesOfTerm *properties) override;

  // The language's font description (92 bytes); a font in use stays as it is.
  void SetFontData(const LOGFONTW &description);
  // The table control in the place of the placeholder (destroyed); `origin` is the parent's
  // client origin in screen coordinates. Without a font the half's own is used. The
  // control's window, or null (the placeholder stays when no control could be had).
  HWND CreateGrid(HWND parent, HWND placeholder, POINT origin, HFONT font);
  void ReleaseGrid();
  // Offers the message to the table control while the focus is in it; true when taken.
  bool TranslateAccelerator(MSG *msg);

  // The table control shows the current properties again (reloading its rows).
  void Rebind() { ShowProperties(); }

  iPropertiesOfTerm *Properties() const { return properties; }
  ITableEdit *Grid() const { return grid; }
  iFont *Font() const { return font; }
  DWORD Flags() const { return flags; }

 private:
  void DropProperties();
  void ShowProperties();

  vTermHalfPage *page = nullptr;
  ITableEdit *grid = nullptr;
  iPropertiesOfTerm *properties = nullptr;
  iFont *font;
  DWORD flags = 0;  // bit 0: the grid draws with the half's font
};
