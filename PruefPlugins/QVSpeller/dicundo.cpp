// Undo steps of the dictionary editor.
#include "dicundo.h"

#include <new>

HRESULT iUndoHost::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_iUndoHost)) {
    *ppv = this;
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

// Without a target the call fails, but Execute ignores that result, so a step can still be applied
// after the editor is gone.
HRESULT iUndoHost::BeforeChange(int kind, std::vector<uint8_t> &block) {
  return target ? target->BeforeChange(kind, block) : E_FAIL;
}

HRESULT iUndoHost::AfterChange(int kind, std::vector<uint8_t> &block) {
  return target ? target->AfterChange(kind, block) : E_FAIL;
}

// The host is asked for anew after the change, so no reference to it is held during Apply.
// AfterChange gets the block that BeforeChange filled, and is left out when the change fails.
HRESULT iUndoItemModule::Execute(IUnknown *host) {
  try {
    iUndoHost *undoHost = nullptr;
    if (host && SUCCEEDED(host->QueryInterface(IID_iUndoHost, reinterpret_cast<void **>(&undoHost))) && undoHost) {
      undoHost->BeforeChange(kind, block);
      undoHost->Release();
    }
    HRESULT hr = Apply();
    if (FAILED(hr)) return hr;
    undoHost = nullptr;
    if (host && SUCCEEDED(host->QueryInterface(IID_iUndoHost, reinterpret_cast<void **>(&undoHost))) && undoHost) {
      undoHost->AfterChange(kind, block);
      undoHost->Release();
    }
    return hr;
  } catch (...) {
    return E_FAIL;
  }
}

iDo_AddDelWord::iDo_AddDelWord(iDictionaryData *dictionary, const std::u16string &word)
    : iUndoItemModule(1), dictionary(dictionary), word(word) {
  if (dictionary) dictionary->AddRef();
}

iDo_AddDelWord::~iDo_AddDelWord() {
  if (dictionary) dictionary->Release();
}

// AddWord yields the index that the next RemoveWord needs, and RemoveWord gives back the word for
// the next AddWord, so the calls alternate. After a failure the state is kFailed and each further
// call returns E_FAIL.
HRESULT iDo_AddDelWord::Apply() {
  if (!dictionary) return E_FAIL;
  HRESULT hr = E_FAIL;
  if (state == kAdds) {
    hr = dictionary->AddWord(word, &index);
    state = SUCCEEDED(hr) ? kRemoves : kFailed;
  } else if (state == kRemoves) {
    hr = dictionary->RemoveWord(index, &word);
    state = SUCCEEDED(hr) ? kAdds : kFailed;
  }
  return hr;
}

HRESULT AddWordWithUndo(iDictionaryData *dictionary, IUndo *undo, const std::u16string &word) {
  if (!undo) return E_FAIL;
  iDo_AddDelWord *step = nullptr;
  try {
    step = new iDo_AddDelWord(dictionary, word);
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  HRESULT hr = undo->Do(step);
  if (SUCCEEDED(hr)) undo->Add(step);  // already on top: nothing more
  // The creating reference is given up on success and failure alike.
  step->Release();
  return hr;
}
