// The TTX filter's result page: the open document's state, its window, and the link to
// the external TTX editor (late-bound by member name).
#include "resultpage.h"

#include <win32/gdi.h>
#include <win32/sysmetrics.h>
#include <win32/user.h>
#include <interfaces/frame.h>
#include "automation/dispcall.h"
#include "dialogs/filedialog.h"
#include "format/printparam.h"
#include "lang/multilang.h"
#include "objects/unk.h"
#include "ttxplugin.h"
#include "objects/decimaltext.h"

namespace {
// Keeps what is known about the open document, shows it in a dialog and drives an external editor
// through late-bound automation calls. The setters only store values, and FillControls copies them
// into the window. OpenInEditor closes the document opened before, opens the working copy together
// with a settings file and selects the current segment; FinishLink saves the editor's changes, and
// Detach ends the link. Host services and the editor link both go through the filter pointer, so
// Bind has to come first.
enum : int {
  kPath = 101,
  kOpenFile = 102,
  kSourceText = 103,
  kSourceLcid = 104,
  kTargetText = 105,
  kTargetLcid = 106,
  kSegmentInfo = 107,
  kTest = 108,
};

// The editor application's release routine: it is asked to quit first.
void QuitApplication(IUnknown *application) {
  CDispCall quit;
  quit.ConstructFromUnknown(application, u"Quit");
  if (quit.IsValid()) quit.Call();
}

// A BSTR may be null for an empty text, and a std::u16string must not be built from a null
// pointer.
std::u16string ExcepText(const BSTR text) { return text ? std::u16string(text) : std::u16string(); }
}  // namespace

CResultPage::CResultPage() : biPropertyPage(u"qvttxi") {}

CResultPage::~CResultPage() {
  // The editor is not asked to close its document here; that is done by Detach.
  ReleaseAndNull(editorDocument);
  ReleaseAndNull(settingsEntry);
}

HRESULT CResultPage::QueryInterface(REFIID riid, void **ppv) {
  // Tested before the base class is asked, so that the base cannot hand the interface out.
  if (ppv && IsEqualGuid(riid, IID_IPropertyPage)) {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  return bDispatch::QueryInterface(riid, ppv);
}

HRESULT CResultPage::GetDispID(BSTR, DWORD, DISPID *) { return E_NOTIMPL; }

HRESULT CResultPage::Construct(DISPPARAMS *, VARIANT *result) { return result ? E_NOINTERFACE : E_POINTER; }

HRESULT CResultPage::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The page reaches the host only between Bind and Detach.
  if (!filter) return E_NOINTERFACE;
  return static_cast<biPropertyPage *>(filter)->QueryHostInterface(riid, ppv);
}

void CResultPage::ClearLanguages() {
  sourceText.clear();
  targetText.clear();
  sourceLcid = targetLcid = 0;
}

// ---- the window ----

bool CResultPage::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  // A new window has no anchors yet. Without this reset FillControls would skip them for a page
  // created a second time.
  placed = false;
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

const DLGTEMPLATE *CResultPage::GetTemplate(DWORD *size) {
  if (size) *size = 0;
  return static_cast<const DLGTEMPLATE *>(TtxTexts().LoadDialogTemplate(102, size));
}

int CResultPage::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  // lstrcpynW cuts the title to capacity - 1 characters and a terminator, so the answer is the
  // length really copied.
  return lstrlenW(lstrcpynW(buffer, TtxTexts().GetString(1001), capacity));
}

int CResultPage::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity) buffer[0] = 0;
  return 0;
}

