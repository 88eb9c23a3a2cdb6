// bLearningPlugin: the shell of a learning plug-in. The host sorts a plug-in that answers
// ILearnPlugins among the learning plug-ins; the checks reach it through the host's
// shared-data enumerator and ask it for the category interfaces they understand. The
// shell answers IPlugIn, IPersist and ILearnPlugins (whose list operations it does not
// have), keeps the host's user mode and its log file. A derived plug-in supplies the
// reference count, its identity and its own interfaces, asking the shell first.
#pragma once
#include <interfaces/learning.h>
#include <interfaces/logfile.h>
#include <interfaces/plugin.h>

class bMultiLangModule;

class bLearningPlugin : public IPlugIn, public IPersist, public ILearnPlugins {
 public:
  explicit bLearningPlugin(bMultiLangModule &texts) : texts(texts) {}
  virtual ~bLearningPlugin();
  bLearningPlugin(const bLearningPlugin &) = delete;
  bLearningPlugin &operator=(const bLearningPlugin &) = delete;

  // IPlugIn, IPersist and ILearnPlugins (with AddRef); anything else E_NOINTERFACE.
  HRESULT QueryInterface(REFIID riid, void **ppv) override;

  // ---- IPlugIn ----
  // Drops the log file; with a host, the user mode is refreshed and the host's log file
  // (asked directly, else through IHostDepends) kept. Always S_OK.
  HRESULT SetHost(IUnknown *host) override;
  // The module's interface texts of the language from the "mls" folder beside it.
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- ILearnPlugins: no list in the shell ----
  HRESULT GetCount(ULONG *count) override;
  HRESULT GetItem(ULONG index, IMalloc *allocator, LEARN_ITEM *item) override;
  HRESULT Reserved1(DWORD first, DWORD second, void *record) override;
  HRESULT Reserved2(DWORD first, DWORD second, void *record) override;

  DWORD UserMode() const { return userMode; }
  ILogFile *LogFile() const { return logFile; }

 protected:
  bMultiLangModule &Texts() const { return texts; }

 private:
  bMultiLangModule &texts;
  DWORD userMode = 0;
  ILogFile *logFile = nullptr;
};

// A copy of text (length + 2 characters) from the allocator into *out: S_OK, or
// E_OUTOFMEMORY with *out null when the allocator has no room.
HRESULT LearnStrDupMalloc(IMalloc *allocator, const WCHAR *text, WCHAR **out);

// ILearnPlugins::GetItem of a plug-in that keeps a list: textOf(index) gives the entry's
// text or null past the list; options is the plug-in's option word. Null record
// E_POINTER; no list (hasList false) or a record under 8 bytes E_FAIL; the record's mask
// is cleared and set to what was filled; S_OK when anything was, else S_FALSE. A text
// past the list gives E_FAIL, a failed copy E_OUTOFMEMORY; neither allocates.
template <class TextOf>
HRESULT LearnListGetItem(bool hasList, ULONG index, IMalloc *allocator, LEARN_ITEM *item, TextOf textOf,
                         uint32_t options) {
  if (!item) return E_POINTER;
  if (!hasList || item->size < 8) return E_FAIL;
  const uint32_t wanted = item->mask;
  item->mask = 0;
  if (wanted & LEARN_ITEM_TEXT) {
    const WCHAR *text = textOf(index);
    if (!text) return E_FAIL;
    WCHAR *copy = nullptr;
    const HRESULT hr = LearnStrDupMalloc(allocator, text, &copy);
    if (hr != S_OK) return hr;
    item->text = copy;
    item->mask |= LEARN_ITEM_TEXT;
  }
  if ((wanted & LEARN_ITEM_OPTIONS) && item->size >= sizeof(LEARN_ITEM)) {
    item->options = options;
    item->mask |= LEARN_ITEM_OPTIONS;
  }
  return item->mask ? S_OK : S_FALSE;
}
