/*
 * Keeps the help address pattern, start page, browser program, its parameters and the browser
 * type, and passes them between the profile document, the dialog and scripts. ShowPass and
 * ReadPass copy all five between fields and controls; the button handlers read first and show
 * last, so text being typed survives the refresh. The browser type runs from 0 to 2, and loading,
 * the radio buttons and scripting each keep it in that range. The dialog template is handed out
 * just in the user modes that offer the page.
 */
#include "settings/profilehelppage.h"

#include <vector>
#include <interfaces/drawframe.h>
#include <interfaces/profile.h>
#include <win32/commdlg.h>
#include <win32/shfolder.h>
#include "automation/dispargs.h"
#include "objects/strings.h"
#include "profile.h"
#include "windows/pagehelpers.h"

namespace {
const ProfilePageKind kHelpKind{iProfile_HelpSystem::kTemplate, u"HelpSystem", 1634, &CLSID_iProfile_HelpSystem};
// The names follow the order of the DISPID enum from kDoModal on, so a new member has to be added
// to both at the same place.
const WCHAR kMembers[] = u"DoModal,ContextURL,StartPage,BrowserTyp,BrowserApp,BrowserParams";

std::u16string ReadTextValue(IQVXmlDocument *document, DWORD id) {
  std::vector<WCHAR> buffer(4096);
  // The size is passed in bytes, for a buffer of 4096 characters. Any result but S_OK reads as
  // empty text.
  if (ProfileGetValue(document, id, buffer.data(), static_cast<ULONG>(buffer.size() * sizeof(WCHAR))) != S_OK)
    return {};
  return buffer.data();
}

void WriteTextValue(IQVXmlDocument *document, DWORD id, const std::u16string &text) {
  // The length is in bytes and leaves out the terminator.
  ProfileSetValue(document, id, text.c_str(), static_cast<ULONG>(text.size() * sizeof(WCHAR)));
}

}  // namespace

iProfile_HelpSystem::iProfile_HelpSystem() : tbProfilePage<bDispatch>(kHelpKind) {}

HRESULT iProfile_HelpSystem::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // This interface comes from the second base class, so it is answered here; its references count
  // on the same object through bDispatch.
  if (IsEqualGuid(riid, IID_IOptionalElement)) {
    *ppv = static_cast<IOptionalElement *>(this);
    AddRef();
    return S_OK;
  }
  return tbProfilePage<bDispatch>::QueryInterface(riid, ppv);
}

const DLGTEMPLATE *iProfile_HelpSystem::GetTemplate(DWORD *size) {
  // Set first, so that a page not offered reports size 0 along with its null template.
  if (size) *size = 0;
  return Offered() ? tbProfilePage<bDispatch>::GetTemplate(size) : nullptr;
}

void iProfile_HelpSystem::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *) {
  pattern = ReadTextValue(document, QVPROF_HELPURLFILTER);
  startPage = ReadTextValue(document, QVPROF_STARTPAGE);
  program = ReadTextValue(document, QVPROF_BROWSERAPP);
  int type = 0;
  if (ProfileGetValue(document, QVPROF_USEBROWSER, &type, sizeof type) != S_OK) type = 0;
  if (type < 0 || type > 2) type = 0;
  // Needs the program read above: type 2 without a program to start becomes type 1. Types outside
  // 0 to 2 have already become 0.
  if (type == 2 && program.empty()) type = 1;
  browserType = type;
  parameters = ReadTextValue(document, QVPROF_BROWSERPARAM);
}

void iProfile_HelpSystem::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *) {
  WriteTextValue(document, QVPROF_HELPURLFILTER, pattern);
  WriteTextValue(document, QVPROF_STARTPAGE, startPage);
  WriteTextValue(document, QVPROF_BROWSERAPP, program);
  WriteTextValue(document, QVPROF_BROWSERPARAM, parameters);
  ProfileSetValue(document, QVPROF_USEBROWSER, &browserType, 4);
}

void iProfile_HelpSystem::FillControls(HWND window) {
  if (!window) return;
  ClearResizeItems();
  for (UINT id : {kPattern, kStartPage, kDefaultBrowser, kOtherBrowser, kProgram, kParameters})
    AddResizeItem(GetDlgItem(window, id), 7);
  AddResizeItem(GetDlgItem(window, kBrowse), 6);
  HGDIOBJ fixed = nullptr;
  IDrawFrame *frame = nullptr;
  if (SUCCEEDED(QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame))) && frame) {
    // Both this font and the stock font that stands in for it are used without being deleted here.
    if (FAILED(frame->GetFont(3, &fixed))) fixed = nullptr;
    frame->Release();
  }
  if (!fixed) fixed = GetStockObject(ANSI_FIXED_FONT);
  for (UINT id : {kPattern, kStartPage, kProgram, kParameters})
    SendDlgItemMessageW(window, id, WM_SETFONT, reinterpret_cast<WPARAM>(fixed), TRUE);
  ShowPass(window);
}

void iProfile_HelpSystem::ReadControls(HWND window) {
  // If the window is already gone, the fields keep their last values.
  if (window && IsWindow(window)) ReadPass(window);
  ClearResizeItems();
}