void CResultPage::FillControls(HWND window) {
  if (!window) return;
  // Later fillings of the same window refresh the texts only; adding the anchors again would
  // register each control twice.
  if (!placed) {
    placed = true;
    static const struct {
      int id;
      DWORD flags;
    } kAnchors[] = {{kPath, 7},       {kSourceText, 7}, {kTargetText, 7}, {kOpenFile, 6},
                    {kSourceLcid, 6}, {kTargetLcid, 6}, {kTest, 3},       {kSegmentInfo, 15}};
    for (const auto &anchor : kAnchors)
      if (HWND control = GetDlgItem(window, anchor.id)) AddResizeItem(control, anchor.flags);
  }
  SetDlgItemTextW(window, kPath, document.c_str());
  SetDlgItemTextW(window, kSourceText, sourceText.c_str());
  SetDlgItemTextW(window, kSourceLcid, DecimalText(static_cast<unsigned>(sourceLcid)).c_str());
  SetDlgItemTextW(window, kTargetText, targetText.c_str());
  SetDlgItemTextW(window, kTargetLcid, DecimalText(static_cast<unsigned>(targetLcid)).c_str());
  if (HWND info = GetDlgItem(window, kSegmentInfo)) {
    // A stock font needs no cleanup by the page. FALSE leaves out the redraw, since the text is
    // set right after.
    SendMessageW(info, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(ANSI_FIXED_FONT)), FALSE);
    CPrintParam parameters;
    parameters.AddUInt(segment.index).AddUInt(segment.begin).AddUInt(segment.end);
    SetWindowTextW(info, TtxTexts().FormatString(1002, parameters));
  }
  // The button stays hidden, yet OnCommand still takes its click and does nothing with it.
  if (HWND test = GetDlgItem(window, kTest)) ShowWindow(test, SW_HIDE);
}

void CResultPage::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  int id = LOWORD(*wParam);
  if ((id == kOpenFile || id == kTest) && HIWORD(*wParam) == BN_CLICKED) {
    if (id == kOpenFile) {
      // An exception must not run out through the window message handling, so it ends here.
      try {
        OpenInEditor(true, true);
      } catch (...) {
      }
    }
    // The click is finished at this point and the base class does not see it.
    SetResult(0);
    return;
  }
  biPropertyPage::OnCommand(wParam, lParam);
}

// ---- messages ----

void CResultPage::ShowMessage(const std::u16string &text) {
  IFrameHost *frame = nullptr;
  // Without a frame, as after Detach, the message is dropped silently.
  if (FAILED(QueryHostInterface(IID_IFrameHost, reinterpret_cast<void **>(&frame))) || !frame) return;
  IFrameStatus *status = nullptr;
  if (SUCCEEDED(frame->GetStatus(IID_IFrameStatus, reinterpret_cast<void **>(&status))) && status) {
    status->SetPaneText(u"", text.c_str());
    status->Release();
    // The value -1 asks Windows for the simple beep instead of a configured system sound.
    MessageBeep(static_cast<UINT>(-1));
  }
  frame->Release();
}

// ---- the editor link ----

IDispatch *CResultPage::EditorApplication(HRESULT *failure) {
  if (!editor) editor = std::make_unique<CComCreator>(&QuitApplication, CLSCTX_LOCAL_SERVER, COINIT_MULTITHREADED);
  IDispatch *application = nullptr;
  HRESULT hr = CreateComObjectByProgId(u"TagEditor.Application", IID_IDispatch,
                                       reinterpret_cast<void **>(&application), editor.get());
  if (SUCCEEDED(hr) && application) {
    // Looking up a member serves as a probe: a held pointer can outlive the editor's process, but
    // then the name can no longer be resolved.
    CDispProperty visible(application, u"Visible");
    if (!visible.IsBound()) {
      // The link to a running editor broke: start a new one.
      ReleaseAndNull(application);
      // All these pointers belong to the lost editor. They are dropped before the second attempt
      // so that nothing of it is used with the new application.
      ReleaseAndNull(settingsEntry);
      ReleaseAndNull(editorDocument);
      editor->Reset();
      hr = CreateComObjectByProgId(u"TagEditor.Application", IID_IDispatch,
                                   reinterpret_cast<void **>(&application), editor.get());
    }
  }
  // Serves both attempts. A success code without a pointer becomes E_FAIL, and *failure is written
  // only in this branch, so callers initialise it.
  if (FAILED(hr) || !application) {
    ReleaseAndNull(application);
    *failure = FAILED(hr) ? hr : E_FAIL;
  }
  return application;
}

