// Loading a document: the input step, the tokeniser and the tree builder, then the
// declaration's version and encoding.
#include <malloc.h>

#include <new>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>
#include "document.h"
#include "tokens.h"

using qvxml::SASF;

// Turns token records into nodes. Text records wait for the record that follows them
// (text before an end tag becomes the element's text).
class CTreeBuilder final : public qvxml::vTokenSink {
 public:
  CTreeBuilder(iQVXmlDocument &doc, WCHAR *text, UINT length, DWORD options)
      : doc(doc),
        t(text),
        textLength(length),
        trimText((options & 0x43) == 0),
        strict(options & 0x04),
        keepBytes(options & QVXML_KEEP_BYTES),
        allowUnclosed(options & QVXML_ALLOW_UNCLOSED) {
    current = doc.root;
    open.reserve(16);
    open.push_back(current);
  }

  void Feed(const SASF *records, size_t count) override {
    const SASF *rest = nullptr;
    if (count && records[count - 1].kind == qvxml::kTagRest) rest = &records[--count];
    // The tag's own text, taken before the records below write their zeros into it (into
    // a buffer kept from tag to tag).
    layout.clear();
    if (rest && keepBytes && count) layout.assign(t + rest->start, rest->length);
    opened = closed = nullptr;
    construct = records + count;
    for (const SASF *r = records; r < construct && !stopped; ++r) {
      following = r + 1;
      Feed(*r);
    }
    if (!layout.empty()) KeepLayout(records, count, *rest, layout);
  }
  bool Stopped() const override { return stopped; }

  // cut: the input ended inside a construct.
  HRESULT Finish(bool cut) {
    if (hasPending) {
      hasPending = false;
      Text(pending, -1);
    }
    if (records == 0) return QVXML_E_NOMARKUP;
    if (FAILED(result)) return result;
    // Elements still open at the end of the input: the file was cut off or never written
    // whole. Only a caller that reads a part of a file on purpose takes the tree as it is.
    if ((open.size() > 1 || cut) && !allowUnclosed) return QVXML_E_UNCLOSED;
    return stoppedAtFirst ? S_FALSE : S_OK;
  }

 private:
  void Feed(const SASF &r) {
    ++records;
    if (hasPending) {
      hasPending = false;
      Text(pending, static_cast<int>(r.kind));
      if (stopped) return;
    }
    if (declaration && Declaration(r)) return;
    if (skipping) {
      if (r.kind == qvxml::kElementEnd || r.kind == qvxml::kBangEnd) {
        skipping = false;
        return;
      }
      if (r.kind != qvxml::kText && r.kind != qvxml::kTag) return;
      skipping = false;
    }
    if (r.kind == qvxml::kText) {
      pending = r;
      hasPending = true;
      return;
    }
    Record(r);
  }

  TextRef Ref(const WCHAR *p) const { return static_cast<TextRef>(p - t) + 1; }

  // A tag whose text differs from the form the writer gives it keeps that text.
  void KeepLayout(const SASF *records, size_t count, const SASF &rest, const std::u16string &text) {
    if (records[0].kind == qvxml::kElementEnd) {
      if (closed && !(text.size() == 1 && text[0] == u'>')) closed->SetEndLayout(text);
      return;
    }
    if (records[0].kind != qvxml::kTag || !opened) return;
    // The usual form is matched against the text piece by piece instead of being built.
    bool empty = false;
    for (size_t k = 1; k < count && !empty; ++k) empty = records[k].kind == qvxml::kElementEnd;
    bool same = true;
    size_t at = 0;
    auto match = [&](std::u16string_view piece) {
      if (!same || at + piece.size() > text.size()) {
        same = false;
        return;
      }
      // A piece of the text itself standing where the usual form has it matches at once.
      const WCHAR *here = text.data() + at;
      if (piece.data() != here)
        for (size_t i = 0; i < piece.size(); ++i)
          if (here[i] != piece[i]) {
            same = false;
            return;
          }
      at += piece.size();
    };
    auto part = [&](const SASF &r) {
      UINT from = r.start >= rest.start ? r.start - rest.start : 0;
      return std::u16string_view(text).substr(std::min<size_t>(from, text.size()), r.length);
    };
    for (size_t k = 1; k < count && same; ++k) {
      const SASF &r = records[k];
      if (r.kind == qvxml::kAttrName) {
        match(u" ");
        match(part(r));
        if (k + 1 < count && records[k + 1].kind == qvxml::kQuotedValue) {
          match(u"=\"");
          match(part(records[++k]));
          match(u"\"");
        } else {
          match(u"\1");  // an attribute without a quoted value is written otherwise
        }
      } else if (r.kind != qvxml::kElementEnd) {
        match(u"\1");
      }
    }
    if (opened->NodeKind() == biQVXmlNode::kDocProp) {
      WCHAR tail[2] = {opened->Name()[0], u'>'};
      match(std::u16string_view(tail, 2));
    } else {
      match(empty ? u"/>" : u">");
    }
    if (!same || at != text.size()) opened->SetStartLayout(text, empty);
  }

