// Stand-ins the main frame's tests put where the core and the profile would be.
#pragma once
#include <map>
#include <string>
#include <vector>
#include <interfaces/plugin.h>
#include <interfaces/profile.h>
#include <interfaces/frame.h>
#include <interfaces/tools.h>
#include <win32/oledrag.h>
#include "objects/guid.h"
#include "objects/unk.h"

// A core connector that records what the frame asks (drops too).
class FakeCore final : public bUnk, public IFrameClient, public IDropTarget {
 public:
  // Both interface bases carry their own IUnknown, so IUnknown is answered through the
  // IFrameClient face, which gives a caller the same pointer each time. The output is cleared
  // first, so a refused query leaves null behind.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IFrameClient) || IsEqualGuid(riid, IID_IUnknown)) {
      *ppv = static_cast<IFrameClient *>(this);
      AddRef();
      return S_OK;
    }
    // With takesDrops off this falls through to E_NOINTERFACE, so the frame meets a core that has
    // no drop target.
    if (IsEqualGuid(riid, IID_IDropTarget) && takesDrops) {
      *ppv = static_cast<IDropTarget *>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // One override serves the AddRef of both interface bases and leads to the single count in bUnk,
  // whichever face a caller holds.
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT DragEnter(IDataObject *, DWORD, POINTL, DWORD *effect) override {
    drops.push_back("enter");
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragOver(DWORD, POINTL, DWORD *effect) override {
    drops.push_back("over");
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragLeave() override {
    drops.push_back("leave");
    return S_OK;
  }
  HRESULT Drop(IDataObject *, DWORD, POINTL, DWORD *effect) override {
    drops.push_back("drop");
    *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT SetFrameHost(IUnknown *value) override {
    // The new host gets its reference before the old one loses its own, so setting the same host
    // twice cannot destroy it in between. Null just clears the field.
    if (value) value->AddRef();
    if (host) host->Release();
    host = value;
    return S_OK;
  }
  HRESULT GetMenu(HMENU *menu) override {
    *menu = nullptr;
    // Without a menu maker the answer is S_FALSE and a null menu: a success code, so callers must
    // look at the menu too.
    if (!menuMaker) return S_FALSE;
    *menu = menuMaker();
    return S_OK;
  }
  HRESULT OnCommand(IUnknown *, UINT id) override {
    commands.push_back(id);
    return S_OK;
  }
  // The identifier is recorded even when no state object is passed. The returned stateResult is
  // set apart from disable, so a test can combine a failing answer with either state.
  HRESULT GetCommandState(IUnknown *, UINT id, ICommandState2 *state) override {
    states.push_back(id);
    if (state) state->Enable(disable ? FALSE : TRUE);  // as the core: enabled unless it says no
    return stateResult;
  }
  HRESULT QueryClose() override { return closeAnswer; }
  HRESULT IsBusy() override { return S_OK; }
  HRESULT Start() override { return S_OK; }
  HRESULT ApplySettings() override { return S_OK; }
  HRESULT ProcessCommandLine(const WCHAR *) override { return S_OK; }

  IUnknown *host = nullptr;
  // A plain function pointer: a lambda fits here only if it captures nothing.
  HMENU (*menuMaker)() = nullptr;
  std::vector<UINT> commands, states;
  HRESULT stateResult = S_OK;
  bool disable = false;
  HRESULT closeAnswer = S_OK;
  bool takesDrops = true;
  std::vector<std::string> drops;
};

// A profile of binary values by "section/entry".
class FakeProfile final : public bUnk, public IProfileW {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IProfileW) || IsEqualGuid(riid, IID_IUnknown)) {
      *ppv = static_cast<IProfileW *>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  // The size goes both ways: the room in the buffer on entry, the stored length on return. An
  // unknown entry gives size 0 and E_FAIL.
  HRESULT GetBinary(const WCHAR *section, const WCHAR *entry, BYTE *data, ULONG *size) override {
    auto found = values.find(std::u16string(section) + u"/" + entry);
    if (found == values.end()) {
      *size = 0;
      return E_FAIL;
    }
    ULONG room = *size;
    *size = static_cast<ULONG>(found->second.size());
    // With 8 bytes stored and room for 4, the size becomes 8, the buffer stays untouched and the
    // answer is S_FALSE, which SUCCEEDED does not tell from a full read.
    if (*size > room) return S_FALSE;
    std::copy(found->second.begin(), found->second.end(), data);
    return S_OK;
  }
  // The bytes are copied, so the caller's buffer may go afterwards; an earlier value under the
  // same key is replaced whole.
  HRESULT SetBinary(const WCHAR *section, const WCHAR *entry, const BYTE *data, ULONG *size) override {
    values[std::u16string(section) + u"/" + entry] = std::vector<BYTE>(data, data + *size);
    return S_OK;
  }
  HRESULT GetString(const WCHAR *, const WCHAR *, WCHAR *, ULONG *size) override {
    *size = 0;
    return E_FAIL;
  }
  HRESULT SetString(const WCHAR *, const WCHAR *, const WCHAR *) override { return E_NOTIMPL; }
  HRESULT GetBinaryAlloc(IMalloc *, const WCHAR *, const WCHAR *, BYTE **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetPath(const WCHAR *, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetValue(DWORD, void *, ULONG) override { return E_FAIL; }
  HRESULT GetPluginValue(REFCLSID, DWORD, DWORD *, ULONG *) override { return E_NOTIMPL; }

  // The key is the joined "section/entry" form that GetBinary looks up. Each number becomes four
  // bytes, lowest first: 258 is stored as 02 01 00 00 and -1 as four FF bytes. The cast to DWORD
  // makes the shift work on an unsigned value.
  void SetInts(const std::u16string &key, std::vector<LONG> ints) {
    std::vector<BYTE> bytes;
    for (LONG v : ints)
      for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<BYTE>(static_cast<DWORD>(v) >> (8 * b)));
    values[key] = bytes;
  }
  std::map<std::u16string, std::vector<BYTE>> values;
};
