// The module QVCore: its entry, its one class factory (the interface identifier alone
// decides what is made), its registration, the shared profile and its clean-up.
#include <mutex>
#include <interfaces/plugin.h>
#include <interfaces/profile.h>
#include "coretexts.h"
#include "grid/tableedit.h"
#include "modobj.h"
#include "objects/comreg.h"
#include "objects/module.h"
#include "objects/version.h"
#include "profile.h"
#include "windows/wnd.h"

namespace {
// Holds the static class factory and registration object behind the module's exported entry
// points. Attaching prepares the window class and texts unless the host is a setup program; after
// that CreateInstance picks the object by the interface asked for. The shared profile is made on
// the first request under profileLock and dropped on clean-up, on detach or when a module it uses
// closes. A request after a clean-up makes a new one.
constexpr GUID kCoreClsid = {0xDD9D0B43, 0x0E74, 0x4BE2, {0xB5, 0x92, 0xC3, 0xBD, 0x01, 0x5A, 0x4D, 0xCA}};
constexpr WCHAR kProgId[] = u"Quorvix";

std::u16string ModulePath(HMODULE module) {
  WCHAR path[516];
  DWORD n = GetModuleFileNameW(module, path, 516);
  // A length of 516 means the path was cut, so it counts as unknown and gives an empty text; 515
  // characters are the most that fit. A null module stands for the host program.
  return n > 0 && n < 516 ? std::u16string(path, n) : std::u16string();
}

// A host program whose version resource names it "setup" only registers the module.
bool IsSetupHost() {
  CVersionInfo version(static_cast<HMODULE>(nullptr));
  String name;
  if (!version.GetString(name, 4) || name.Count() == 0) return false;  // 4: InternalName
  const WCHAR *text = name.Text();
  const char *setup = "setup";
  // Only the letters A to Z are folded, so "Setup" and "SETUP" match. A shorter name such as "set"
  // fails at its closing zero, before anything behind it is read, and "setup1" fails at the final
  // test.
  for (; *setup; ++text, ++setup) {
    WCHAR c = *text >= 'A' && *text <= 'Z' ? static_cast<WCHAR>(*text + 32) : *text;
    if (c != *setup) return false;
  }
  return *text == 0;
}

class CClassFactory : public bClassFactory {
 public:
  using bClassFactory::bClassFactory;

  // Interfaces without a branch here go to the base class. An exception from the profile or from
  // one of the objects made here ends as E_OUTOFMEMORY.
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    try {
      if (IsEqualGuid(riid, IID_IProfileW) || IsEqualGuid(riid, IID_IHelpSystem) ||
          IsEqualGuid(riid, IID_IToolCommands))
        return GetProfile(riid, ppv);
      // IUnknown too: that is how ProgID creation (ActiveXObject) asks for the object.
      if (IsEqualGuid(riid, IID_IFrameClient) || IsEqualGuid(riid, IID_IDispatch) ||
          IsEqualGuid(riid, IID_IDispatchEx) || IsEqualGuid(riid, IID_IUnknown))
        return CreateModuleObject(outer, riid, ppv);
      if (IsEqualGuid(riid, IID_ITableEdit)) return CreateTableEdit(outer, riid, ppv);
      if (IsEqualGuid(riid, IID_IObjectSafety)) {
        // The core is not safe for untrusted callers or data: neither option is supported.
        return CreateObject<iObjectSafety>(riid, ppv, 0u, 0u);
      }
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    return bClassFactory::CreateInstance(outer, riid, ppv);
  }

  HRESULT ReleaseGlobals() override {
    ReleaseProfile();
    return S_OK;
  }
  void OnUnload() override { ReleaseProfile(); }

  int OnModuleClosing(HMODULE module) override {
    iProfile *held = nullptr;
    {
      // The lock covers only the look at the profile. ReleaseProfile takes the same mutex, which
      // cannot be locked twice by one thread, so it is called after the block.
      std::lock_guard lock(profileLock);
      if (profile && profile->UsesModule(module)) held = profile;
    }
    if (held) ReleaseProfile();
    return 0;
  }

