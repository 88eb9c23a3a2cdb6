// Characters, SpellingErrors, CustomDictionaries, Dictionary and Dialogs.
#include "objects.h"

#include "objectbase.h"

namespace qv::word {
namespace {

// ---- Characters, SpellingErrors ----

class CharactersObject : public Base {
 public:
  CharactersObject(const Context &context, std::shared_ptr<Doc> doc) : Base(context), doc_(std::move(doc)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Count", kCount, 0}, {u"Application", kApplication, 0}};
    return kMembers;
  }
  // The put test relies on NoMember not returning, as does the default case. Both members can be
  // read but not assigned.
  void Run(DISPID id, bool put, const Args &, VARIANT *result) override {
    // The check stands before the switch, so it covers Application as well as Count.
    CheckOpen(*doc_);
    if (put) NoMember();
    switch (id) {
      case kCount: return SetLong(result, doc_->model.Length());
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }

 private:
  std::shared_ptr<Doc> doc_;
};

class CharactersDual final : public Dual<CharactersObject, Word::Characters, IID_Characters> {
 public:
  using Dual::Dual;
  // The typed getter passes the same member number that Run switches on, so the count is worked
  // out in one place for both ways of calling.
  HRESULT get_Count(long *count) override { return EarlyLong(kCount, {}, count); }
};

// Code here reaches the custom dictionaries through this function rather than through app.custom,
// so that the list is loaded on first use. The loaded flag is not set here. The load has to set
// it, or each call would read the list again.
CustomDictionaryList &CustomList(AppState &app) {
  if (!app.custom.loaded) LoadCustomDictionaryList(&app.custom);
  return app.custom;
}

// The document's misspellings, found again when its text, a language or the custom
// dictionaries changed, or when it was marked unchecked.
const std::vector<Span> &Misspellings(AppState &app, Doc &doc) {
  // The list is fetched before the cache is tested, because its revision means something only once
  // it has been loaded. The reference returned by this function points into the document's cache,
  // so it must not be kept across a later call, which may clear and refill that vector.
  CustomDictionaryList &custom = CustomList(app);
  SpellCache &cache = doc.spellCache;
  // All three revisions must match. With a cache stamped text 7, language 2 and custom 4, setting
  // a LanguageID makes the language revision 3, and the next call searches again although the text
  // is still at 7.
  if (cache.valid && cache.revision == doc.revision && cache.languageRevision == doc.languageRevision &&
      cache.customRevision == custom.revision)
    return cache.errors;
  cache.errors.clear();
  // The cache is invalid while it is being refilled. If the search leaves by an exception, a
  // half-filled list is not taken for a result, and the next call starts over.
  cache.valid = false;
  // The folder is looked up once and kept in the application's state. An empty answer is not
  // remembered as final: the next search asks again.
  if (app.dictionaryFolder.empty()) app.dictionaryFolder = DictionaryFolder();
  for (const Misspelling &m : FindMisspellings(doc, custom, app.dictionaryFolder))
    cache.errors.push_back(Span{m.start, m.end});
  // The stamps are written after the search has finished, together with valid, so they describe a
  // complete list.
  cache.revision = doc.revision;
  cache.languageRevision = doc.languageRevision;
  cache.customRevision = custom.revision;
  cache.valid = true;
  doc.spellingChecked = true;
  return cache.errors;
}

class ProofreadingErrorsObject : public Base {
 public:
  ProofreadingErrorsObject(const Context &context, std::shared_ptr<Doc> doc) : Base(context), doc_(std::move(doc)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"_Default", DISPID_VALUE, 1}, {u"Item", kItem, 1}, {u"Count", kCount, 0},
                                      {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    CheckOpen(*doc_);
    if (put) NoMember();
    switch (id) {
      // Counting may run a whole search. When nothing has changed since, a following Item call
      // gets its answer from the cache.
      case kCount: return SetLong(result, int32_t(Misspellings(app(), *doc_).size()));
      case DISPID_VALUE:
      case kItem: {
        const std::vector<Span> &errors = Misspellings(app(), *doc_);
        int32_t index = args.Long(0);
        // Numbers start at 1: with three errors, 3 gives errors[2], while 0 and 4 are refused. The
        // test for less than 1 comes first, so a negative number is not turned into a huge size_t.
        if (index < 1 || size_t(index) > errors.size())
          Refuse(u"The requested member of the collection does not exist.", DISP_E_BADINDEX);
        const Span &e = errors[size_t(index - 1)];
        // The range is given the span that Anchor returns, not the cache entry, which the next
        // search clears.
        return SetObject(result, NewRange(context_, doc_, doc_->Anchor(e.start, e.end)));
      }
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }

 private:
  std::shared_ptr<Doc> doc_;
};

class ProofreadingErrorsDual final : public Dual<ProofreadingErrorsObject, Word::ProofreadingErrors, IID_ProofreadingErrors> {
 public:
  using Dual::Dual;
  HRESULT get_Count(long *count) override { return EarlyLong(kCount, {}, count); }
  HRESULT Item(long index, Word::Range **range) override { return EarlyObject(kItem, {LongArg(index)}, IID_Range, range); }
};

// ---- CustomDictionaries ----

class DictionaryObject : public Base {
 public:
  // The object keeps its own copy of the path and no link to the list. After ClearAll, it can
  // still tell its name and folder.
  DictionaryObject(const Context &context, std::string path) : Base(context), path_(std::move(path)) {}

