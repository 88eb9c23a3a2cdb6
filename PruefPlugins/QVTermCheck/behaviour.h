// Language term behaviours and book configurations: for one language side, how terms
// and segment words are compared (affixes, fuzzy searches, case, morphology, hyphens,
// match mode, minimum word length, eat characters); a book configuration holds one
// behaviour per side.
#pragma once
#include <win32/types.h>
#include "objects/arr.h"
#include "settings/xmlprops.h"

// Flag bits of a behaviour.
enum : DWORD {
  TB_PREFIXES = 0x1,
  TB_SUFFIXES = 0x2,
  TB_CASE = 0x4,
  TB_FUZZY1 = 0x8,    // append suffixes
  TB_FUZZY2 = 0x10,   // replace suffixes
  TB_MORPH = 0x20,
  TB_HYPHENS = 0x40,  // hyphens join words and are removed before look-up
  TB_ALLPARTS = 0x80, // with TB_PARTIAL: every part
  TB_LEADING = 0x100,
  TB_PARTIAL = 0x200,
  TB_MATCHMODE = 0xF00,
};

inline constexpr int kNoMinWordLen = 0x7FFFFFFF;

// The code bit of book i: books from index 32 on have no bit (and no configuration of
// their own: the common behaviour applies).
inline DWORD BookCode(UINT index) { return index < 32 ? DWORD(1) << index : 0; }

class CLangTermBehaviourRef {
 public:
  struct SETTINGS {
    DWORD flags;
    int minWordLen;
    const WCHAR *eatChars;
  };
  virtual ~CLangTermBehaviourRef() = default;
};

class CLangTermBehaviour : public CLangTermBehaviourRef {
 public:
  explicit CLangTermBehaviour(DWORD code = 0);
  CLangTermBehaviour(const CLangTermBehaviour &) = delete;
  CLangTermBehaviour &operator=(const CLangTermBehaviour &) = delete;

  virtual void Changed() {}
  virtual int NormalizeMinWordLen(int value) { return value > 0 ? value : 1; }
  // Takes the other's code, flags and minWordLen; how many of the three changed.
  virtual int CopySettings(const CLangTermBehaviour &other);
  // The other's eat characters (copied), then CopySettings.
  virtual int CopyAll(const CLangTermBehaviour &other);

  DWORD Flags() const { return settings->flags; }
  void SetFlags(DWORD f) { settings->flags = f; }
  int MinWordLen() const { return settings->minWordLen; }
  void SetMinWordLen(int n) { settings->minWordLen = n; }
  const WCHAR *EatChars() const { return settings->eatChars ? settings->eatChars : u""; }
  // A copy of n characters (-1: up to the zero) becomes the eat characters.
  void SetEatChars(const WCHAR *text, int n = -1);

  SETTINGS *settings;
  DWORD code;
  int effectiveMinWordLen = kNoMinWordLen;
  int shortestTermWord = kNoMinWordLen;
  SETTINGS own{0, 3, nullptr};
  tArr<WCHAR> eatBuffer;
};

// The effective minimum word length after loading (s: shortest word of the book's loaded
// terms, 0 counts as 1, kNoMinWordLen when none was loaded; d: configured minimum).
int BookEffectiveMinimum(int configured, int shortest);
// The plug-in's own behaviour over the books processed: folds one book in.
void FoldCommonMinimum(CLangTermBehaviour &common, int configured, int shortest);
// The plug-in's effective minimum from its shortestTermWord.
void FinishCommonMinimum(CLangTermBehaviour &common);

// Behaviour i of one side; none past the end.
class vEnumLangTermBehaviour {
 public:
  virtual ~vEnumLangTermBehaviour() = default;
  virtual CLangTermBehaviour *At(UINT i) = 0;
};

// A fixed list of behaviours (not owned).
class CEnumBehaviourList : public vEnumLangTermBehaviour {
 public:
  void Add(CLangTermBehaviour *b) { list.Add(b); }
  CLangTermBehaviour *At(UINT i) override { return i < list.Count() ? list[i] : nullptr; }

 private:
  tArr<CLangTermBehaviour *> list;
};

// The behaviour values a term data exchange delivers: S_OK with the value, else a failure.
class vTermBehaviourValues {
 public:
  virtual ~vTermBehaviourValues() = default;
  virtual HRESULT GetSourceFlags(DWORD *out) const = 0;
  virtual HRESULT GetTargetFlags(DWORD *out) const = 0;
  virtual HRESULT GetSourceMinWordLen(int *out) const = 0;
  virtual HRESULT GetTargetMinWordLen(int *out) const = 0;
};

class CBookConfiguration : public CXmlProps, public vTermBehaviourValues {
 public:
  explicit CBookConfiguration(DWORD code = 0) : CXmlProps(u"val", u"Name"), source(code), target(code) {}
  HRESULT GetSourceFlags(DWORD *out) const override { return Out(out, source.Flags()); }
  HRESULT GetTargetFlags(DWORD *out) const override { return Out(out, target.Flags()); }
  HRESULT GetSourceMinWordLen(int *out) const override { return Out(out, source.MinWordLen()); }
  HRESULT GetTargetMinWordLen(int *out) const override { return Out(out, target.MinWordLen()); }
  // Takes each of the four values the other delivers.
  void ImportFrom(const vTermBehaviourValues &other);

  // "source_flags", "source_minwordlen", "target_flags", "target_minwordlen" as
  // decimal texts; a missing key leaves its value. Load also takes the eat characters
  // from the user INI file (iniPath; none: they stay).
  HRESULT Save(IQVXmlDocument *document, IQVXmlNode *node);
  void Load(IQVXmlNode *node, const WCHAR *iniPath);
  // The eat characters from the module's user INI file (section "book_config").
  void LoadEatChars(const WCHAR *iniPath);

  // Sets a side's minWordLen to 0 when the owner reports that side's minimum word length
  // edit (3008 source, 7008 target) as not available.
  typedef bool (*PFN_AVAILABLE)(UINT control, void *owner);
  void ClearHiddenMinWordLen(PFN_AVAILABLE available, void *owner);

  CLangTermBehaviour source, target;

 private:
  template <class T>
  static HRESULT Out(T *out, T v) {
    if (!out) return E_POINTER;
    *out = v;
    return S_OK;
  }
};

// The per-book configurations by book index (entries null until created).
class CBookConfigurations {
 public:
  CBookConfigurations() = default;
  CBookConfigurations(const CBookConfigurations &) = delete;
  CBookConfigurations &operator=(const CBookConfigurations &) = delete;
  ~CBookConfigurations() { DeleteAll(); }
  // Book i's configuration; with create a new one with code 1 << i. From index 32 on
  // there is none (the common configuration applies).
  CBookConfiguration *GetConfig(UINT index, bool create);
  CBookConfiguration *GetConfigByCode(DWORD code, bool create);
  void DeleteAll();
  UINT Count() const { return configs.Count(); }
  // Without a book list deletes every configuration; else creates the configuration of each
  // book whose entry is set, and with an availability test clears the hidden minimums.
  void Sync(const void *const *books, UINT bookCount, CBookConfiguration::PFN_AVAILABLE available = nullptr,
            void *owner = nullptr);

 private:
  tArr<CBookConfiguration *> configs;
};
