// Command states as other modules fill them: the wrapper over a state record, and the
// frame's own probe.
#pragma once
#include <interfaces/tools.h>
#include "objects/unk.h"
#include "windows/cmdui.h"

// Wraps one state record for another module; Detach forgets it, so that calls through a
// reference kept later do nothing.
class iCommandState final : public bUnk, public ICommandState2 {
 public:
  explicit iCommandState(vEx *ui) : ui(ui) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Enable(BOOL on) override;
  HRESULT Show(BOOL on) override;
  HRESULT SetCheck(BOOL on) override;
  HRESULT SetRadio(BOOL on) override;
  HRESULT SetToolTip(const WCHAR *text) override;
  HRESULT SetText(const WCHAR *text) override;
  HRESULT Reserved2() override { return E_NOTIMPL; }
  void Detach() { ui = nullptr; }

 private:
  vEx *ui;
};

// The frame's probe: value bits and the kind of the last call.
class iCommandStateF final : public bUnk, public ICommandState2 {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Enable(BOOL on) override { return Set(0x1, on, 1); }
  HRESULT Show(BOOL on) override { return Set(0x8, on, 8); }
  HRESULT SetCheck(BOOL on) override { return Set(0x1, on, 1); }
  HRESULT SetRadio(BOOL on) override { return Set(0x1, on, 1); }
  HRESULT SetToolTip(const WCHAR *) override { return S_OK; }
  HRESULT SetText(const WCHAR *) override { return S_OK; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  // Enabled unless the last call was Enable, SetCheck or SetRadio with false.
  bool Enabled() const { return !(kind & 1) || (value & 1); }

 private:
  HRESULT Set(DWORD bit, BOOL on, DWORD k) {
    value = on ? value | bit : value & ~bit;
    kind = k;
    return S_OK;
  }
  DWORD value = 0;
  DWORD kind = 0;
};