bool CResultPage::Position(uint32_t offset, LONG *line, LONG *column) const {
  return filter && filter->SegmentPosition(segment.index, offset, line, column);
}

int CResultPage::OpenInEditor(bool select, bool report) {
  // Asked before the editor is touched, so a refusal leaves the document opened earlier as it was.
  if (!filter || !filter->SizeWarning(document.c_str())) return 0;
  std::u16string path = filter->WorkingCopyFor(document.c_str());
  // The previous editor document is kept until it is closed below (a broken link lets it
  // go at once).
  HRESULT failure = S_OK;
  IDispatch *application = EditorApplication(&failure);
  if (!application) {
    if (report) {
      CPrintParam parameters;
      parameters.AddString(u"TagEditor.Application").AddUInt(static_cast<ULONG>(failure));
      ShowMessage(TtxTexts().FormatString(1004, parameters));
    }
    return 0;
  }
  CDispProperty visible(application, u"Visible"), settingsFiles(application, u"DtdSettingsFiles"),
      documents(application, u"Documents");
  CDispCall open(documents.GetDispatch(), u"Open"), add(settingsFiles.GetDispatch(), u"Add");

  // Has to run before the settings fields are set for the new document: it deletes a temporary
  // settings file and clears both fields, and would otherwise do so to the new file.
  FinishEditorDocument();
  std::u16string settings;
  if (!filter->FindSettingsFile(document.c_str(), settings)) {
    // No settings file was found for this document, so a temporary one is used; the flag tells
    // FinishEditorDocument to delete it.
    settings = filter->DtdList().TemporaryIni();
    temporary = 1;
  }
  settingsFile = settings;

  // Automation writes true as -1 (VARIANT_TRUE).
  visible.PutInt(-1);
  add.AddString(settingsFile.c_str());
  // The result is held by the call object, which ends with this function, so the member needs a
  // reference of its own.
  if (add.Call() == S_OK && add.Result().vt == VT_DISPATCH && add.Result().pdispVal) {
    settingsEntry = add.Result().pdispVal;
    settingsEntry->AddRef();
  }
  open.AddString(path.c_str());
  // When the settings entry could not be had, the document is still opened, with the path as the
  // only argument.
  if (settingsEntry) open.AddObject(settingsEntry);
  HRESULT opened = open.Call();
  if (opened == S_OK && open.Result().vt == VT_DISPATCH && open.Result().pdispVal) {
    editorDocument = open.Result().pdispVal;
    editorDocument->AddRef();
  } else if (SUCCEEDED(opened)) {
    // A success without a document object counts as a failure, because the code below works on
    // editorDocument.
    opened = E_FAIL;
  }
  // Stays 0 unless a selection is made, so an opening with select false answers 0 even when it
  // succeeds.
  int result = 0;
  if (SUCCEEDED(opened)) {
    if (select) {
      LONG line = 0, column = 0, endLine = 0, endColumn = 0;
      // Starts as a failure, so a position that cannot be found is reported in the same way as a
      // failed MoveTo.
      HRESULT moved = E_FAIL;
      if (Position(segment.begin, &line, &column) && Position(segment.end, &endLine, &endColumn)) {
        CDispProperty selection(editorDocument, u"Selection");
        CDispCall moveTo(selection.GetDispatch(), u"MoveTo");
        moveTo.AddInt(line).AddInt(column).AddInt(endLine).AddInt(endColumn).AddInt(3);
        moved = moveTo.Call();
      }
      // Done even when the selection failed, so that the opened document is still activated.
      CDispCall activate(editorDocument, u"Activate");
      activate.Call();
      if (SUCCEEDED(moved)) {
        result = 1;
      } else if (report) {
        CPrintParam parameters;
        parameters.AddString(u"TagEditor.Document.Selection.MoveTo()").AddUInt(static_cast<ULONG>(moved));
        ShowMessage(TtxTexts().FormatString(1003, parameters));
      }
    }
  } else if (report) {
    const EXCEPINFO &error = open.ExceptionInfo();
    std::u16string source = ExcepText(error.bstrSource), description = ExcepText(error.bstrDescription);
    CPrintParam parameters;
    parameters.AddString(source.c_str()).AddString(description.c_str()).AddString(path.c_str());
    tArr<WCHAR> text;
    int length = text.FormatParams(u"%s: %s (%s)", parameters);
    ShowMessage(length > 0 && text.Items() ? std::u16string(text.Items(), static_cast<size_t>(length)) : u"");
  }
  // Gives up only the reference from EditorApplication; the creator object is kept for the next
  // opening.
  application->Release();
  return result;
}

