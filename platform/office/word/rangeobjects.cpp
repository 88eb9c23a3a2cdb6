// Range, Bookmarks, Bookmark, Find and Selection.
#include "objects.h"

#include "objectbase.h"

namespace qv::word {
namespace {

// ---- Range ----

class RangeObject : public Base {
 public:
  // The span is shared, not copied, so whoever passes it decides what the range follows. Selection
  // passes its own span, while a bookmark or a misspelling passes one made by Anchor.
  RangeObject(const Context &context, std::shared_ptr<Doc> doc, std::shared_ptr<Span> span)
      : Base(context), doc_(std::move(doc)), span_(std::move(span)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Text", DISPID_VALUE, 0}, {u"Start", kStart, 0},     {u"End", kEnd, 0},
                                      {u"Select", kSelect, 0},    {u"Application", kApplication, 0},
                                      {u"LanguageID", kLanguageID, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    CheckOpen(*doc_);
    // Text is listed as the default member, but SpanMember is asked for it as kText, so the number
    // is changed before that call. Selection does the same.
    if (id == DISPID_VALUE) id = kText;
    // SpanMember gets the first try, for reading and for setting, and a true answer means it has
    // dealt with the member. What follows sees just the members it left.
    if (SpanMember(app(), doc_, *span_, id, put, args, result)) return;
    // The language can be set, so it has to be handled before the test that turns assignments
    // away.
    if (id == kLanguageID) return Language(put, args, result);
    if (put) NoMember();
    switch (id) {
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }

 private:
  void Language(bool put, const Args &args, VARIANT *result) {
    Doc &doc = *doc_;
    int32_t limit = doc.model.Length();
    // The span is fitted to the present text. With a length of 10, a span of 8 to 15 becomes 8 to
    // 10, and 12 to 15 becomes the empty 10 to 10. The end is clamped from s upwards, so it never
    // lies before the start.
    int32_t s = std::clamp(span_->start, 0, limit), e = std::clamp(span_->end, s, limit);
    if (!put) {
      // An empty range has no stretch to ask about, so the language at its position is used. A
      // result of 0 is replaced by LanguageAt, which the spelling dialog also uses to choose a
      // dictionary.
      LCID language = e > s ? doc.languages.Of(s, e) : doc.languages.At(s);
      if (language == 0) language = doc.LanguageAt(s);
      return SetLong(result, int32_t(language));
    }
    int32_t language = Args::AsLong(args.Value());
    // The accepted values fit in 16 bits: 1033 passes, while -1 and 65536 are refused before
    // anything is changed.
    if (language < 0 || language > 0xFFFF)
      Refuse(u"The language is a language identifier (0 to 65535).", E_INVALIDARG);
    doc.languages.Set(s, e, LCID(language));
    // Setting a language does not raise the text's revision here, so this counter is what makes
    // Misspellings search again. Without it, words would stay judged by their former language.
    ++doc.languageRevision;
  }

  std::shared_ptr<Doc> doc_;
  std::shared_ptr<Span> span_;
};

class RangeDual final : public Dual<RangeObject, Word::Range, IID_Range> {
 public:
  using Dual::Dual;
  HRESULT get_Text(BSTR *text) override { return EarlyText(DISPID_VALUE, text); }
  HRESULT put_Text(BSTR text) override {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // The string is borrowed from the caller, so the variant is deliberately not cleared
    // afterwards.
    v.bstrVal = text;
    return EarlyPut(DISPID_VALUE, v);
  }
  HRESULT get_Start(long *start) override { return EarlyLong(kStart, {}, start); }
  HRESULT get_End(long *end) override { return EarlyLong(kEnd, {}, end); }
  HRESULT get_LanguageID(long *language) override { return EarlyLong(kLanguageID, {}, language); }
  HRESULT put_LanguageID(long language) override { return EarlyPut(kLanguageID, LongArg(language)); }
};

}  // namespace

// The unnamed namespace is closed around this function because the spelling errors in the other
// file also make their items with it.
Dispatch *NewRange(const Context &context, std::shared_ptr<Doc> doc, std::shared_ptr<Span> span) {
  return new RangeDual(context, std::move(doc), std::move(span));
}

namespace {

// ---- Bookmarks ----

std::vector<Bookmark> VisibleBookmarks(const Doc &doc) {
  std::vector<Bookmark> out;
  // The copies keep the model's order. A bookmark's position in this list is the number that Item
  // and BookmarkID use, so both must filter in the same way.
  for (const auto &b : doc.model.bookmarks)
    if (!b.Hidden()) out.push_back(b);
  return out;
}

// Around or inside the selection, in document order.
std::vector<Bookmark> SelectionBookmarks(const Doc &doc) {
  const Span &sel = *doc.selection;
  std::vector<Bookmark> out;
  for (const auto &b : VisibleBookmarks(doc)) {
    // Partial overlap does not count. For a bookmark from 5 to 9, the selection 6 to 7 lies inside
    // it and 0 to 20 holds it, but 7 to 12 does neither. Touching the edge is enough: a caret at 9
    // still counts as around.
    bool around = b.start <= sel.start && sel.end <= b.end;
    bool inside = sel.start <= b.start && b.end <= sel.end;
    if (around || inside) out.push_back(b);
  }
  return out;
}

class BookmarkObject final : public Base {
 public:
  // The object remembers the bookmark's name, not its position or a pointer, as either could be
  // out of date after an edit.
  BookmarkObject(const Context &context, std::shared_ptr<Doc> doc, std::u16string name)
      : Base(context), doc_(std::move(doc)), name_(std::move(name)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Name", DISPID_VALUE, 0}, {u"Range", kRange, 0},   {u"Select", kSelect, 0},
                                      {u"Start", kStart, 0},      {u"End", kEnd, 0},       {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &, VARIANT *result) override {
    CheckOpen(*doc_);
    if (put) Refuse(u"The property cannot be set.", DISP_E_MEMBERNOTFOUND);
    // The bookmark is looked up afresh on each call, so its current position is reported, and the
    // object begins to refuse once the bookmark is gone. The pointer leads into the model and is
    // not kept beyond this call.
    const Bookmark *mark = doc_->model.FindBookmark(name_);
    if (!mark) Refuse(u"The bookmark no longer exists.");
    switch (id) {
      case DISPID_VALUE: return SetText(result, mark->name);
      case kStart: return SetLong(result, mark->start);
      case kEnd: return SetLong(result, mark->end);
      // The returned range is built from the positions as they are now and does not know the
      // bookmark's name.
      case kRange: return SetObject(result, NewRange(context_, doc_, doc_->Anchor(mark->start, mark->end)));
      case kSelect: return Select(app(), doc_, mark->start, mark->end);
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }

 private:
  std::shared_ptr<Doc> doc_;
  std::u16string name_;
};

}  // namespace

// The name is not checked here. A name without a bookmark shows up at the first use of the object,
// when Run looks for it.
Dispatch *NewBookmark(const Context &context, std::shared_ptr<Doc> doc, std::u16string name) {
  return new BookmarkObject(context, std::move(doc), std::move(name));
}

namespace {

class BookmarksObject final : public Base {
 public:
  BookmarksObject(const Context &context, std::shared_ptr<Doc> doc, bool ofSelection)
      : Base(context), doc_(std::move(doc)), ofSelection_(ofSelection) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"_Default", DISPID_VALUE, 1}, {u"Item", kItem, 1}, {u"Count", kCount, 0},
                                      {u"Exists", kExists, 1}, {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    CheckOpen(*doc_);
    if (put) NoMember();
    // The list is built anew for each call. For the selection's collection, Count and the numbers
    // therefore change whenever the selection moves, and a caller should not carry a number across
    // such a move.
    std::vector<Bookmark> list = ofSelection_ ? SelectionBookmarks(*doc_) : VisibleBookmarks(*doc_);
    switch (id) {
      case kCount: return SetLong(result, int32_t(list.size()));
      // The question goes to the whole model, not to the list: hidden bookmarks are found, and the
      // selection's collection also answers for bookmarks outside the selection.
      case kExists: return SetBool(result, doc_->model.FindBookmark(args.Text(0)) != nullptr);
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      case DISPID_VALUE:
      case kItem: {
        if (!args.Has(0)) Refuse(u"Name a bookmark or give its number.", DISP_E_PARAMNOTFOUND);
        const VARIANT &which = args.At(0);
        VARTYPE vt = VARTYPE(which.vt & ~VT_BYREF);
        if (vt == VT_BSTR) {
          std::u16string name = args.Text(0);
          const Bookmark *mark = doc_->model.FindBookmark(name);
          // The comparison uses the name as the model holds it, so it does not depend on how the
          // caller wrote it.
          bool listed = mark && std::any_of(list.begin(), list.end(), [&](const Bookmark &b) { return b.name == mark->name; });
          // By name, the document's collection also gives out a hidden bookmark, though it is not
          // counted. The selection's collection demands that the bookmark be in its list.
          if (!mark || (ofSelection_ && !listed))
            Refuse(u"The requested member of the collection does not exist.", DISP_E_BADINDEX);
          return SetObject(result, NewBookmark(context_, doc_, mark->name));
        }
        int32_t index = args.Long(0);
        if (index < 1 || size_t(index) > list.size())
          Refuse(u"The requested member of the collection does not exist.", DISP_E_BADINDEX);
        // The number is turned into a name at once, so the object stays with this bookmark even if
        // the numbering shifts later.
        return SetObject(result, NewBookmark(context_, doc_, list[size_t(index - 1)].name));
      }
      default: NoMember();
    }
  }

