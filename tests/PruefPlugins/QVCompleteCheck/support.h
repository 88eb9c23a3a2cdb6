// Helpers of the completeness check tests: the real language objects, segments
// classified by them, a recording error list, and the check built in-process with the
// module's texts.
#pragma once
#include <algorithm>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <interfaces/errorlist.h>
#include <interfaces/language.h>
#include <win32/module.h>
#include "lang/multilang.h"
#include "objects/alloc.h"
#include "objects/module.h"
#include "objects/unk.h"
#include <interfaces/learning.h>
#include <interfaces/plugin.h>
#include "support/fakeprofile.h"
#include "plugin.h"
#include "support/recordinglist.h"
#include "support/test_env.h"
#include "texts.h"

namespace comptest {

// Loads the language module on the first call and keeps the result for the rest of the run. The
// object is requested as IResolveLanguage and then asked for IInitParser. The result is null when
// a step fails, so callers test it.
inline IInitParser *Languages() {
  static IInitParser *init = [] {
    IInitParser *out = nullptr;
    HMODULE module = LoadLibraryW(u"QVLanguage.dll");
    auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    IResolveLanguage *db = nullptr;
    if (get && get(GUID_NULL, IID_IResolveLanguage, reinterpret_cast<void **>(&db)) == S_OK) {
      db->QueryInterface(IID_IInitParser, reinterpret_cast<void **>(&out));
      // The parser interface holds its own reference, so the first pointer can go.
      db->Release();
    }
    return out;
  }();
  return init;
}

// Returns the slot itself, so that callers can fill or clear it. Only 1031 has the German slot;
// every other LCID shares the English one, so whichever of those is asked for first decides the
// object the others get.
inline IParseTable *&LanguageSlot(LCID lcid) {
  static IParseTable *english = nullptr, *german = nullptr;
  return lcid == 1031 ? german : english;
}

// The language object of the LCID, kept until the test program ends.
inline IParseTable *Language(LCID lcid) {
  IParseTable *&slot = LanguageSlot(lcid);
  // The object is created straight into the slot. As long as the slot is null, the next call tries
  // again. The slot keeps the reference, so callers must not release what Language returns.
  if (!slot && Languages()) Languages()->CreateParser(lcid, nullptr, &slot);
  return slot;
}

// Gives the kept language objects back before the modules are unloaded at exit.
class LanguageRelease : public ::testing::Environment {
 public:
  // Google Test runs this after the last test and before the program's static objects are
  // destroyed. Clearing the slot keeps a released pointer from being handed out again.
  void TearDown() override {
    for (LCID lcid : {1033u, 1031u}) {
      IParseTable *&slot = LanguageSlot(lcid);
      if (slot) slot->Release();
      slot = nullptr;
    }
  }
};
// Being an inline variable, it registers the environment once per program even when several test
// files include this header. Google Test takes ownership and deletes the object.
inline ::testing::Environment *const kLanguageRelease = ::testing::AddGlobalTestEnvironment(new LanguageRelease);

// A segment pair with the class words of its languages.
struct CSegment {
  // English source and German target unless told otherwise. The class words come from the language
  // objects alone, without extra marks.
  CSegment(const std::u16string &s, const std::u16string &t, LCID sourceLcid = 1033, LCID targetLcid = 1031,
           uint32_t index = 0)
      : CSegment(Language(sourceLcid), Language(targetLcid), s, t, nullptr, nullptr, index) {}
  // With the filter's own marks added to the class words.
  CSegment(IParseTable *sourceLanguage, IParseTable *targetLanguage, const std::u16string &s, const std::u16string &t,
           const DWORD *sourceMarks, const DWORD *targetMarks, uint32_t index)
      : source(s), target(t) {
    Classify(sourceLanguage, source, sourceClasses);
    Classify(targetLanguage, target, targetClasses);
    // A null mark array is skipped; otherwise it needs one entry per character of the text. The
    // marks are OR-ed in, so the bits set by the language stay.
    for (size_t k = 0; sourceMarks && k < source.size(); ++k) sourceClasses[k] |= sourceMarks[k];
    for (size_t k = 0; targetMarks && k < target.size(); ++k) targetClasses[k] |= targetMarks[k];
    data.size = sizeof(SEGMENT_DATA);
    data.index = index;
    // The data block points into this object's own strings and vectors. It is valid only while the
    // segment lives and its texts stay unchanged, and a copied segment would still point at the
    // buffers of the first.
    data.source = source.c_str();
    data.sourceClasses = sourceClasses.data();
    data.sourceLength = static_cast<uint32_t>(source.size());
    data.target = target.c_str();
    data.targetClasses = targetClasses.data();
    data.targetLength = static_cast<uint32_t>(target.size());
    data.matchValue = -1;
  }
  static void Classify(IParseTable *language, const std::u16string &text, std::vector<DWORD> &classes) {
    // Four zero entries follow the text, so the array exists even for an empty text. Without a
    // language all entries stay zero.
    classes.assign(text.size() + 4, 0);
    if (!language || text.empty()) return;
    // ClassifyText allocates its result from this heap, so the words must be freed through the
    // same heap before it is released.
    iMallocHeap *heap = new iMallocHeap;
    DWORD *words = nullptr;
    ULONG count = 0;
    if (language->ClassifyText(text.c_str(), static_cast<int>(text.size()), heap, &words, &count) == S_OK && words) {
      for (ULONG i = 0; i < count && i < classes.size(); ++i) classes[i] = words[i];
      heap->Free(words);
    }
    heap->Release();
  }
  std::u16string source, target;
  std::vector<DWORD> sourceClasses, targetClasses;
  SEGMENT_DATA data{};
};

using CRecordingList = qvtest::CRecordingList;

// The learning plug-in and the untranslatables module in one object.
class CServices final : public bUnk, public IOmittedTranslationLearning, public IUntranslatableExchange {
 public:
  // What the object offers depends on its fields: without a selectionFile there is no learning
  // service, and with listAnswers off there is no untranslatables service. Tests switch each one
  // off that way.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IOmittedTranslationLearning) && !selectionFile.empty())
      *ppv = static_cast<IOmittedTranslationLearning *>(this);
    else if (IsEqualGuid(riid, IID_IUntranslatableExchange) && listAnswers)
      *ppv = static_cast<IUntranslatableExchange *>(this);
    if (!*ppv) return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Reserved() override { return E_NOTIMPL; }
  // The path points into selectionFile and is valid only until that string changes.
  HRESULT GetSelectionFile(const WCHAR **path) override {
    *path = selectionFile.c_str();
    return S_OK;
  }
  // Keeps copies of the last list only, while handOvers counts the calls, so a hand-over of no
  // texts can be told from none at all.
  HRESULT SetErrorTexts(const QV_STRING_ARRAY *texts) override {
    handed.clear();
    for (uint32_t i = 0; i < texts->count; ++i) handed.push_back(texts->strings[i]);
    ++handOvers;
    return S_OK;
  }
  // Without a list file the length is 0 and the call ends with E_ABORT. Otherwise the buffer must
  // have kUntranslatablePathRoom characters; a longer path is cut to leave room for the null, and
  // the length reports that room, not the length of the path.
  HRESULT GetFileName(WCHAR *buffer, ULONG *length) override {
    if (listFile.empty()) {
      *length = 0;
      return E_ABORT;
    }
    size_t n = std::min<size_t>(listFile.size(), kUntranslatablePathRoom - 1);
    std::copy(listFile.begin(), listFile.begin() + static_cast<long>(n), buffer);
    buffer[n] = 0;
    *length = kUntranslatablePathRoom;
    return S_OK;
  }
  std::u16string selectionFile, listFile;
  bool listAnswers = true;
  std::vector<std::u16string> handed;
  int handOvers = 0;
};

// A host with a profile and the shared-data enumeration over the services.
class CHost final : public bUnk, public IEnumShareData {
 public:
  // The host owns both objects and releases them in its destructor. Tests reach them through the
  // public fields.
  CHost() : profile(new qvtest::FakeProfile), services(new CServices) {}
  ~CHost() override {
    profile->Release();
    services->Release();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The profile is a separate object, so the pointer handed out belongs to it and its references
    // are not counted on the host.
    if (IsEqualGuid(riid, IID_IProfileW)) return profile->QueryInterface(riid, ppv);
    if (!IsEqualGuid(riid, IID_IEnumShareData)) return bUnk::QueryInterface(riid, ppv);
    *ppv = static_cast<IEnumShareData *>(this);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Next(ULONG count, REFIID riid, void **out, ULONG *fetched) override {
    if (fetched) *fetched = 0;
    if (!count || !out) return E_POINTER;
    // An enumeration with one element, the services. The position advances even when they refuse
    // the interface, so after one call each further call gives S_FALSE until Reset.
    if (position++ != 0 || services->QueryInterface(riid, out) != S_OK) return S_FALSE;
    if (fetched) *fetched = 1;
    return S_OK;
  }
  HRESULT Skip(ULONG count) override {
    position += count;
    return S_OK;
  }
  HRESULT Reset() override {
    position = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumShareData **) override { return E_NOTIMPL; }
  qvtest::FakeProfile *profile;
  CServices *services;
  ULONG position = 0;
};

inline HMODULE CheckModule() {
  static HMODULE module = LoadLibraryW(u"QVCompleteCheck.dll");
  return module;
}

// A check object of this process with the module's texts; its one reference the caller's.
inline iQVCompletenessPlugin *NewCheck() {
  // The texts are bound to the module once, before the first check is built; the static's
  // initializer makes sure of that however many checks follow.
  static bool bound = [] {
    CompleteTexts().Bind(CheckModule());
    return true;
  }();
  (void)bound;
  return new iQVCompletenessPlugin;
}

// Converts to UTF-8 one 16-bit unit at a time, for characters up to U+FFFF. U+00E9 becomes C3 A9
// (0xE9 >> 6 is 3, the low six bits are 0x29), and U+20AC becomes E2 82 AC.
inline std::string Narrow(const std::u16string &text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace comptest