  // Attribute names among the records of the construct behind the current one.
  UINT AttributesFollowing() const {
    UINT n = 0;
    for (const SASF *r = following; r < construct; ++r) n += r->kind == qvxml::kAttrName;
    return n;
  }

  void Stop(HRESULT hr) {
    stopped = true;
    result = hr;
    if (records == 1 && hr == S_OK) stoppedAtFirst = true;
  }

  // Links a node made by the builder (its creation reference goes to the tree).
  void Link(biQVXmlNode *node) {
    if (lastChild && !lastChild->HasNext())
      lastChild->ExchangeNext(node);
    else
      current->AppendChild(node, true);
    lastChild = node;
  }

  static bool Trimmable(WCHAR c, bool quotes) {
    return qvxml::IsXmlSpace(c) || (quotes && (c == '"' || c == '\''));
  }
  // Drops leading and trailing characters of the class, writes a zero behind the rest.
  const WCHAR *Trim(UINT start, UINT &length, bool trim, bool quotes) {
    WCHAR *s = t + start;
    UINT n = length;
    if (trim) {
      while (n && Trimmable(*s, quotes)) ++s, --n;
      while (n && Trimmable(s[n - 1], quotes)) --n;
    }
    s[n] = 0;
    length = n;
    return s;
  }

  void Text(const SASF &r, int nextKind) {
    UINT n = r.length;
    const WCHAR *s = Trim(r.start, n, trimText, false);
    if (nextKind == qvxml::kElementEnd) {
      // An end tag that closes nothing leaves the element open: a raw child made here
      // is its last child then.
      if (current != doc.root) {
        biQVXmlNode *raw = current->AddText(Ref(s), n, static_cast<LONG>(r.start));
        if (raw) lastChild = raw;
      }
      return;
    }
    if (!n) return;
    auto *raw = biQVXmlNode::New(biQVXmlNode::kRaw, doc.context, kRefRawName, static_cast<LONG>(r.start));
    raw->SetDataRef(Ref(s), n);
    Link(raw);
  }

  void Record(const SASF &r) {
    WCHAR *s = t + r.start;
    switch (r.kind) {
      case qvxml::kTag:
        attribute = -1;
        if (r.length && s[0] == '?') return Declare(r);
        if (r.length && s[0] == '!') return Bang(r);
        if (r.length && s[0] == '/') return Close(r.start + 1, r.length - 1);
        return Open(r);
      case qvxml::kAttrName:
        s[r.length] = 0;
        attribute = current->AddAttributeName(Ref(s));
        return;
      case qvxml::kAttrValue:
      case qvxml::kQuotedValue: {
        UINT n = r.length;
        const WCHAR *v = Trim(r.start, n, r.kind == qvxml::kAttrValue, true);
        if (n) current->SetAttributeValue(attribute, Ref(v));
        return;
      }
      case qvxml::kElementEnd:
        return Close(r.start, r.length);
      case qvxml::kBangEnd:
        if (current == doc.root) return Stop(S_OK);
        return CloseTo(open.size() - 1);
      case qvxml::kCData: {
        s[r.length] = 0;
        auto *node = biQVXmlNode::New(biQVXmlNode::kCDATA, doc.context, kRefCData, static_cast<LONG>(r.start));
        node->SetDataRef(Ref(s), r.length);
        return Link(node);
      }
      default:
        return;
    }
  }

  void Open(const SASF &r) {
    if (open.size() > QVXML_MAX_DEPTH) return Stop(QVXML_E_TOODEEP);
    t[r.start + r.length] = 0;
    auto *node = biQVXmlNode::New(t[r.start] == '?' ? biQVXmlNode::kDocProp : biQVXmlNode::kElement, doc.context,
                                  Ref(t + r.start), static_cast<LONG>(r.start) - 1);
    Link(node);
    node->ReserveAttributes(AttributesFollowing());
    opened = node;
    open.push_back(node);
    current = node;
    lastChild = nullptr;
  }