void CResultPage::FinishEditorDocument(bool quit) {
  if (editorDocument) {
    CDispProperty count(editorDocument, u"Count");
    if (count.GetInt() != 0) {
      CDispCall close(editorDocument, u"Close");
      close.Call();
    }
    if (quit) {
      CDispCall quitDocument(editorDocument, u"Quit");
      quitDocument.Call();
    }
    // The counterpart of the Add in OpenInEditor. It needs the editor document and therefore runs
    // before the references are dropped.
    if (settingsEntry) {
      CDispProperty settingsFiles(editorDocument, u"DtdSettingsFiles");
      CDispCall remove(settingsFiles.GetDispatch(), u"Remove");
      remove.AddObject(settingsEntry);
      remove.Call();
    }
  }
  ReleaseAndNull(settingsEntry);
  ReleaseAndNull(editorDocument);
  // A settings file found by FindSettingsFile must survive, so only one flagged as temporary is
  // deleted. Clearing both fields leaves a second call nothing to delete.
  if (temporary && !settingsFile.empty()) DeleteFileW(settingsFile.c_str());
  temporary = 0;
  settingsFile.clear();
}

void CResultPage::FinishLink() {
  if (!filter) return;
  CWorkingCopy &copy = filter->WorkingCopy();
  const WCHAR *copyPath = copy.CopyPath();
  // Without a copy, or when it is gone from the disk, there is nothing to bring back.
  if (!copyPath[0] || GetFileAttributesW(copyPath) == INVALID_FILE_ATTRIBUTES) return;
  if (editorDocument) {
    CDispProperty saved(editorDocument, u"IsSaved");
    // An IsSaved that cannot be bound is not taken as "unsaved". Pending changes are saved first,
    // so that CopyChanged is asked about the final state.
    if (saved.IsBound() && saved.GetInt() == 0) {
      CDispCall save(editorDocument, u"SaveBilingual");
      save.Call();
    }
  }
  if (copy.CopyChanged()) {
    CFileSave dialog(static_cast<IProfileW *>(nullptr));
    // The page window may never have been made or may be destroyed already; then the thread's
    // active window owns the dialog.
    HWND owner = hwnd && IsWindow(hwnd) ? OwnerWindow(hwnd) : GetActiveWindow();
    dialog.SetOwner(owner);
    dialog.SetFilter(TtxTexts().GetString(1009));
    dialog.SetDefaultExtension(u"ttx");
    dialog.SetInitialPath(document.c_str());
    dialog.SetTitle(TtxTexts().GetString(1010));
    // Cancelling returns before the reset, so the working copy is kept with its changes.
    if (dialog.DoModal() != 1) return;
    CDispCall saveAs(editorDocument, u"SaveBilingualAs");
    saveAs.AddString(dialog.FileName());
    saveAs.Call();
  }
  copy.Reset();
}

void CResultPage::Detach() {
  // Closing the document takes calls into the running editor, so it comes before editor.reset().
  FinishEditorDocument(true);
  editor.reset();  // the application quits; COM is ended only on the thread that began it
  document.clear();
  filter = nullptr;
}