 private:
  std::shared_ptr<Doc> doc_;
  bool ofSelection_;
};

}  // namespace

Dispatch *NewBookmarks(const Context &context, std::shared_ptr<Doc> doc, bool ofSelection) {
  return new BookmarksObject(context, std::move(doc), ofSelection);
}

namespace {

// ---- Find ----

// Word's built-in style numbers callers pass instead of names.
std::u16string BuiltinStyleName(int32_t number) {
  if (number == -1) return u"Normal";
  // The digit is reckoned from the number: -2 gives '0' + 1, "heading 1", and -10 gives '0' + 9,
  // "heading 9". The limits keep the result to a single digit. Other numbers, 0 among them, are
  // refused.
  if (number <= -2 && number >= -10) return u"heading " + std::u16string(1, char16_t(u'0' + (-1 - number)));
  Refuse(u"The style is not one of the document's.");
}

class FindObject final : public Base {
 public:
  using Base::Base;

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Style", kStyle, 0}, {u"Execute", kExecute, 15}, {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    // The style is kept in the application's state and not in this object, because Selection makes
    // a new Find object on each request. A style set through one is thus still there when Execute
    // is called through the next.
    AppState &state = app();
    switch (id) {
      case kStyle:
        if (!put) return SetText(result, state.findStyle);
        {
          const VARIANT &v = args.Value();
          VARTYPE vt = VARTYPE(v.vt & ~VT_BYREF);
          // A name is stored without checking that the document has such a style; Execute then
          // simply finds nothing. A refused number leaves the former style in place, since the
          // assignment is not reached.
          state.findStyle = vt == VT_BSTR ? Args::AsText(v) : BuiltinStyleName(Args::AsLong(v));
        }
        return;
      case kExecute: {
        if (put) NoMember();
        // An empty search text is let through, so callers that fill in the argument by habit can
        // still search by style.
        if (args.Has(0) && !Args::AsText(args.At(0)).empty()) Refuse(u"Finding text is not offered; find by style.", E_NOTIMPL);
        // Forward (6) and Replace (10) would change what is done; only a forward find is.
        if (args.Has(6) && !Args::AsBool(args.At(6))) Refuse(u"Only a forward find is offered.", E_NOTIMPL);
        if (args.Has(10) && Args::AsLong(args.At(10)) != 0) Refuse(u"Replacing is not offered.", E_NOTIMPL);
        if (state.findStyle.empty()) Refuse(u"Set the style to find first.");
        auto doc = ActiveDoc(state);
        const Span &sel = *doc->selection;
        const auto &paragraphs = doc->model.paragraphs;
        bool collapsed = sel.start == sel.end;
        size_t i = 0;
        // With a caret, the search starts at the paragraph holding it; with a selection, at the
        // first paragraph starting at or after its end. Given paragraphs 0-5, 5-9 and 9-14, a
        // caret at 6 starts with 5-9, but the selection 5 to 9 starts with 9-14. Repeated calls
        // thus move on instead of finding the same place again.
        while (i < paragraphs.size() &&
               !((collapsed ? paragraphs[i].end > sel.start : paragraphs[i].start >= sel.end) &&
                 SameName(paragraphs[i].style, state.findStyle)))
          ++i;
        // The search does not wrap round to the beginning, and the selection stays where it was.
        if (i == paragraphs.size()) return SetBool(result, false);
        size_t last = i;
        // The run stops at the end of its section: a paragraph of only a section break stays out.
        auto sectionBreakOnly = [&](const Paragraph &p) {
          return p.end - p.start == 1 && doc->model.story[size_t(p.start)] == u'\f';
        };
        // Neighbouring paragraphs of the same style are taken as one find. Of three matching
        // paragraphs in a row, where the second ends with a form feed, the first two are selected
        // and the third is left for the next call. Both tests are needed: one for a break standing
        // alone, the other for a break at the end of a paragraph with text.
        while (last + 1 < paragraphs.size() && SameName(paragraphs[last + 1].style, state.findStyle) &&
               !sectionBreakOnly(paragraphs[last + 1]) && doc->model.story[size_t(paragraphs[last].end - 1)] != u'\f')
          ++last;
        Select(state, doc, paragraphs[i].start, paragraphs[last].end);
        return SetBool(result, true);
      }
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }
};

// ---- Selection ----

class SelectionObject final : public Base {
 public:
  using Base::Base;

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {
        {u"Text", DISPID_VALUE, 0},      {u"Start", kStart, 0}, {u"End", kEnd, 0},     {u"Range", kRange, 0},
        {u"Bookmarks", kBookmarks, 0},   {u"BookmarkID", kBookmarkID, 0},             {u"GoTo", kGoTo, 4},
        {u"Find", kFind, 0},             {u"Select", kSelect, 0}, {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    AppState &state = app();
    // The document is looked up on each call, so a Selection object held by a caller moves to
    // another document when that becomes active. The shared pointer also keeps the document alive
    // while sel refers into it.
    auto doc = ActiveDoc(state);
    Span &sel = *doc->selection;
    if (id == DISPID_VALUE) id = kText;
    if (SpanMember(state, doc, sel, id, put, args, result)) return;
    if (put) NoMember();
    switch (id) {
      // The range gets the selection's own span, not a copy, so the two share their start and end.
      case kRange: return SetObject(result, NewRange(context_, doc, doc->selection));
      case kBookmarks: return SetObject(result, NewBookmarks(context_, doc, true));
      case kBookmarkID: {
        auto list = VisibleBookmarks(*doc);
        for (size_t i = 0; i < list.size(); ++i) {
          const Bookmark &b = list[i];
          // The answer is the number of the first visible bookmark that holds the start of the
          // selection, counted from 1 as in the document's Bookmarks. The end is exclusive: a
          // bookmark from 5 to 9 matches a start of 8 but not of 9.
          if (b.start <= sel.start && (sel.start < b.end || b.start == b.end)) return SetLong(result, int32_t(i + 1));
        }
        // Since numbers start at 1, 0 can stand for no bookmark here.
        return SetLong(result, 0);
      }
      case kFind: return SetObject(result, new FindObject(context_));
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      case kGoTo: return GoTo(state, doc, args, result);
      default: NoMember();
    }
  }

 private:
  void GoTo(AppState &state, const std::shared_ptr<Doc> &doc, const Args &args, VARIANT *result) {
    // A missing first argument becomes 1, which is neither of the kinds handled below, so a call
    // without arguments is refused.
    int32_t what = args.Has(0) ? args.Long(0) : 1;
    if (what == -1) {  // a bookmark by name
      std::u16string name = args.Has(3) ? args.Text(3) : std::u16string();
      // A name beginning with an underscore is reported as not existing before the model is asked,
      // so this way does not lead to such bookmarks.
      if (name.empty() || name[0] == u'_') Refuse(u"The bookmark does not exist.", DISP_E_BADINDEX);
      const Bookmark *mark = doc->model.FindBookmark(name);
      if (!mark) Refuse(u"The bookmark does not exist.", DISP_E_BADINDEX);
      Select(state, doc, mark->start, mark->end);
    } else if (what == 0) {  // a section by number
      int32_t which = args.Has(1) ? args.Long(1) : 1;
      int32_t count = args.Has(2) ? args.Long(2) : 1;
      if (which != 1) Refuse(u"Sections are gone to by their number.", E_NOTIMPL);
      const auto &starts = doc->model.sections;
      if (count < 1 || size_t(count) > starts.size() + 1) Refuse(u"The document has no section of that number.", DISP_E_BADINDEX);
      // The list holds the starts of the sections after the first, which begins at 0. With starts
      // 40 and 90 there are three sections: 1 goes to 0, 2 to 40 and 3 to 90, while 4 is refused
      // above.
      int32_t at = count == 1 ? 0 : starts[size_t(count - 2)];
      // A section is gone to as a caret at its start, whereas a bookmark is selected from end to
      // end.
      Select(state, doc, at, at);
    } else {
      Refuse(u"Only bookmarks and sections are gone to.", E_NOTIMPL);
    }
    // Both kinds of jump end here. The range handed back shares the selection's span, like the one
    // from the Range member.
    SetObject(result, NewRange(context_, doc, doc->selection));
  }
};


}  // namespace

Dispatch *NewSelection(const Context &context) { return new SelectionObject(context); }

}  // namespace qv::word