  // A "<?" construct: its name ends at the first white space or at the record's end.
  void Declare(const SASF &r) {
    UINT n = 0;
    while (n < r.length && !qvxml::IsXmlSpace(t[r.start + n])) ++n;
    t[r.start + n] = 0;
    auto *node = biQVXmlNode::New(biQVXmlNode::kDocProp, doc.context, Ref(t + r.start), -1);
    // Keeping every byte, a processing instruction behind text of the prolog stays in
    // its place in the tree instead of joining the declarations written first.
    if (current == doc.root && !(keepBytes && current->HasChildren())) {
      doc.AddDeclaration(node);
    } else {
      Link(node);
    }
    declaration = node;
    opened = node;
    node->ReserveAttributes(AttributesFollowing());
  }

  // Records of a declaration node; true when the record was consumed.
  bool Declaration(const SASF &r) {
    WCHAR *s = t + r.start;
    switch (r.kind) {
      case qvxml::kAttrName:
        s[r.length] = 0;
        attribute = declaration->AddAttributeName(Ref(s));
        return true;
      case qvxml::kAttrValue:
      case qvxml::kQuotedValue: {
        UINT n = r.length;
        const WCHAR *v = Trim(r.start, n, r.kind == qvxml::kAttrValue, true);
        if (n) declaration->SetAttributeValue(attribute, Ref(v));
        return true;
      }
      case qvxml::kElementEnd:
      case qvxml::kBangEnd:
        declaration = nullptr;
        return true;
      case qvxml::kText:
      case qvxml::kTag:
        declaration = nullptr;
        return false;
      default:
        return true;
    }
  }

  // A comment ("!-", data behind "!--") or another "<!" construct (empty name).
  void Bang(const SASF &r) {
    WCHAR *s = t + r.start;
    s[r.length] = 0;
    const WCHAR *name;
    UINT skip;
    if (r.length >= 3 && s[1] == '-' && s[2] == '-') {
      s[2] = 0;
      name = s;
      skip = 3;
    } else {
      s[0] = 0;
      name = s;
      skip = 1;
    }
    auto *node = biQVXmlNode::New(biQVXmlNode::kComment, doc.context, Ref(name), static_cast<LONG>(r.start));
    node->SetDataRef(Ref(s + skip), r.length - skip);
    Link(node);
    skipping = true;
  }

  void Close(UINT start, UINT length) {
    if (current == doc.root) return Stop(S_OK);
    std::u16string_view name(t + start, length);
    // An end tag the input ends in (no '>' after it) is a file cut off: it closes nothing
    // and is not taken for a mismatch either.
    if (EndsInside(start + length)) return allowUnclosed ? Stop(S_OK) : Stop(QVXML_E_UNCLOSED);
    if (name == current->Name()) {
      // "<a></a>" stays written that way: the element gets an empty text.
      if (!current->HasData() && !current->HasChildren() && start >= 2 && t[start - 1] == '/')
        current->SetDataRef(Ref(t + start - 1), 0);
      closed = current;
      return CloseTo(open.size() - 1);
    }
    if (strict) return Stop(E_FAIL);
    for (size_t k = open.size() - 1; k > 0; --k)
      if (name == open[k]->Name()) {
        closed = open[k];
        return CloseTo(k);
      }
  }

  // Whether no tag ends from the position to the end of the input.
  bool EndsInside(UINT from) const {
    for (UINT i = from; i < textLength; ++i)
      if (t[i] == '>') return false;
    return true;
  }

  // Closes the open element at depth k and everything inside it.
  void CloseTo(size_t k) {
    lastChild = open[k];
    open.resize(k);
    current = open.back();
  }

  iQVXmlDocument &doc;
  WCHAR *t;
  UINT textLength;
  bool trimText, strict, keepBytes, allowUnclosed;
  biQVXmlNode *opened = nullptr;  // the node the current construct opened
  biQVXmlNode *closed = nullptr;  // the element its end tag closed
  biQVXmlNode *current;
  biQVXmlNode *lastChild = nullptr;
  biQVXmlNode *declaration = nullptr;
  std::vector<biQVXmlNode *> open;  // the root and the open elements, innermost last
  int attribute = -1;
  SASF pending{};
  const SASF *following = nullptr;  // the records behind the current one in its construct
  const SASF *construct = nullptr;  // the end of the construct's records
  bool hasPending = false, skipping = false, stopped = false, stoppedAtFirst = false;
  size_t records = 0;
  HRESULT result = S_OK;
  // Loads keeping every byte: the text of the tag being read.
  std::u16string layout;
};

void iQVXmlDocument::AddDeclaration(biQVXmlNode *node) {
  if (!declarations) {
    declarations = node;
    return;
  }
  biQVXmlNode *last = declarations;
  while (last->Next()) last = last->Next();
  last->ExchangeNext(node);
}

