// CResultPage: what the TTX filter knows about its open document (path, the languages
// as read and as resolved, the segment handed out last), scriptable as the filter's
// "ResultPage", and the link to the external TTX editor: the editor application, the
// document opened there and the settings entry it was opened with. Its window (dialog
// 102) shows the document's state and opens it in the editor. It is not a settings
// page: it refuses IPropertyPage.
#pragma once
#include <memory>
#include <string>
#include "automation/comcreator.h"
#include "automation/dispatch.h"
#include "windows/proppage.h"

class iQVTTXPlugIn;

class CResultPage final : public bDispatch, public biPropertyPage {
 public:
  struct SEGMENT_POS {
    uint32_t index, begin, end;
  };

  CResultPage();
  ~CResultPage() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }
  // No script members of its own; a script "new" makes nothing.
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;
  // The filter's host services; none without the filter.
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

  void SetDocument(const WCHAR *path) { document = path ? path : u""; }
  void SetSourceLanguage(const std::u16string &text, LCID lcid) { sourceText = text, sourceLcid = lcid; }
  void SetTargetLanguage(const std::u16string &text, LCID lcid) { targetText = text, targetLcid = lcid; }
  void ClearLanguages();
  void SetSegment(uint32_t index, uint32_t begin, uint32_t end) { segment = SEGMENT_POS{index, begin, end}; }

  const std::u16string &Document() const { return document; }
  const std::u16string &SourceLanguage() const { return sourceText; }
  const std::u16string &TargetLanguage() const { return targetText; }
  LCID SourceLcid() const { return sourceLcid; }
  LCID TargetLcid() const { return targetLcid; }
  SEGMENT_POS Segment() const { return segment; }
  const std::u16string &SettingsFile() const { return settingsFile; }

  // ---- the editor link ----
  void Bind(iQVTTXPlugIn *owner) { filter = owner; }
  // At the filter's end: the editor document closed, the application quit, unbound.
  void Detach();
  // Opens the document in the editor on its working copy; with select the current
  // segment is selected there, with report failures reach the status bar. 1 when the
  // selection was made.
  int OpenInEditor(bool select, bool report);
  // Closes the document opened in the editor and lets its settings entry go; a temporary
  // settings file is deleted. With quit the document is also asked to quit.
  void FinishEditorDocument(bool quit = false);
  // Saves what the editor changed in the working copy (asking where when the copy
  // changed) and lets the working copy go.
  void FinishLink();
  // The text in the first pane of the frame's status part, with a beep.
  void ShowMessage(const std::u16string &text);

  // ---- the page window ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND window) override;
  void ReadControls(HWND) override {}
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;

 private:
  // The application created (or the held one), asked for IDispatch; null on failure
  // with the failure's code.
  IDispatch *EditorApplication(HRESULT *failure);
  // Where the editor should move for offset `offset` of the current segment.
  bool Position(uint32_t offset, LONG *line, LONG *column) const;

  std::u16string document, sourceText, targetText;
  LCID sourceLcid = 0, targetLcid = 0;
  SEGMENT_POS segment{0, 0, 0};
  std::u16string settingsFile;
  LONG temporary = 0;
  // Made by the first opening of the editor, on the thread that opens it, so that COM is
  // entered where the editor is used, not where the filter happens to be made.
  std::unique_ptr<CComCreator> editor;
  IDispatch *editorDocument = nullptr;
  IDispatch *settingsEntry = nullptr;
  iQVTTXPlugIn *filter = nullptr;
  bool placed = false;  // anchors set for the current window
};
