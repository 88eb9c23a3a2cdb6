// iDlgProjectSettings: the scripting members.
#include "project/projsettings.h"

#include "project/docpage.h"

#include <interfaces/profile.h>
#include "coretexts.h"
#include "format/printparam.h"
#include "lang/multilang.h"
#include "project/configfiles.h"
#include "dialogs/filedialog.h"
#include "settings/configimporters.h"
#include "settings/dlgappsettings.h"
#include "settings/listpages.h"
#include "settings/templatespage.h"
#include "settings/projectdialog.h"
#include "settings/projecttree.h"
#include "objects/treestate.h"
#include "settings/settingswalks.h"
#include <interfaces/checkrun.h>
#include <interfaces/importfilter.h>
#include <win32/proppage.h>
#include "windows/cmdui.h"
#include "windows/colors.h"
#include "windows/filehelpers.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>
#include <win32/file.h>
#include "automation/dispargs.h"
#include "objects/alloc.h"
#include "objects/guarded.h"
#include "objects/guid.h"
#include "objects/paths.h"
#include "objects/strings.h"
#include "package/docnode.h"
#include "project/adddocs.h"
#include "settings/settingstext.h"
#include "streams/safesave.h"
#include "streams/streamfile.h"

namespace {
// The values are zero-based indexes into the member list. InvokeEx compares them with what
// IndexFromDispId gives for an id, so a new member needs the same position here and in kMembers,
// and kMemberCount has to stay last as the upper bound.
enum Member {
  kDoModal,
  kLoad,
  kSave,
  kNew,
  kNewWizard,
  kImportFiles,
  kFilePair,
  kShowVersion,
  kDefaultProject,
  kAddFile,
  kSaveSettings,
  kIsProjectValid,
  kSourceLCID,
  kTargetLCID,
  kImportPlugin,
  kImportFlags,
  kLoadConfiguration,
  kSaveConfiguration,
  kProjectName,
  kCurrPage,
  kSaveOnClose,
  kEditConfiguration,
  kNoUI,
  kClose,
  kVisible,
  kActivePage,
  kMemberCount
};


// Tests the bit and not the whole value: a combined METHOD | PROPERTYGET call (1 | 2 = 3) passes
// here but is not a method call for IsMethodOnly.
bool IsMethod(WORD kind) { return (kind & DISPATCH_METHOD) != 0; }
// A plain method call of a property (callers that read with METHOD | PROPERTYGET are served).
bool IsMethodOnly(WORD kind) { return (kind & DISPATCH_METHOD) && !(kind & DISPATCH_PROPERTYGET); }
// Assignment by value and by reference both count as a put.
bool IsPut(WORD kind) { return (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0; }
}  // namespace

// ---- scripting ----

HRESULT iDlgProjectSettings::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iDlgProjectSettings::InvokeEx(DISPID id, LCID lcid, WORD kind, DISPPARAMS *params, VARIANT *result,
                                      EXCEPINFO *excep, IServiceProvider *caller) {
  // An id outside this class's range goes to the base class with its id unchanged, so the members
  // that the base defines stay reachable.
  int member = IndexFromDispId(id);
  if (member < 0 || member >= kMemberCount)
    return bDlgSettings::InvokeEx(id, lcid, kind, params, result, excep, caller);
  // The window's own members answer as every scriptable dialog's.
  if (member == kClose || member == kVisible)
    return bDlgSettings::InvokeEx(member == kClose ? 4 : 5, lcid, kind, params, result, excep, caller);
  return Guarded([&] { return Member(member, kind, params, result); });
}

// Runs one member by its index. Most cases check the kind of call first and refuse a wrong one
// with DISP_E_BADCALLEE; the document members and the active page are passed on without that
// check.
HRESULT iDlgProjectSettings::Member(int member, WORD kind, DISPPARAMS *params, VARIANT *result) {
  // A call without parameters may come with a null params, which counts as no arguments, so the
  // flag properties below are then only read.
  UINT argc = params ? params->cArgs : 0;
  switch (member) {
    case kLoad:
    case kSave: {
      if (!IsMethod(kind)) return DISP_E_BADCALLEE;
      String file;
      if (FAILED(GetDispArgText(0, params, file, u""))) return DISP_E_PARAMNOTOPTIONAL;
      HRESULT hr = member == kLoad ? LoadProject(file.Text()) : SaveProject(file.Text());
      // The script gets 1 for S_OK alone. A failure, or a success code such as S_FALSE, comes back
      // as 0 and not as a script error.
      return VariantSetInt(result, hr == S_OK ? 1 : 0);
    }
    case kNew:
      if (!IsMethod(kind)) return DISP_E_BADCALLEE;
      return NewProject();
    case kDefaultProject:
      if (!IsMethod(kind)) return DISP_E_BADCALLEE;
      return ResetToDefault();
    case kAddFile: {
      if (!IsMethod(kind)) return DISP_E_BADCALLEE;
      String file;
      if (FAILED(GetDispArgText(0, params, file, u""))) return DISP_E_PARAMNOTOPTIONAL;
      // The two numbers after the file name are optional and count as 0 when left out.
      AddFile(file.Text(), GetDispArgInt(1, params, 0), GetDispArgInt(2, params, 0));
      return S_OK;
    }
    case kSaveSettings:
      if (!IsMethod(kind)) return DISP_E_BADCALLEE;
      SaveSettings();
      return S_OK;
    case kIsProjectValid:
      if (!IsMethod(kind)) return DISP_E_BADCALLEE;
      return VariantSetInt(result, IsProjectValid() ? 1 : 0);
    case kImportFiles:
    case kFilePair:
    case kSourceLCID:
    case kTargetLCID:
    case kImportPlugin:
    case kImportFlags:
      return DocumentMember(member, params, result);
    case kProjectName:
      // The path is read-only here: a put and a plain method call are refused, while METHOD |
      // PROPERTYGET is served as a read.
      if (IsMethodOnly(kind) || IsPut(kind)) return DISP_E_BADCALLEE;
      return VariantSetString(result, path.c_str());
    case kSaveOnClose:
      if (IsMethodOnly(kind)) return DISP_E_BADCALLEE;
      // An argument is what makes this a change, whatever the kind says. The flag is stored
      // negated: a script value of 1 clears kNoSaveOnClose and 0 sets it, and the result is turned
      // round again, so it reports the state after the change.
      if (argc > 0) {
        if (GetDispArgInt(0, params, 1)) flags &= ~static_cast<DWORD>(kNoSaveOnClose);
        else flags |= kNoSaveOnClose;
      }
      return VariantSetInt(result, (flags & kNoSaveOnClose) ? 0 : 1);
    case kEditConfiguration:
    case kNoUI: {
      if (IsMethodOnly(kind)) return DISP_E_BADCALLEE;
      // Both properties share this code because their bits are stored as they read, unlike
      // kNoSaveOnClose: a nonzero value sets the bit.
      DWORD bit = member == kNoUI ? kNoUserInterface : kConfiguration;
      if (argc > 0) {
        if (GetDispArgInt(0, params, 1)) flags |= bit;
        else flags &= ~bit;
      }
      return VariantSetInt(result, (flags & bit) ? 1 : 0);
    }
    case kDoModal: {
      if (!IsMethod(kind)) return DISP_E_BADCALLEE;
      // The window handle arrives as a 32-bit integer. Going through INT_PTR extends its sign,
      // which is how 64-bit Windows widens a 32-bit handle value.
      HWND owner = reinterpret_cast<HWND>(static_cast<INT_PTR>(GetDispArgInt(0, params, 0)));
      // With a user mode the run has that mode; the previous one is put back afterwards.
      bool withMode = argc > 1;
      // SetUserMode gives back the mode it replaces. That value is kept for the call after the
      // run; without a second argument the mode is not touched at all.
      DWORD before = withMode ? SetUserMode(static_cast<DWORD>(GetDispArgInt(1, params, 0)), 1) : 0;
      int shown = ShowModal(owner);
      if (withMode) SetUserMode(before, 1);
      return VariantSetInt(result, shown);
    }
    case kShowVersion:
      if (!IsMethod(kind)) return DISP_E_BADCALLEE;
      ShowVersion(reinterpret_cast<HWND>(static_cast<INT_PTR>(GetDispArgInt(0, params, 0))));
      return S_OK;
    case kLoadConfiguration:
    case kSaveConfiguration: {
      if (!IsMethod(kind)) return DISP_E_BADCALLEE;
      String file;
      if (FAILED(GetDispArgText(0, params, file, u""))) return DISP_E_PARAMNOTOPTIONAL;
      HRESULT hr = member == kLoadConfiguration ? LoadConfiguration(file.Text())
                                                : SaveDocumentAsConfiguration(file.Text());
      // Running out of memory is raised as an error; any other failure only turns the result into
      // 0.
      if (hr == E_OUTOFMEMORY) return hr;
      return VariantSetInt(result, hr == S_OK ? 1 : 0);
    }
    case kCurrPage: {
      if (IsMethodOnly(kind) || IsPut(kind)) return DISP_E_BADCALLEE;
      if (!result) return E_FAIL;
      // The caller's variant may still hold a value, so it is cleared before its type and pointer
      // are written directly.
      VariantClear(result);
      IDispatch *page = nullptr;
      if (current >= 0 && static_cast<UINT>(current) < pages.Count() && pages[current].page &&
          SUCCEEDED(pages[current].page->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&page))) && page) {
        // The reference from QueryInterface passes to the caller with the variant, so there is no
        // Release here. Without a current page, or with a page that has no IDispatch, the result
        // is VT_NULL and the call still succeeds.
        result->vt = VT_DISPATCH;
        result->pdispVal = page;
      } else {
        result->vt = VT_NULL;
      }
      return S_OK;
    }
    case kActivePage:
      return SettingsActivePage(*this, params, result);
    case kNewWizard: {
      if (!IsMethod(kind)) return DISP_E_BADCALLEE;
      int shown = 0;
      HRESULT hr = RunNewWizard(reinterpret_cast<HWND>(static_cast<INT_PTR>(GetDispArgInt(0, params, 0))), &shown);
      // The HRESULT tells whether the wizard could start with a new project; how the user left it
      // is in shown, so a cancelled wizard returns S_OK with 0.
      if (FAILED(hr)) return hr;
      return VariantSetInt(result, shown);
    }
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

// Answers the members about documents. kImportFiles and kFilePair take an index, the others take
// the document's file name and look it up.
HRESULT iDlgProjectSettings::DocumentMember(int member, DISPPARAMS *params, VARIANT *result) {
  UINT argc = params ? params->cArgs : 0;
  if (member == kImportFiles || member == kFilePair) {
    if (!result) return E_POINTER;
    if (member == kImportFiles && argc == 0) return VariantSetUInt(result, documents.CountActive());
    if (argc == 0) return DISP_E_PARAMNOTOPTIONAL;
    // A missing number falls back to -1, which the range test below treats as not found.
    INT n = GetDispArgInt(0, params, -1);
    const std::u16string *source = nullptr, *partner = nullptr;
    bool found = n >= 0 && documents.GetDocument(static_cast<UINT>(n), &source, &partner);
    if (member == kImportFiles) {
      // The two members differ on a bad index: kImportFiles fails with E_INVALIDARG, while
      // kFilePair gives an empty text, as it does for a document without a partner.
      if (!found) return E_INVALIDARG;
      return VariantSetString(result, source->c_str());
    }
    return VariantSetString(result, found && partner ? partner->c_str() : u"");
  }
  String file;
  if (FAILED(GetDispArgText(0, params, file, u""))) return DISP_E_PARAMNOTOPTIONAL;
  int index = documents.Find(file.Text());
  if (index < 0) return DISP_E_BADINDEX;
  const ProjectDocuments::Document &d = documents.At(static_cast<UINT>(index));
  switch (member) {
    // A stored -1 is given to the script as 0; any other value, such as 1031, goes out as it is.
    case kSourceLCID: return VariantSetInt(result, d.source == -1 ? 0 : d.source);
    case kTargetLCID: return VariantSetInt(result, d.target == -1 ? 0 : d.target);
    case kImportFlags: return VariantSetInt(result, static_cast<INT>(d.flags));
    // Of the members that Member sends here, only kImportPlugin is left. A GUID in braces has 38
    // characters, 39 with the terminating null, so 40 are enough.
    default: {
      WCHAR text[40];
      return VariantSetString(result, GuidToString(d.filter, text, 40));
    }
  }
}
