// The scriptable file dialog: its record keeps every value between runs.
#include "dlgfile.h"

#include <new>
#include <interfaces/proppage.h>
#include "automation/dispargs.h"
#include "objects/factory.h"
#include "objects/unk.h"

namespace {
// Lets a script set up and run the Windows open or save file dialog. A member name is looked up in
// kMembers, its index becomes the DISPID, and InvokeEx branches on that index, so the order of the
// names and the case numbers must change together. The properties read and write the inherited
// file dialog record, which RunModal then shows; values therefore stay set from one run to the
// next. NewObject and the two creators make further objects and drop their own reference once the
// caller holds one.
constexpr const WCHAR *kMembers = u"DoModal,Path,FileName,DefExtension,Filter";
constexpr int kTextRoom = 516;

bool IsMethodCall(WORD flags) { return (flags & DISPATCH_METHOD) != 0; }
bool IsPropertyCall(WORD flags) { return (flags & (DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT)) != 0; }

// The owner: a window handle number, or an object that gives its window.
HWND OwnerFrom(DISPPARAMS *params) {
  VARIANT *arg = GetDispArg(0, params);
  if (!arg) return nullptr;
  // An object argument is asked for IOleWindow first and for IWindow only when that interface is
  // missing; a failing GetWindow leaves the dialog without an owner.
  if (arg->vt == VT_DISPATCH || arg->vt == VT_UNKNOWN) {
    IUnknown *object = arg->vt == VT_DISPATCH ? arg->pdispVal : arg->punkVal;
    HWND window = nullptr;
    IOleWindow *ole = nullptr;
    IWindow *own = nullptr;
    if (object && SUCCEEDED(object->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole))) && ole) {
      if (FAILED(ole->GetWindow(&window))) window = nullptr;
      ole->Release();
    } else if (object && SUCCEEDED(object->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&own))) && own) {
      if (FAILED(own->GetWindow(&window))) window = nullptr;
      own->Release();
    }
    return window;
  }
  // The cast through UINT stops sign extension: a handle number read as -2 becomes 0xFFFFFFFE, not
  // a 64-bit value with all upper bits set.
  INT number = GetDispArgInt(0, params, 0);
  return reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<UINT>(number)));
}

// The argument as text of at most `room` characters.
std::u16string ArgText(DISPPARAMS *params, size_t room) {
  String text;
  // An argument that can't be read as text counts as empty, so a put still reaches the setter,
  // with an empty string.
  if (FAILED(GetDispArgText(0, params, text, u""))) return {};
  std::u16string value = text.Text();
  if (value.size() > room) value.resize(room);
  return value;
}
}  // namespace

iDlgFile::iDlgFile(bool open) : bFileOpen(open) {
  ofn.lStructSize = sizeof(OPENFILENAMEW);
  ofn.hInstance = GetModuleInstance();
  ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING |
              (open ? OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT);
}

HRESULT iDlgFile::QueryInterface(REFIID riid, void **ppv) {
  // The caller receives the IDispatchEx base here, not an iDlgFile pointer, and must treat it as
  // such.
  if (ppv && IsEqualGuid(riid, IID_iDlgFile)) {
    *ppv = static_cast<IDispatchEx *>(this);
    AddRef();
    return S_OK;
  }
  return bDispatch::QueryInterface(riid, ppv);
}

HRESULT iDlgFile::GetDispID(BSTR name, DWORD grfdex, DISPID *id) { return FindDispIDInList(name, grfdex, id, 0, kMembers); }

HRESULT iDlgFile::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                           IServiceProvider *caller) try {
  int member = IndexFromDispId(id);
  if (member < 0 || member > 4) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  if (member == 0) {
    if (!IsMethodCall(flags)) return DISP_E_BADCALLEE;
    return RunModal(params, result);
  }
  if (!IsPropertyCall(flags)) return DISP_E_BADCALLEE;
  // A put doesn't end the call: each case goes on to the read, so a caller that passes a result
  // gets the value as the record now holds it.
  bool put = (flags & DISPATCH_PROPERTYPUT) && params && params->cArgs >= 1;
  switch (member) {
    case 1: {
      if (put) SetInitialFolder(ArgText(params, kTextRoom).c_str());
      WCHAR folder[kTextRoom + 1];
      GetFolder(folder, kTextRoom + 1);
      return result ? VariantSetString(result, folder) : S_OK;
    }
    case 2:
      if (put) SetFileName(ArgText(params, kTextRoom).c_str());
      return result ? VariantSetString(result, GetFileName(0)) : S_OK;
    case 3:
      if (put) {
        DWORD index = SetDefaultExtension(ArgText(params, kTextRoom).c_str());
        // A nonzero return is the filter that goes with the extension; 0 leaves the selected
        // filter as it was.
        if (index) ofn.nFilterIndex = index;
      }
      return result ? VariantSetString(result, ofn.lpstrDefExt ? ofn.lpstrDefExt : u"") : S_OK;
    default:
      if (put) {
        String text;
        // Unlike the other properties, an unreadable argument keeps the current filter. Reading
        // the property gives empty text.
        if (SUCCEEDED(GetDispArgText(0, params, text, u""))) SetFilter(text.Text());
      }
      return result ? VariantSetString(result, u"") : S_OK;
  }
} catch (...) {
  // The try around the whole body turns a failed string allocation into an HRESULT, since no
  // exception may cross a COM call.
  return E_OUTOFMEMORY;
}

HRESULT iDlgFile::RunModal(DISPPARAMS *params, VARIANT *result) {
  ofn.hwndOwner = OwnerFrom(params);
  // A title given for this run only: the previous one comes back afterwards.
  bool titled = params && params->cArgs >= 2;
  // Copied, because SetTitle may replace the text that the record points to.
  std::u16string previous = ofn.lpstrTitle ? ofn.lpstrTitle : u"";
  if (titled) {
    String title;
    if (SUCCEEDED(GetDispArgText(1, params, title, u""))) SetTitle(title.Text());
  }
  BOOL chosen = DoModal();
  if (titled) SetTitle(previous.empty() ? nullptr : previous.c_str());
  return result ? VariantSetInt(result, chosen ? 1 : 0) : S_OK;
}

HRESULT iDlgFile::NewObject(VARIANT *result) {
  if (!result) return E_POINTER;
  auto *copy = new (std::nothrow) iDlgFile(IsOpen());
  if (!copy) return E_OUTOFMEMORY;
  copy->CopyFrom(*this);
  HRESULT hr = VariantSetDispatch(result, copy->AsDispatch());
  // Gives up the creation reference, also after a failure, so that only the variant's reference
  // can keep the copy alive.
  copy->Release();
  return hr;
}

namespace {
HRESULT Create(bool open, IUnknown *outer, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto *made = new (std::nothrow) iDlgFile(open);
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = made->QueryInterface(riid, ppv);
  made->Release();
  return hr;
}
}  // namespace

HRESULT CreateDlgFileOpen(IUnknown *outer, REFIID riid, void **ppv) { return Create(true, outer, riid, ppv); }
HRESULT CreateDlgFileSave(IUnknown *outer, REFIID riid, void **ppv) { return Create(false, outer, riid, ppv); }
