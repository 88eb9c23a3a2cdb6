// The editor's script application object and its settings service.
#pragma once
#include "automation/tabledispatch.h"
#include "interfaces/componentname.h"
#include "interfaces/editorsettings.h"
#include "interfaces/profile.h"

// Answers IDispatch and IDispatchEx from its (still empty) member tables. Every other
// interface is asked of the outer object it was made with (once: a query that comes
// back from there is refused); without one it answers IUnknown with itself.
class CScriptApp : public bUnk, public bTableDispatch {
 public:
  explicit CScriptApp(IUnknown *outer);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  IUnknown *Outer() const { return outer; }

 private:
  enum : DWORD { kInQuery = 4 };
  IUnknown *outer;  // not held: it outlives the object
  DWORD flags = 0;
};

// The editor's settings service over the user profile: folders 12 "AutoStart",
// 13 "MultiLang", 14 "Binaries" and 16 "UserData", value 15 the user mode.
class CEditorSettings : public bUnk, public IEditorSettings {
 public:
  explicit CEditorSettings(IProfileW *profile);
  ~CEditorSettings() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT GetPathByNumber(UINT number, WCHAR *buffer, ULONG *count) override;
  HRESULT GetValueByNumber(UINT number, LONG *value) override;

 private:
  IProfileW *profile;
};

// The module object's component-name service, with a reference.
HRESULT QueryComponentName(IComponentName **out);
