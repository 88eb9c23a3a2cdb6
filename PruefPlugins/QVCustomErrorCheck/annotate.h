// iSegmentAnnotation: the page on which the user marks a user-defined error on one
// segment: a group (type), a message and the marked part of the target text. Text
// dropped from other programs onto the group or message field fills it.
#pragma once
#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include <win32/oledrag.h>
#include "automation/dispatch.h"
#include "objects/filteredtext.h"
#include "windows/mmlstatic.h"
#include "windows/proppage.h"

class iQVPlugIn;

class iSegmentAnnotation : public bDispatch, public biPropertyPage, public IDropTarget {
 public:
  enum : UINT { kHelp = 100, kGroup = 102, kMessage = 104, kSelection = 105, kTemplate = 101 };

  explicit iSegmentAnnotation(iQVPlugIn *plugin);
  ~iSegmentAnnotation() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- scripting: "Name"; the script's "new" makes another page for the same plug-in ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // The segment's target text reduced by its tags, and the display's selection (full
  // target positions).
  void SetSegment(const SEGMENT_DATA &segment, LONG start, LONG length);
  const std::u16string &PageText() const { return pageText; }
  LONG SelectionStart() const { return selectionStart; }
  LONG SelectionLength() const { return selectionLength; }
  int Segment() const { return segmentIndex; }
  const std::u16string &GroupText() const { return groupText; }
  const std::u16string &MessageText() const { return messageText; }
  // The full-target range of a range of the page text.
  void ToTarget(LONG start, LONG length, LONG *outStart, LONG *outLength) const;

  // ---- IPropertyValidate ----
  HRESULT Validate() override;
  HRESULT SaveValues() override;
  // ---- IDropTarget ----
  HRESULT DragEnter(IDataObject *data, DWORD keys, POINTL point, DWORD *effect) override;
  HRESULT DragOver(DWORD keys, POINTL point, DWORD *effect) override;
  HRESULT DragLeave() override { return S_OK; }
  HRESULT Drop(IDataObject *data, DWORD keys, POINTL point, DWORD *effect) override;
  // The text a data object offers: CF_UNICODETEXT, else CF_TEXT in the ANSI code page.
  static bool DroppedText(IDataObject *data, std::u16string &text);

  // ---- the page base ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnNcDestroy() override;
  void OnGroupNotify(WPARAM *wParam, LPARAM *lParam);

 private:
  // The control under a screen point: 102, 104 or 0.
  UINT DropControl(POINTL point) const;
  void FillMessages();

  iQVPlugIn *plugin;
  int segmentIndex = -1;
  LONG selectionStart = 0, selectionLength = 0;  // page-text positions once the page ran
  bool selectionInPage = false;                  // the selection was read from the edit box
  std::u16string pageText;
  std::vector<WCHAR> fullText;
  std::vector<DWORD> fullClasses;
  CFilteredText textMap;
  std::u16string groupText, messageText;
  HFONT editFont = nullptr;
  CMMLStatic helpLabel;
  bool dropRegistered = false;

  static MessageMap map_;
  static MessageMapEntry entries_[1];
};
