// SegRules exports: load one SRX rule file and split texts into segments with its rules.
#include <win32/module.h>
#include <win32/oleauto.h>

#include <mutex>
#include <new>

#include "filebytes.h"
#include "rules.h"

namespace {

// The library's one rule set. The exports serialise on `lock`, so that callers on two
// threads get consistent results instead of a data race.
struct CSegmenter {
  std::mutex lock;
  srx::CTextPool pool;  // first, so that it outlives everything that points into it
  srx::CRuleStore store{pool};
  srx::CRuleSet rules;
  std::vector<const WCHAR *> results;
};

CSegmenter &Segmenter() {
  static CSegmenter segmenter;
  return segmenter;
}

HINSTANCE g_module = nullptr;

INT Load(CSegmenter &s, BSTR path) {
  s.results.clear();
  if (!path || !*path) return 0;
  std::vector<BYTE> bytes;
  if (!srx::ReadFileBytes(path, &bytes)) return 0;
  srx::CXmlDoc doc;
  if (doc.Parse(bytes.data(), bytes.size()) == 0) return 0;
  srx::XmlNode *root = doc.Root();
  if (!root) root = doc.CreateElement(nullptr, u"srx");
  s.store.Load(doc, *root);
  UINT first = 0;
  if (!s.store.FirstLanguageRules(&first)) {
    s.store.Clear();
    return 0;
  }
  try {
    s.rules.Compile(s.store.RulesUnder(first));
  } catch (const std::bad_alloc &) {
    s.store.Clear();
    return 0;
  }
  return 1;
}

INT Apply(CSegmenter &s, BSTR text) {
  if (!text || !*text) return 0;
  size_t length = 0;
  while (text[length]) ++length;
  s.results.clear();
  if (length >= 0xFFFFFFFFu) return 0;
  if (!s.rules.Split(text, static_cast<UINT>(length), s.pool, s.results) || s.results.size() > 0x7FFFFFFF) {
    s.results.clear();
    return 0;
  }
  return static_cast<INT>(s.results.size());
}

}  // namespace

QV_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = instance;
  return TRUE;
}

QV_EXPORT INT SRXLoad(BSTR path) {
  try {
    CSegmenter &s = Segmenter();
    std::lock_guard<std::mutex> hold(s.lock);
    return Load(s, path);
  } catch (...) {
    return 0;
  }
}

QV_EXPORT INT SRXApplyRules(BSTR text) {
  try {
    CSegmenter &s = Segmenter();
    std::lock_guard<std::mutex> hold(s.lock);
    return Apply(s, text);
  } catch (...) {
    return 0;
  }
}

QV_EXPORT INT SRXEnumResult(UINT index, BSTR *segment) {
  try {
    CSegmenter &s = Segmenter();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!segment || index >= s.results.size()) return 0;
    BSTR copy = SysAllocString(s.results[index]);
    if (!copy) return 0;
    *segment = copy;
    return 1;
  } catch (...) {
    return 0;
  }
}

QV_EXPORT INT SRXUnLoad() {
  try {
    CSegmenter &s = Segmenter();
    std::lock_guard<std::mutex> hold(s.lock);
    s.results.clear();
    s.store.Clear();
  } catch (...) {
  }
  return 1;
}