HRESULT iQVXmlDocument::LoadInto(IStream *stream, IProgress *progress) {
  iStringHolder *store = context->store;
  DWORD base = 0, total = 0;
  HRESULT hr = store->ReadInput(stream, progress, &base, &total);
  if (FAILED(hr)) return hr;
  if (!store->Text()) return S_OK;  // two bytes or fewer: an empty document
  root = biQVXmlNode::New(biQVXmlNode::kRoot, context, kRefRootName, -1);
  CTreeBuilder builder(*this, store->Text(), store->Length(), options);
  const bool cut = qvxml::Tokenise(store->Text(), store->Length(), builder, progress, base, total);
  hr = builder.Finish(cut);
  if (hr == QVXML_E_NOMARKUP) ResetContents();
  if (SUCCEEDED(hr)) ApplyDeclaration();
  return hr;
}

HRESULT iQVXmlDocument::Load(IStream *stream, DWORD loadOptions) {
  HRESULT hr = Clear();
  if (FAILED(hr)) return hr;
  options = loadOptions;
  if (!stream) return E_POINTER;
  IProgress *progress = nullptr;
  if (FAILED(QueryHostInterface(IID_IProgress, reinterpret_cast<void **>(&progress)))) progress = nullptr;
  try {
    hr = LoadInto(stream, progress);
  } catch (const std::bad_alloc &) {
    hr = E_OUTOFMEMORY;
  } catch (...) {
    hr = E_FAIL;
  }
  if (progress) progress->Release();
  if (hr == E_OUTOFMEMORY) {
    Clear();
    malloc_trim(0);  // give the failed load's memory back
  }
  return hr;
}

namespace {
// The names a declaration may give the encodings, by index; "unicode" is read (UTF-16 text
// held with its byte-order mark) but never written: XML parsers do not know the name.
const WCHAR *const kEncodingNames[] = {u"UTF-8", u"UTF-16", u"ISO-8859-1", u"Windows-1252", u"unicode"};

bool SameIgnoringCase(const WCHAR *a, const WCHAR *b) {
  for (;; ++a, ++b) {
    WCHAR x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<WCHAR>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<WCHAR>(y - 32);
    if (x != y) return false;
    if (!x) return true;
  }
}

// "%i.%i": a number that is missing leaves its field as it is.
void ReadVersion(const WCHAR *v, LONG &major, LONG &minor) {
  auto number = [](const WCHAR *&p, LONG &out) {
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p < '0' || *p > '9') return false;
    LONG value = 0;
    while (*p >= '0' && *p <= '9') {
      if (value < 100000000) value = value * 10 + (*p - '0');  // longer numbers stop growing
      ++p;
    }
    out = negative ? -value : value;
    return true;
  };
  while (*v == ' ' || *v == '\t') ++v;
  if (!number(v, major) || *v != '.') return;
  ++v;
  number(v, minor);
}
}  // namespace

const WCHAR *EncodingName(DWORD index) { return index == 4 || index > 4 ? u"UTF-16" : kEncodingNames[index]; }

bool KeepsDeclaredName(const WCHAR *name, DWORD index) {
  return name && (index == 1 || index == 4) && SameIgnoringCase(name, kEncodingNames[4]);
}

void iQVXmlDocument::ApplyDeclaration() {
  iStringHolder *store = context->store;
  encoding = store->Encoding();
  iMallocHeap heap;
  for (biQVXmlNode *d = declarations; d; d = d->Next()) {
    if (std::u16string_view(d->Name()) != u"?xml") continue;
    WCHAR *value = nullptr;
    ULONG length = 0;
    if (d->GetAttribute(u"version", &heap, &value, &length) == S_OK) {
      ReadVersion(value, versionMajor, versionMinor);
      heap.Free(value);
    }
    if (d->GetAttribute(u"encoding", &heap, &value, &length) == S_OK) {
      DWORD index = 0;
      for (DWORD i = 0; i < 5; ++i)
        if (SameIgnoringCase(value, kEncodingNames[i])) {
          index = i;
          break;
        }
      heap.Free(value);
      encoding = index;
    }
  }
  // The declared name cannot change how the loaded text is held: a UTF-16 text stays
  // UTF-16 and an 8-bit text declared as UTF-16 is read as UTF-8.
  if (store->Text()) {
    if (store->Wide() && encoding != 1 && encoding != 4) encoding = 1;
    if (!store->Wide() && (encoding == 1 || encoding == 4)) encoding = 0;
    // A text read through another encoding's converter is written back in it.
    if (store->Encoding() == QVXML_CHARSET) encoding = QVXML_CHARSET;
  }
  store->SelectEncoding(encoding);
}
