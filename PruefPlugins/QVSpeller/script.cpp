// The spell check's scripting members.
#include <new>
#include <win32/user.h>
#include "automation/dispargs.h"
#include "dicedit.h"
#include "objects/guarded.h"
#include "plugin.h"

namespace {
// The position of a name here is its index in the enum below, which InvokeEx switches on. Keep
// both in the same order: "DoModal" is sixth, so kDoModal must be 5.
constexpr const WCHAR *kPluginMembers =
    u"Version,SourceDictionary,TargetDictionary,DictionaryEditor,DictionaryPath,DoModal,PathBinaries";
enum : int { kVersion = 0, kSourceDictionary, kTargetDictionary, kDictionaryEditor, kDictionaryPath, kDoModal,
             kPathBinaries };
constexpr const WCHAR *kVersionText = u"1.000.000 (hunspell: 1.3.2)";
}  // namespace

// The owner window of argument i: a handle as a number, or an object's window.
HWND WindowArgument(UINT i, DISPPARAMS *params) {
  if (!params || i >= params->cArgs) return nullptr;
  // COM passes arguments in reverse order: of three arguments, argument 0 sits in rgvarg[2].
  const VARIANT &arg = params->rgvarg[params->cArgs - 1 - i];
  HWND window = nullptr;
  if (arg.vt == VT_I4 || arg.vt == VT_I8 || arg.vt == VT_INT || arg.vt == VT_UI4) {
    window = reinterpret_cast<HWND>(static_cast<intptr_t>(GetDispArgInt(i, params, 0)));
  } else if ((arg.vt == VT_DISPATCH || arg.vt == VT_UNKNOWN) && arg.punkVal) {
    IOleWindow *ole = nullptr;
    if (SUCCEEDED(arg.punkVal->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole))) && ole) {
      ole->GetWindow(&window);
      ole->Release();
    }
  }
  // A number may be a handle whose window is gone, so it is tested here; callers get a live window
  // or null.
  return window && IsWindow(window) ? window : nullptr;
}

HRESULT iQVPlugIn::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!name || !id) return E_POINTER;
  return FindDispIDInList(name, grfdex | fdexNameCaseInsensitive, id, 0, kPluginMembers);
}

// Property reads and writes are told apart by whether an argument came along, not by flags. Ids
// outside the list go on to the base class.
HRESULT iQVPlugIn::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                            IServiceProvider *caller) {
  return Guarded([&]() -> HRESULT {
    bool hasArgument = params && params->cArgs > 0;
    switch (IndexFromDispId(id)) {
      case kVersion: return VariantSetString(result, kVersionText);
      case kSourceDictionary: return InvokeDictionary(0, flags, params, result);
      case kTargetDictionary: return InvokeDictionary(1, flags, params, result);
      case kDictionaryEditor: {
        auto *editor = new (std::nothrow) iDictionaryEditor(dictionaryPath, host, static_cast<IPlugIn *>(this));
        if (!editor) return E_OUTOFMEMORY;
        HRESULT hr = VariantSetDispatch(result, editor->AsDispatch());
        // Drops the reference from new; what was put into result keeps the editor alive. If that
        // failed, this is also the clean-up.
        editor->Release();
        return hr;
      }
      case kDictionaryPath: {
        if (hasArgument) {
          String text;
          // Text that can't be converted leaves the path as it was, and the call still answers
          // with the current path.
          if (SUCCEEDED(GetDispArgText(0, params, text, nullptr))) dictionaryPath = text.Text();
        }
        return VariantSetString(result, dictionaryPath.c_str());
      }
      case kDoModal: return VariantSetInt(result, DoModal(WindowArgument(0, params)));
      case kPathBinaries: {
        // Kept for scripts that set it; modules load only from this module's folder or
        // the program's, never from a folder a script names.
        if (hasArgument) {
          String text;
          if (SUCCEEDED(GetDispArgText(0, params, text, nullptr))) binariesFolder = text.Text();
        }
        // result is left untouched, so a script reading this member gets no value back.
        return S_OK;
      }
      default: return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
  });
}

// Serves the source (target 0) and target (1) dictionary. An argument is set first, then the
// side's dictionary is returned if a result is wanted, so one call can do both.
HRESULT iQVPlugIn::InvokeDictionary(int target, WORD, DISPPARAMS *params, VARIANT *result) {
  CDictLanguage &side = Side(target);
  if (params && params->cArgs > 0) {
    iDictionary *given = nullptr;
    // An argument that is no dictionary fails the call before the side is touched, so its old
    // dictionary stays.
    if (FAILED(QueryDispArg(0, params, IID_iDictionary, reinterpret_cast<void **>(&given))) || !given) return E_FAIL;
    side.SetDictionary(given);
    given->Release();
  }
  if (!result) return S_OK;
  iDictionary *dictionary = side.Dictionary();
  if (!dictionary) {
    // Reading a side without a dictionary creates one and stores it in the side, so what the
    // script changes is the dictionary the side holds.
    dictionary = new (std::nothrow) iDictionary();
    if (!dictionary) return E_OUTOFMEMORY;
    side.SetDictionary(dictionary);
  }
  HRESULT hr = VariantSetDispatch(result, dictionary->AsDispatch());
  // Balances either path: the reference from new, or the one that Dictionary() has to hand out
  // with its pointer.
  dictionary->Release();
  return hr;
}

HRESULT iQVPlugIn::Construct(DISPPARAMS *, VARIANT *result) {
  auto *made = new (std::nothrow) iQVPlugIn();
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = VariantSetDispatch(result, made->AsDispatch());
  made->Release();
  return hr;
}