  BOOL ProcessAttach(HINSTANCE module) override {
    // While this is set GetProfile refuses, so nothing that runs during the attach can create the
    // profile.
    attaching = true;
    Init(module);
    if (!IsSetupHost()) {
      bWnd::RegisterWindowClass(module);
      CoreTexts().Bind(module);
    }
    attaching = false;
    return TRUE;
  }

  void ProcessDetach() override {
    // The profile goes first, while the window class and the base factory are still in place.
    ReleaseProfile();
    bWnd::UnregisterWindowClass();
    bClassFactory::ProcessDetach();
  }

  ~CClassFactory() override { ReleaseProfile(); }

 private:
  HRESULT GetProfile(REFIID riid, void **ppv) {
    // Besides the attach phase, a factory with no reference other than its static mark refuses
    // too, so the profile is not created for a caller that holds nothing.
    if (attaching || (RawCount() & ~kStaticMark) == 0) return E_NOINTERFACE;
    // The lock stays held while the profile is made, so two threads asking at once get the same
    // one.
    std::lock_guard lock(profileLock);
    if (!profile) {
      iProfile *made = new iProfile;
      made->Initialize(ModulePath(nullptr).c_str(), ModulePath(Instance()).c_str());
      profile = made;
      DWORD language = 0;
      // The text language is set only when a profile is created, not on each request.
      if (profile->GetValue(QVPROF_APPLANGUAGE, &language, 4) == S_OK) {
        std::u16string mls = ModulePath(Instance());
        size_t cut = mls.find_last_of(u"\\/");
        // The language folder lies beside the module: "C:\App\QVCore.dll" is cut after index 6 and
        // gives "C:\App\mls". A path without a separator gives plain "mls".
        mls = (cut == std::u16string::npos ? std::u16string() : mls.substr(0, cut + 1)) + u"mls";
        CoreTexts().SetLanguage(mls.c_str(), language);
      }
    }
    return profile->QueryInterface(riid, ppv);
  }

  // The pointer is taken out under the lock, but Close and Release run outside it, so code they
  // call may enter the factory again without blocking itself. A repeated call finds null and
  // returns.
  void ReleaseProfile() {
    iProfile *held;
    {
      std::lock_guard lock(profileLock);
      held = profile;
      profile = nullptr;
    }
    if (!held) return;
    held->Close();
    held->Release();
  }

  std::mutex profileLock;
  iProfile *profile = nullptr;
  // It starts as true, so no profile is given out until ProcessAttach has finished.
  bool attaching = true;
};

// The core's registration: the class as "Quorvix" with its control key, and the ProgID.
class CCoreClassReg : public bClassFactoryReg {
 public:
  explicit CCoreClassReg(REFGUID clsid) : bClassFactoryReg(clsid) {}

  int Register(HINSTANCE instance) override {
    std::u16string path = ModulePath(instance);
    RegisterComControl(kCoreClsid, kProgId, path.c_str(), u"Apartment");  // its answer does not decide
    CRegKey progId, clsid;
    // The order matters: the CLSID key is opened below the ProgID key, and the first failure stops
    // the chain and gives 0.
    return progId.OpenOrCreate(HKEY_CLASSES_ROOT, kProgId) &&
                   clsid.OpenOrCreate(progId.Get(), u"CLSID") &&
                   clsid.SetText(nullptr, u"{DD9D0B43-0E74-4BE2-B592-C3BD015A4DCA}")
               ? 1
               : 0;
  }

  int Unregister(HINSTANCE instance) override {
    bClassFactoryReg::Unregister(instance);
    WCHAR key[1024 + 8] = u"Quorvix";
    RegDeleteKeyRecursive(HKEY_CLASSES_ROOT, key, 1024 + 8);
    return 1;
  }
};

// Objects of one source file are built in this order and destroyed in reverse, so the factory
// outlives the registration object.
CClassFactory qv_staticFactory{true};
CCoreClassReg qv_staticClassReg{kCoreClsid};
}  // namespace

QV_EXPORT_DLLGETCLASSOBJECT()
QV_EXPORT_DLLCANUNLOADNOW()
QV_EXPORT_DLLREGISTRATION()
QV_EXPORT_DLLDEPENDS()
QV_EXPORT_DLLCLEANUP()
QV_EXPORT_DLLMAIN()
