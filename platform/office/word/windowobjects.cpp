// Windows, Window, Panes, Pane and View.
#include "objects.h"

#include "objectbase.h"

namespace qv::word {
namespace {

// ---- Windows ----

// A document's window, its one pane and its view: values kept, nothing shown.
class ViewObject final : public Base {
 public:
  // The shared pointer keeps the Doc alive for as long as a caller holds this object, so a live
  // pointer does not mean an open document. That is why Run begins with CheckOpen.
  ViewObject(const Context &context, std::shared_ptr<Doc> doc) : Base(context), doc_(std::move(doc)) {}

 protected:
  std::span<const Member> Members() const override {
    // Static because the span returned only points at the table and does not own it; a local array
    // would be gone by the time the caller reads it.
    static const Member kMembers[] = {{u"Type", kType, 0}, {u"ShowAll", kShowAll, 0}, {u"Application", kApplication, 0}};
    return kMembers;
  }
  // The values live in the Doc, not here. Each read of View makes a new ViewObject, so a type set
  // through one is seen through every other view of the same document.
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    CheckOpen(*doc_);
    switch (id) {
      case kType:
        if (put) {
          int32_t v = Args::AsLong(args.Value());
          // The check comes before the assignment, so a refused value such as 0 or 8 leaves
          // viewType as it was. The next line counts on Refuse not returning.
          if (v < 1 || v > 7) Refuse(u"The view type is one of Word's (1 to 7).", DISP_E_BADINDEX);
          doc_->viewType = v;
        } else {
          SetLong(result, doc_->viewType);
        }
        return;
      case kShowAll:
        if (put) doc_->showAll = Args::AsBool(args.Value());
        else SetBool(result, doc_->showAll);
        return;
      case kApplication:
        if (put) NoMember();
        return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }

 private:
  std::shared_ptr<Doc> doc_;
};

// Holds nothing but the document. Two panes obtained by separate calls are different objects that
// act on the same Doc.
class PaneObject final : public Base {
 public:
  PaneObject(const Context &context, std::shared_ptr<Doc> doc) : Base(context), doc_(std::move(doc)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Close", kClose, 0}, {u"View", kView, 0}, {u"Activate", kActivate, 0},
                                      {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &, VARIANT *result) override {
    CheckOpen(*doc_);
    if (put) NoMember();
    switch (id) {
      // Succeeds without doing anything: the document stays open and `result` is left untouched.
      case kClose: return;  // the only pane of its window stays
      case kActivate: return Bring(app(), doc_);
      case kView: return SetObject(result, new ViewObject(context_, doc_));
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }

 private:
  std::shared_ptr<Doc> doc_;
};

// A collection of fixed size: the count is the constant 1 and item 1 is made anew at each request.
class PanesObject final : public Base {
 public:
  PanesObject(const Context &context, std::shared_ptr<Doc> doc) : Base(context), doc_(std::move(doc)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"_Default", DISPID_VALUE, 1}, {u"Item", kItem, 1}, {u"Count", kCount, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    CheckOpen(*doc_);
    if (put) NoMember();
    // Count is answered before the arguments are looked at, since it takes none. Whatever id is
    // left is _Default or Item, and both go on to the index check below.
    if (id == kCount) return SetLong(result, 1);
    if (args.Long(0) != 1) Refuse(u"The window has one pane.", DISP_E_BADINDEX);
    SetObject(result, new PaneObject(context_, doc_));
  }

 private:
  std::shared_ptr<Doc> doc_;
};

class WindowObject final : public Base {
 public:
  WindowObject(const Context &context, std::shared_ptr<Doc> doc) : Base(context), doc_(std::move(doc)) {}

 protected:
  std::span<const Member> Members() const override {
    // Caption carries DISPID_VALUE, so a caller that uses the window object itself as a value gets
    // the document's name.
    static const Member kMembers[] = {{u"Caption", DISPID_VALUE, 0}, {u"Activate", kActivate, 0},
                                      {u"Panes", kPanes, 0},         {u"ActivePane", kActivePane, 0},
                                      {u"View", kView, 0},           {u"Document", kDocument, 0},
                                      {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &, VARIANT *result) override {
    CheckOpen(*doc_);
    // Refused ahead of the switch, so no case below needs to look at `put`; this covers Caption
    // too.
    if (put) Refuse(u"The property cannot be set.", DISP_E_MEMBERNOTFOUND);
    switch (id) {
      case DISPID_VALUE: return SetText(result, doc_->name);
      case kActivate: return Bring(app(), doc_);
      case kPanes: return SetObject(result, new PanesObject(context_, doc_));
      // With one pane per window, the active pane is the same as item 1 of Panes.
      case kActivePane: return SetObject(result, new PaneObject(context_, doc_));
      case kView: return SetObject(result, new ViewObject(context_, doc_));
      case kDocument: return SetObject(result, NewDocument(context_, doc_));
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }

 private:
  std::shared_ptr<Doc> doc_;
};

// A window per document, named by the document's Name, or by its FullName (paths here use "/",
// so a caller cutting the name at the last backslash keeps the whole path).
class WindowsObject final : public Base {
 public:
  using Base::Base;

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"_Default", DISPID_VALUE, 1}, {u"Item", kItem, 1}, {u"Count", kCount, 0}};
    return kMembers;
  }
  // There is no CheckOpen here, as the collection belongs to no single document. It reads the
  // application's list afresh at each call, so a number means the position at that moment, while
  // the WindowObject returned stays with its Doc.
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    if (put) NoMember();
    auto &docs = app().docs;
    if (id == kCount) return SetLong(result, int32_t(docs.size()));
    if (!args.Has(0)) Refuse(u"Name a window or give its number.", DISP_E_PARAMNOTFOUND);
    // The mask lets a string passed by reference (VT_BSTR | VT_BYREF, 0x4008) count as a name like
    // a plain one (8). A string is always taken as a name: "2" looks for a document called 2, not
    // for the second window.
    if (VARTYPE(args.At(0).vt & ~VT_BYREF) == VT_BSTR) {
      std::u16string name = args.Text(0);
      // The first document that matches by either name wins, so with duplicates the order of the
      // list decides.
      for (auto &d : docs)
        if (SameName(d->name, name) || SameName(d->fullName, name)) return SetObject(result, new WindowObject(context_, d));
      Refuse(u"The requested member of the collection does not exist.", DISP_E_BADINDEX);
    }
    int32_t index = args.Long(0);
    // Numbers start at 1: with two documents, 1 gives docs[0], 2 gives docs[1], and 0 or 3 is
    // refused. Testing for less than 1 first keeps 0 from becoming a huge index in the subtraction
    // below.
    if (index < 1 || size_t(index) > docs.size()) Refuse(u"The requested member of the collection does not exist.", DISP_E_BADINDEX);
    SetObject(result, new WindowObject(context_, docs[size_t(index - 1)]));
  }
};


}  // namespace

Dispatch *NewWindows(const Context &context) { return new WindowsObject(context); }
Dispatch *NewWindow(const Context &context, std::shared_ptr<Doc> doc) { return new WindowObject(context, std::move(doc)); }

}  // namespace qv::word