void iProfile_HelpSystem::ShowPass(HWND window) {
  SetDlgItemTextW(window, kPattern, pattern.c_str());
  SetDlgItemTextW(window, kStartPage, startPage.c_str());
  SetDlgItemTextW(window, kProgram, program.c_str());
  SetDlgItemTextW(window, kParameters, parameters.c_str());
  CheckDlgButton(window, kWindowsHelp, browserType == 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window, kDefaultBrowser, browserType == 1 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(window, kOtherBrowser, browserType == 2 ? BST_CHECKED : BST_UNCHECKED);
  // The program, its parameters and the browse button can be used with type 2 alone.
  for (UINT id : {kProgram, kBrowse, kParameters}) EnableWindow(GetDlgItem(window, id), browserType == 2);
}

void iProfile_HelpSystem::ReadPass(HWND window) {
  pattern = ControlText(window, kPattern);
  startPage = ControlText(window, kStartPage);
  program = ControlText(window, kProgram);
  parameters = ControlText(window, kParameters);
  // If no button is checked, browserType keeps its value.
  if (IsDlgButtonChecked(window, kWindowsHelp) == BST_CHECKED)
    browserType = 0;
  else if (IsDlgButtonChecked(window, kDefaultBrowser) == BST_CHECKED)
    browserType = 1;
  else if (IsDlgButtonChecked(window, kOtherBrowser) == BST_CHECKED)
    browserType = 2;
}

void iProfile_HelpSystem::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  UINT id = LOWORD(*wParam);
  UINT code = HIWORD(*wParam);
  if (code == BN_CLICKED && (id == kWindowsHelp || id == kDefaultBrowser || id == kOtherBrowser)) {
    // The clicked button decides the type; the other fields follow at once.
    ReadPass(hwnd);
    // The clicked button's number overrides the type that ReadPass took from the check marks.
    browserType = id == kWindowsHelp ? 0 : id == kDefaultBrowser ? 1 : 2;
    ShowPass(hwnd);
    NotifyDirty();
    return;
  }
  if (code == BN_CLICKED && id == kBrowse) {
    BrowseProgram();
    return;
  }
  tbProfilePage<bDispatch>::OnCommand(wParam, lParam);
}

void iProfile_HelpSystem::BrowseProgram() {
  // Takes in what has been typed, both to start the dialog with it and because ShowPass rewrites
  // the fields at the end, even after a cancel.
  ReadPass(hwnd);
  WCHAR file[MAX_PATH] = {};
  // Cuts a longer program path to 259 characters and the terminator.
  lstrcpynW(file, program.c_str(), MAX_PATH);
  WCHAR folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(hwnd, CSIDL_PROGRAM_FILES, nullptr, 0, folder))) folder[0] = 0;
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  // Climbs to the outermost window, so that the file dialog blocks the whole settings window and
  // not just this page.
  HWND top = hwnd;
  while (HWND parent = ::GetParent(top)) top = parent;
  ofn.hwndOwner = top;
  ofn.lpstrFilter = u"*.*\0*.*\0\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrInitialDir = folder[0] ? folder : nullptr;
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  if (GetOpenFileNameW(&ofn)) {
    program = file;
    NotifyDirty();
  }
  ShowPass(hwnd);
}

HRESULT iProfile_HelpSystem::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  // A name not in the list, or a number below kDoModal, is left to the base class.
  if (name && FindDispIDInList(name, grfdex, id, 0, kMembers) == S_OK && *id >= kDoModal) return S_OK;
  return bDispatch::GetDispID(name, grfdex, id);
}

HRESULT iProfile_HelpSystem::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                      EXCEPINFO *excep, IServiceProvider *caller) try {
  // An argument alone makes the call a write; the invoke flags are not looked at. A write returns
  // the new value, just as a read returns the current one.
  const bool put = params && params->cArgs > 0;
  auto text = [&](std::u16string &value) {
    if (put) {
      String given;
      // An argument that can't be turned into text empties the value.
      value = SUCCEEDED(GetDispArgText(0, params, given, u"")) ? given.Text() : u"";
    }
    return VariantSetString(result, value.c_str());
  };
  switch (id) {
    case kDoModal: {
      // The owner window arrives as a number; without an argument it is null.
      HWND owner = reinterpret_cast<HWND>(static_cast<INT_PTR>(GetDispArgInt(0, params, 0)));
      return VariantSetInt(result, DoModal(owner));
    }
    case kContextURL:
      return text(pattern);
    case kStartPageMember:
      return text(startPage);
    case kBrowserApp:
      return text(program);
    case kBrowserParams:
      return text(parameters);
    case kBrowserTyp:
      if (put) {
        // The default of -1 fails the range test, so an unusable argument, like a 3, leaves the
        // type alone and the current one is returned.
        int type = GetDispArgInt(0, params, -1);
        if (type >= 0 && type <= 2) browserType = type;
      }
      return VariantSetInt(result, browserType);
    default:
      return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  }
} catch (...) {
  // Keeps exceptions, such as those of the string copies, from leaving through the interface.
  return E_OUTOFMEMORY;
}

HRESULT CreateHelpSystemPage(IPropertyPage **page) { return MakeProfilePage<iProfile_HelpSystem>(page); }
