// iCmdStateHere: the command state the core fills for its own menu completion and that
// the frame may hand in: a flag word and two texts.
#pragma once
#include <string>
#include <interfaces/tools.h>
#include "objects/unk.h"

class iCmdStateHere final : public bUnk, public ICommandState2 {
 public:
  enum : DWORD { kEnabled = 0x1, kChecked = 0x2, kRadio = 0x4, kShown = 0x8 };

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Enable(BOOL on) override { return Set(kEnabled, on); }
  HRESULT Show(BOOL on) override { return Set(kShown, on); }
  HRESULT SetCheck(BOOL on) override { return Set(kChecked, on); }
  HRESULT SetRadio(BOOL on) override { return Set(kRadio, on); }
  HRESULT SetToolTip(const WCHAR *text) override;
  HRESULT SetText(const WCHAR *text) override;
  HRESULT Reserved2() override { return E_NOTIMPL; }

  // Back to a fresh state: enabled, no texts.
  void Reset();
  DWORD Flags() const { return flags; }
  bool Has(DWORD bit) const { return (flags & bit) != 0; }
  const std::u16string &Text() const { return text; }
  const std::u16string &ToolTip() const { return tip; }

 private:
  HRESULT Set(DWORD bit, BOOL on);

  DWORD flags = kEnabled;
  std::u16string text;
  std::u16string tip;
};
