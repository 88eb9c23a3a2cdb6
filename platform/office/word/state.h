// What the word processor's objects and its document window share: the documents with their
// selection and ranges, and the application's state. Guarded by AppState::mutex.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
#include <win32/types.h>

#include "document.h"
#include "office/common/dispatch.h"

namespace qv::word {

class DocumentWindow;

struct Span {
  int32_t start = 0, end = 0;
};

// The languages of a story: runs from their start to the next run's start (the last to the
// story's end); no runs, or a run of language 0, is the document's default language.
class LanguageRuns {
 public:
  LCID At(int32_t p) const;
  // The language of [start, end): the one of its first unit, kMixed when it has several.
  LCID Of(int32_t start, int32_t end) const;
  void Set(int32_t start, int32_t end, LCID language);
  // The units [start, end) became `inserted` units: they take the language of their place
  // (the first replaced unit's, or for an insertion the one before it).
  void Edited(int32_t start, int32_t end, int32_t inserted);
  bool Empty() const { return runs_.empty(); }
  static constexpr LCID kMixed = 9999999;

 private:
  struct Run {
    int32_t start;
    LCID language;
  };
  void Normalise();
  std::vector<Run> runs_;
};

// What the file is: RTF and text are kept as they are; Word files are converted to RTF when
// opened and back when saved.
enum class Origin { Rtf, Text, Doc, Docx };

// The misspellings last found in a document and what they were found for.
struct SpellCache {
  bool valid = false;
  uint64_t revision = 0, languageRevision = 0, customRevision = 0;
  std::vector<Span> errors;
};

struct Doc {
  Document model;
  std::string path;           // absolute, empty for a new document
  std::u16string fullName;    // as given
  std::u16string name;
  Origin origin = Origin::Rtf;
  bool saved = true, readOnly = false, closed = false;
  std::shared_ptr<Span> selection = std::make_shared<Span>();
  int32_t viewType = 3;  // the window's view (print layout), kept
  bool showAll = false;
  std::vector<std::weak_ptr<Span>> anchors;
  uint64_t revision = 0;  // grows with every change of the text or of the name
  LanguageRuns languages;
  uint64_t languageRevision = 0;  // grows with every change of a language
  bool spellingChecked = false, grammarChecked = false;
  SpellCache spellCache;

  // The language a unit is checked in: its own, else the document's \deflang, else 1033.
  LCID LanguageAt(int32_t p) const {
    LCID own = languages.At(p);
    if (own) return own;
    return model.defaultLanguage ? model.defaultLanguage : 1033;
  }

  std::shared_ptr<Span> Anchor(int32_t start, int32_t end) {
    auto span = std::make_shared<Span>(Span{start, end});
    std::erase_if(anchors, [](const std::weak_ptr<Span> &w) { return w.expired(); });
    anchors.push_back(span);
    return span;
  }

  // Replaces [start, end) by text; every range and the selection follow.
  void Edit(Span &edited, std::u16string_view text) {
    int32_t limit = model.Length() - 1;
    int32_t s = std::clamp(edited.start, 0, limit);
    int32_t e = std::clamp(edited.end, s, limit);
    int32_t n = 0;
    if (!Replace(model, s, e, text, &n))
      office::Refuse(u"The text cannot be put there: the document's text ends in a destination.");
    languages.Edited(s, e, n);
    int32_t delta = n - (e - s);
    auto move = [&](int32_t p, bool isEnd) {
      if (p <= s) return p;
      if (p >= e) return p + delta;
      return isEnd ? s + n : s;
    };
    auto follow = [&](Span &span) {
      span.start = std::clamp(move(span.start, false), 0, model.Length());
      span.end = std::clamp(move(span.end, true), span.start, model.Length());
    };
    follow(*selection);
    for (auto &w : anchors)
      if (auto span = w.lock(); span && span.get() != &edited) follow(*span);
    edited.start = s;
    edited.end = s + n;
    saved = false;
    ++revision;
  }
};

// The custom dictionaries of the application: full paths in list order and the active one
// (an index into them, -1 for none). Loaded from the user's list at the first use.
struct CustomDictionaryList {
  bool loaded = false;
  std::vector<std::string> paths;
  int active = -1;
  uint64_t revision = 0;  // grows with every change
};

struct AppState {
  AppState();
  ~AppState();  // ends the window's thread first

  // Taken by every call of an object and by the window's thread when it takes in typing or
  // the user's changes of the window; never held while a message goes to the window.
  std::recursive_mutex mutex;
  int calls = 0;  // calls in progress on the thread holding the mutex

  bool visible = false;
  int32_t windowState = 0;   // 0 normal, 1 maximised, 2 minimised
  uint64_t stateRequests = 0;  // puts of WindowState
  uint64_t activations = 0;    // Activate calls
  int32_t security = 1;
  std::vector<std::shared_ptr<Doc>> docs;
  std::shared_ptr<Doc> active;
  int nextDoc = 1;
  std::u16string findStyle;
  CustomDictionaryList custom;
  std::string dictionaryFolder;  // read at the first look for misspellings

  // Made by the first Visible = True; Quit moves it to `ended`, which the call ending it
  // destroys once it has let the mutex go.
  std::shared_ptr<DocumentWindow> window, ended;
};

}  // namespace qv::word
