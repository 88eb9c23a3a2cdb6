// The learning plug-in shell.
#include "pluginshell/learningplugin.h"
#include <cstring>
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/unk.h"
#include "windows/proppage.h"

// Ties a learning plug-in to its host by holding one reference to the host's log file, which
// SetHost replaces and the destructor gives back. The interface query covers the shell's three
// interfaces, and the order and list calls answer E_NOTIMPL unless a derived plug-in overrides
// them. LearnStrDupMalloc stands apart and copies a text with the caller's allocator.
bLearningPlugin::~bLearningPlugin() {
  if (logFile) logFile->Release();
}

HRESULT bLearningPlugin::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IPlugIn))
    *ppv = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    *ppv = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_ILearnPlugins))
    *ppv = static_cast<ILearnPlugins *>(this);
  else
    return E_NOINTERFACE;
  // The cast names one of the three bases that declare AddRef, as a bare call would be ambiguous
  // here.
  static_cast<IPlugIn *>(this)->AddRef();
  return S_OK;
}

HRESULT bLearningPlugin::SetHost(IUnknown *host) {
  if (logFile) logFile->Release();
  // Cleared at once, so a null host or one without a log file leaves no released pointer behind.
  logFile = nullptr;
  if (!host) return S_OK;
  // The result is dropped on purpose of the flow: a failed user mode refresh does not keep the log
  // file from being looked up.
  Guarded([&] {
    RefreshUserMode(&userMode, host);
    return S_OK;
  });
  void *found = nullptr;
  if (host->QueryInterface(IID_ILogFile, &found) == S_OK && found) {
    // The reference gained by the query is kept without a further AddRef.
    logFile = static_cast<ILogFile *>(found);
    return S_OK;
  }
  IHostDepends *depends = nullptr;
  if (host->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends)) == S_OK && depends) {
    found = nullptr;
    if (depends->QueryHostInterface(IID_ILogFile, &found) == S_OK && found) logFile = static_cast<ILogFile *>(found);
    depends->Release();
  }
  return S_OK;
}

HRESULT bLearningPlugin::SetLanguage(LANGID language) {
  return Guarded([&] {
    texts.SetLanguageBesideModule(language);
    return S_OK;
  });
}

HRESULT bLearningPlugin::GetOrder(LONG *) { return E_NOTIMPL; }
HRESULT bLearningPlugin::GetCount(ULONG *) { return E_NOTIMPL; }
HRESULT bLearningPlugin::GetItem(ULONG, IMalloc *, LEARN_ITEM *) { return E_NOTIMPL; }
HRESULT bLearningPlugin::Reserved1(DWORD, DWORD, void *) { return E_NOTIMPL; }
HRESULT bLearningPlugin::Reserved2(DWORD, DWORD, void *) { return E_NOTIMPL; }

HRESULT LearnStrDupMalloc(IMalloc *allocator, const WCHAR *text, WCHAR **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!allocator || !text) return E_INVALIDARG;
  size_t n = 0;
  while (text[n]) ++n;
  // Room for two closing zeros: "abc" takes 5 units.
  auto *copy = static_cast<WCHAR *>(allocator->Alloc((n + 2) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  std::memcpy(copy, text, n * sizeof(WCHAR));
  copy[n] = 0;
  copy[n + 1] = 0;
  *out = copy;
  return S_OK;
}