 protected:
  std::span<const Member> Members() const override {
    // Name carries DISPID_VALUE, which makes it the default member, so the object used as a plain
    // value yields its file name.
    static const Member kMembers[] = {{u"Name", DISPID_VALUE, 0}, {u"Path", kPath, 0}, {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &, VARIANT *result) override {
    if (put) NoMember();
    // The path is split at its last slash: "/home/u/custom.dic" gives the name "custom.dic" and
    // the folder "/home/u". PathOfDictionary joins the two again, so the split and the join must
    // be changed together.
    size_t cut = path_.find_last_of('/');
    switch (id) {
      case DISPID_VALUE: return SetText(result, qv::FromUtf8(path_.substr(cut + 1)));
      // For a file directly in the root, such as "/custom.dic", the cut is at 0 and the part
      // before it would be empty, so "/" is given instead.
      case kPath: return SetText(result, qv::FromUtf8(cut == 0 ? std::string("/") : path_.substr(0, cut)));
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }

 private:
  std::string path_;
};

class DictionaryDual final : public Dual<DictionaryObject, Word::Dictionary, IID_Dictionary> {
 public:
  using Dual::Dual;
  HRESULT get_Name(BSTR *name) override { return EarlyText(DISPID_VALUE, name); }
  HRESULT get_Path(BSTR *path) override { return EarlyText(kPath, path); }
};

// The full path of a dictionary object that a caller hands back.
std::string PathOfDictionary(IDispatch *given) {
  // The path is asked for through the interface rather than by casting to DictionaryObject, so an
  // object of another class that answers to IID_Dictionary works too. A null pointer is refused in
  // the same way as an object of another kind.
  Word::Dictionary *dictionary = nullptr;
  if (!given || FAILED(given->QueryInterface(IID_Dictionary, reinterpret_cast<void **>(&dictionary))) || !dictionary)
    Refuse(u"The value is no dictionary.", DISP_E_TYPEMISMATCH);
  BSTR folder = nullptr, name = nullptr;
  HRESULT hr = dictionary->get_Path(&folder);
  if (SUCCEEDED(hr)) hr = dictionary->get_Name(&name);
  dictionary->Release();
  std::string path;
  // If either call failed or gave no string, path stays empty. That is turned into a refusal only
  // after the cleanup below.
  if (SUCCEEDED(hr) && folder && name) {
    std::string f = qv::ToUtf8(std::u16string(folder, SysStringLen(folder)));
    // The root already ends in a slash: "/" and "custom.dic" make "/custom.dic", while "/home/u"
    // needs a slash put in between.
    path = (f == "/" ? f : f + "/") + qv::ToUtf8(std::u16string(name, SysStringLen(name)));
  }
  // Both strings belong to this function and are freed before Refuse can leave it. SysFreeString
  // accepts null, so a getter that was not reached needs no special case.
  SysFreeString(folder);
  SysFreeString(name);
  if (path.empty()) Refuse(u"The dictionary cannot be read.");
  return path;
}

class DictionariesObject : public Base {
 public:
  using Base::Base;

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"_Default", DISPID_VALUE, 1},
                                      {u"Item", kItem, 1},
                                      {u"Count", kCount, 0},
                                      {u"Add", kAdd, 1},
                                      {u"ClearAll", kClearAll, 0},
                                      {u"ActiveCustomDictionary", kActiveCustomDictionary, 0},
                                      {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    // This is a reference to the application's own list, so what Commit assigns is seen by other
    // collection objects and by the spelling search.
    CustomDictionaryList &list = CustomList(app());
    if (put && id != kActiveCustomDictionary) NoMember();
    switch (id) {
      case kCount: return SetLong(result, int32_t(list.paths.size()));
      case DISPID_VALUE:
      case kItem: {
        if (!args.Has(0)) Refuse(u"Name a dictionary or give its number.", DISP_E_PARAMNOTFOUND);
        // The by-reference flag is masked off, so a string passed by reference is also taken as a
        // name and not as a number.
        if (VARTYPE(args.At(0).vt & ~VT_BYREF) == VT_BSTR) {
          std::u16string name = args.Text(0);
          for (const std::string &p : list.paths) {
            std::u16string full = qv::FromUtf8(p);
            // Either the file name or the full path will do. If two folders hold a dictionary of
            // the same file name, the one earlier in the list is returned, and the other is
            // reached by its full path or its number.
            if (SameName(LastName(full), name) || SameName(full, name))
              return SetObject(result, new DictionaryDual(context_, p));
          }
          Refuse(u"The requested member of the collection does not exist.", DISP_E_BADINDEX);
        }
        int32_t index = args.Long(0);
        if (index < 1 || size_t(index) > list.paths.size())
          Refuse(u"The requested member of the collection does not exist.", DISP_E_BADINDEX);
        return SetObject(result, new DictionaryDual(context_, list.paths[size_t(index - 1)]));
      }
      case kAdd: {
        std::string path;
        // The resolved path, not the caller's text, is what is compared, stored and returned
        // below.
        if (!CustomDictionaryPath(args.Text(0), &path))
          Refuse(u"The dictionary's name is not valid: a name without a folder or inside the proofing folder, or a "
                 u"full path.",
                 E_INVALIDARG);
        // Adding a path that is already listed changes and saves nothing, but the caller still
        // gets a dictionary object for it. A new path goes to the end, so the index in active
        // keeps pointing at the same entry.
        if (std::find(list.paths.begin(), list.paths.end(), path) == list.paths.end()) {
          CustomDictionaryList changed = list;
          changed.paths.push_back(path);
          Commit(list, std::move(changed));
        }
        return SetObject(result, new DictionaryDual(context_, path));
      }
      case kClearAll: {
        CustomDictionaryList changed = list;
        changed.paths.clear();
        // active is an index into paths, with -1 for none. It has to be reset along with the
        // paths, or reading ActiveCustomDictionary would index an empty vector.
        changed.active = -1;
        return Commit(list, std::move(changed));
      }
      case kActiveCustomDictionary: {
        if (!put) {
          // With no active dictionary the answer is an object variant holding a null pointer, not
          // an error. The old content of result is cleared before its type is overwritten.
          if (list.active < 0) {
            VariantClear(result);
            result->vt = VT_DISPATCH;
            result->pdispVal = nullptr;
            return;
          }
          return SetObject(result, new DictionaryDual(context_, list.paths[size_t(list.active)]));
        }
        const VARIANT &value = args.Value();
        if (VARTYPE(value.vt & ~VT_BYREF) != VT_DISPATCH) Refuse(u"The value is no dictionary.", DISP_E_TYPEMISMATCH);
        // The object may come directly or by reference. A null at either level ends up as a null
        // pointer, which PathOfDictionary refuses.
        IDispatch *given = (value.vt & VT_BYREF) ? (value.ppdispVal ? *value.ppdispVal : nullptr) : value.pdispVal;
        std::string path = PathOfDictionary(given);
        // The match is made by path, so a dictionary object obtained earlier can be used as long
        // as its path is still listed.
        auto at = std::find(list.paths.begin(), list.paths.end(), path);
        if (at == list.paths.end()) Refuse(u"The dictionary is not one of the custom dictionaries.", E_INVALIDARG);
        CustomDictionaryList changed = list;
        changed.active = int(at - list.paths.begin());
        return Commit(list, std::move(changed));
      }
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }

 private:
  // The changed list is kept only once the user's list was saved.
  static void Commit(CustomDictionaryList &list, CustomDictionaryList changed) {
    // An unchanged list returns early: nothing is written and the revision stays, so the
    // documents' cached misspellings remain usable.
    if (changed.paths == list.paths && changed.active == list.active) return;
    if (FAILED(SaveCustomDictionaryList(changed)))
      Refuse(u"The list of custom dictionaries could not be saved; it stays as it was.");
    // The copy gets the next revision just before it replaces the list. If the list was at 4, it
    // is now at 5, and a spelling cache stamped 4 no longer matches. Changing the active
    // dictionary raises it as well.
    changed.revision = list.revision + 1;
    list = std::move(changed);
  }
};

class DictionariesDual final : public Dual<DictionariesObject, Word::Dictionaries, IID_Dictionaries> {
 public:
  using Dual::Dual;
  HRESULT get_Count(long *count) override { return EarlyLong(kCount, {}, count); }
  HRESULT Item(VARIANT *index, Word::Dictionary **dictionary) override {
    return EarlyObject(kItem, {ArgOf(index)}, IID_Dictionary, dictionary);
  }
  HRESULT Add(BSTR fileName, Word::Dictionary **dictionary) override {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // The variant merely borrows the caller's string. It must not be cleared here, because
    // VariantClear would free a BSTR that the caller still owns.
    v.bstrVal = fileName;
    return EarlyObject(kAdd, {v}, IID_Dictionary, dictionary);
  }
  HRESULT ClearAll() override { return Early(kClearAll, false, {}, nullptr); }
  HRESULT get_ActiveCustomDictionary(Word::Dictionary **dictionary) override {
    return EarlyObject(kActiveCustomDictionary, {}, IID_Dictionary, dictionary);
  }
  HRESULT put_ActiveCustomDictionary(Word::Dictionary *dictionary) override {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    // This pointer is borrowed as well: no reference is added, so none may be released by clearing
    // the variant.
    v.pdispVal = dictionary;
    return EarlyPut(kActiveCustomDictionary, v);
  }
};

// ---- Dialogs ----

// The dialog runs with the application's mutex let go: the caller's thread dispatches its
// messages meanwhile, and other threads may call the objects.
class DialogObject : public Dispatch {
 public:
  // Dispatch is handed the session alone, so the whole context is kept here for Call, which needs
  // its application.
  explicit DialogObject(const Context &context) : Dispatch(context.session), context_(context) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Show", kShow, 1}};
    return kMembers;
  }
  void Call(DISPID id, bool put, const Args &args, VARIANT *result) override {
    if (put || id != kShow) NoMember();
    // A time-out is turned down before any spelling work is done.
    if (args.Has(0)) Refuse(u"The dialog is shown without a time-out.", E_NOTIMPL);
    std::vector<DialogWord> words;
    {
      // The scope ends before the dialog starts. What the dialog needs is therefore copied out as
      // words, since another thread may edit or close the document while it is open.
      CallScope scope(*context_.app);
      AppState &state = *context_.app;
      // Without an open active document the list stays empty, and the dialog is run all the same.
      if (state.active && !state.active->closed) {
        Doc &doc = *state.active;
        // Each word is copied out of the text and paired with the dictionary for the language at
        // its first character.
        for (const Span &e : Misspellings(state, doc))
          words.push_back(DialogWord{doc.model.story.substr(size_t(e.start), size_t(e.end - e.start)),
                                     LanguageDictionary::For(doc.LanguageAt(e.start), state.dictionaryFolder)});
      }
    }
    long answer = 0;
    if (!RunSpellingDialog(std::move(words), &answer)) Refuse(u"The dialog could not be shown.");
    SetLong(result, int32_t(answer));
  }
  Context context_;
};

class DialogDual final : public Dual<DialogObject, Word::Dialog, IID_Dialog> {
 public:
  using Dual::Dual;
  HRESULT Show(VARIANT *timeOut, long *result) override {
    // The caller may pass no place for the result. The local then takes the dialog's answer, so
    // the call still goes through.
    long local = 0;
    return EarlyLong(kShow, {ArgOf(timeOut)}, result ? result : &local);
  }
};

class DialogsObject : public Base {
 public:
  using Base::Base;

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"_Default", DISPID_VALUE, 1}, {u"Item", kItem, 1}, {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    if (put) NoMember();
    switch (id) {
      case DISPID_VALUE:
      case kItem:
        // The argument is the number of a dialog kind, not a position, so there is no range to
        // check: a number other than this one is refused.
        if (args.Long(0) != Word::wdDialogToolsSpellingAndGrammar)
          Refuse(u"Only the dialog Spelling and Grammar (828) is offered.", E_NOTIMPL);
        return SetObject(result, new DialogDual(context_));
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }
};

class DialogsDual final : public Dual<DialogsObject, Word::Dialogs, IID_Dialogs> {
 public:
  using Dual::Dual;
  HRESULT Item(long index, Word::Dialog **dialog) override { return EarlyObject(kItem, {LongArg(index)}, IID_Dialog, dialog); }
};


}  // namespace

// The classes above are local to this file, so other files create them through these functions,
// which hand them out as plain Dispatch pointers.
Dispatch *NewCharacters(const Context &context, std::shared_ptr<Doc> doc) { return new CharactersDual(context, std::move(doc)); }
Dispatch *NewSpellingErrors(const Context &context, std::shared_ptr<Doc> doc) {
  return new ProofreadingErrorsDual(context, std::move(doc));
}
// Dictionaries and dialogs take no document: they work on the application's state, and the dialog
// finds the active document when it is shown.
Dispatch *NewDictionaries(const Context &context) { return new DictionariesDual(context); }
Dispatch *NewDialogs(const Context &context) { return new DialogsDual(context); }

}  // namespace qv::word
