// The comment side file: where it lies, its time stamps, its reader walk and its writer.
#include "sidefile.h"

#include <win32/file.h>
#include "objects/alloc.h"
#include "objects/strings.h"
#include "settings/xmlwalk.h"

namespace {

bool IsSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }

// The number at the text's position (digits only); false when there is none.
bool ReadNumber(const WCHAR *&p, int &value) {
  // The caller's value stays untouched and the position does not move when no digit stands here,
  // so a failed read loses nothing.
  if (*p < u'0' || *p > u'9') return false;
  long long n = 0;
  while (*p >= u'0' && *p <= u'9') {
    // Digits stop counting once nine are held, which keeps the result within an int: "1234567890"
    // gives 123456789. The position still moves past the surplus digits, so the next read does not
    // begin in the middle of this number.
    if (n < 100000000) n = n * 10 + (*p - u'0');
    ++p;
  }
  value = static_cast<int>(n);
  return true;
}

// Past everything up to the next digit; false at the end of the text.
bool SkipToDigit(const WCHAR *&p) {
  while (*p && (*p < u'0' || *p > u'9')) ++p;
  // Signs count as separators here like any other non-digit, so the "-" in a date never makes a
  // number negative.
  return *p != 0;
}

// A signed decimal number: an optional sign, then digits up to the first other character.
LONG ReadSegmentIndex(const WCHAR *text) {
  const WCHAR *p = text;
  bool negative = false;
  if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
  long long n = 0;
  while (*p >= u'0' && *p <= u'9') {
    n = n * 10 + (*p++ - u'0');
    // The clamp runs after each digit, so the next multiplication by ten cannot overflow. The
    // limit is one above the largest LONG because the negative end needs it: "-2147483648" comes
    // out exact, while "2147483648" is cut to 2147483647 below. Text without digits gives 0.
    if (n > 0x80000000LL) n = 0x80000000LL;  // held at the range's end
  }
  if (negative) n = -n;
  if (n > 0x7FFFFFFFLL) n = 0x7FFFFFFFLL;
  return static_cast<LONG>(n);
}

// The reader: a depth, a state and the records it fills.
class CLoadWalk final : public iXMLWalk {
 public:
  CLoadWalk(const SYSTEMTIME &now, SIDE_FILE_CONTENT &content) : now(now), content(content) {}

 protected:
  // A state names the element the walk is in. A comment's text is reached through kStart,
  // kDocument, kComments, kItem and kItemField, and LeaveElement goes back the same way one step
  // at a time.
  enum State { kStart, kDocument, kInfo, kInfoFile, kInfoTime, kComments, kItem, kItemField, kItemTime };
  // The order must match kNames in NameOf, which turns a table index straight into a Name;
  // kUnknown stays last, outside the table.
  enum Name { kQvcomment, kInfoName, kFile, kCommentsName, kT, kItemName, kC, kI, kY, kO, kUnknown };

  HRESULT EnterElement(IQVXmlNode *node) override {
    if (depth++ == 0) return 0;  // the document's root node
    const Name name = NameOf(node);
    State next;
    if (!Accept(name, next)) {
      // A refused element takes back its count and leaves the state alone. This balances only if
      // LeaveElement is not called for it, and the 1 must keep the walk out of its children.
      --depth;
      return 1;
    }
    // The record is added before the item's children are entered, because TakeText writes their
    // values into the last comment of the list.
    if (name == kItemName) content.comments.push_back(NewComment());
    // This runs while state is still the parent's: TakeText tells the save time from a comment's
    // time by whether state is kInfo, so the assignment below must come after it.
    if (next == kInfoFile || next == kInfoTime || next == kItemTime || next == kItemField) TakeText(node, name);
    state = next;
    return 0;
  }

  HRESULT LeaveElement(IQVXmlNode *) override {
    // The root was counted but changed no state, so leaving it changes none either.
    if (--depth == 0) return 0;
    switch (state) {
      case kInfoFile:
      case kInfoTime: state = kInfo; break;
      case kItemField:
      case kItemTime: state = kItem; break;
      case kItem: state = kComments; break;
      case kInfo:
      case kComments: state = kDocument; break;
      default: state = kStart; break;
    }
    return 0;
  }

 private:
  static Name NameOf(IQVXmlNode *node) {
    static const WCHAR *const kNames[] = {u"qvcomment", u"info", u"file", u"comments", u"t",
                                          u"item",      u"c",    u"i",    u"y",        u"o"};
    WCHAR buffer[257];
    ULONG size = 257;
    // A name that cannot be fetched into the buffer counts as unknown, and Accept then refuses the
    // element.
    if (node->GetName(buffer, &size) != S_OK) return kUnknown;
    buffer[256] = 0;
    for (int k = 0; k < static_cast<int>(std::size(kNames)); ++k)
      if (std::u16string_view(buffer) == kNames[k]) return static_cast<Name>(k);
    return kUnknown;
  }

  // Decides by name and current state together, so a known name in the wrong place is refused. The
  // value of next may be used only when the result is true; the default case does not set it.
  bool Accept(Name name, State &next) const {
    switch (name) {
      case kQvcomment: next = kDocument; return state == kStart;
      case kInfoName: next = kInfo; return state == kDocument;
      case kFile: next = kInfoFile; return state == kInfo;
      case kCommentsName: next = kComments; return state == kDocument;
      case kT:
        // "t" occurs in two places: directly under "info" it is the save time, inside an item the
        // comment's time.
        next = state == kInfo ? kInfoTime : kItemTime;
        return state == kInfo || state == kItem;
      case kItemName: next = kItem; return state == kComments;
      case kC:
      case kI:
      case kY:
      case kO: next = kItemField; return state == kItem;
      default: return false;
    }
  }

  SIDE_COMMENT NewComment() const {
    SIDE_COMMENT comment;
    // An item without a "t", or with an incomplete one, keeps the current time in whatever parts
    // were not read.
    comment.time = now;
    return comment;
  }

  void TakeText(IQVXmlNode *node, Name name) {
    std::u16string text = TextOf(node);
    // The document is read with its texts as they stand: the user's texts (c, y, o) keep
    // their outer blanks and line breaks; the path, the number and the time stamps do not.
    if (name == kFile || name == kI || name == kT) {
      // Held as a zero-ended text: what follows a NUL never reaches the store.
      if (const size_t nul = text.find(u'\0'); nul != std::u16string::npos) text.resize(nul);
      TrimLayout(text);
    }
    if (name == kFile) {
      content.hasDocument = true;
      content.document = std::move(text);
      return;
    }
    if (name == kT && state == kInfo) {
      // Only the first "t" starts from the current time; a later one overwrites just the parts it
      // holds.
      if (!content.hasSaveTime) content.saveTime = now;
      content.hasSaveTime = true;
      ParseCommentTime(text.c_str(), content.saveTime);
      return;
    }
    SIDE_COMMENT &comment = content.comments.back();
    switch (name) {
      case kT: ParseCommentTime(text.c_str(), comment.time); break;
      case kC:
        comment.text = std::move(text);
        // The flag is set even for an empty text, so an empty element stays distinct from an
        // absent one.
        comment.flags |= COMMENT_HAS_TEXT;
        break;
      case kI:
        comment.segment = ReadSegmentIndex(text.c_str());
        comment.flags |= COMMENT_HAS_SEGMENT;
        break;
      case kY:
        comment.category = std::move(text);
        comment.flags |= COMMENT_HAS_CATEGORY;
        break;
      case kO:
        comment.original = std::move(text);
        comment.flags |= COMMENT_HAS_ORIGINAL;
        break;
      default: break;
    }
  }

  static bool IsLayout(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
  static void TrimLayout(std::u16string &text) {
    size_t end = text.size();
    while (end > 0 && IsLayout(text[end - 1])) --end;
    size_t start = 0;
    while (start < end && IsLayout(text[start])) ++start;
    text = text.substr(start, end - start);
  }

  static std::u16string TextOf(IQVXmlNode *node) {
    iMallocHeap *heap = new iMallocHeap;
    WCHAR *text = nullptr;
    ULONG length = 0;
    std::u16string value;
    // The copy uses the reported length, so a NUL inside the text survives to this point; TakeText
    // decides which values are cut there. A failed fetch yields an empty text.
    if (node->GetText(heap, &text, &length) == S_OK && text) value.assign(text, length);
    if (text) heap->Free(text);
    heap->Release();
    return value;
  }

  SYSTEMTIME now;
  SIDE_FILE_CONTENT &content;
  int depth = 0;
  State state = kStart;
};

HRESULT AddElement(IQVXmlDocument *document, IQVXmlNode *parent, const WCHAR *name, IQVXmlNode **node) {
  *node = nullptr;
  HRESULT hr = document->CreateElement(name, parent, node);
  if (FAILED(hr) || !*node) return FAILED(hr) ? hr : E_FAIL;
  return S_OK;
}

HRESULT AddTextElement(IQVXmlDocument *document, IQVXmlNode *parent, const WCHAR *name, const WCHAR *text) {
  IQVXmlNode *node = nullptr;
  HRESULT hr = AddElement(document, parent, name, &node);
  if (FAILED(hr)) return hr;
  hr = node->SetText(text ? text : u"", -1);
  node->Release();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT AddItem(IQVXmlDocument *document, IQVXmlNode *comments, const SIDE_COMMENT_VIEW &c) {
  IQVXmlNode *item = nullptr;
  HRESULT hr = AddElement(document, comments, u"item", &item);
  if (FAILED(hr)) return hr;
  WCHAR number[16];
  WcsFormat(number, 16, u"%i", static_cast<int>(c.segment));
  if ((c.flags & COMMENT_HAS_TEXT) && SUCCEEDED(hr)) hr = AddTextElement(document, item, u"c", c.text);
  if ((c.flags & COMMENT_HAS_SEGMENT) && SUCCEEDED(hr)) hr = AddTextElement(document, item, u"i", number);
  // An empty category is left out, whereas an empty text or original still gets its element if its
  // flag is set.
  if ((c.flags & COMMENT_HAS_CATEGORY) && c.category && *c.category && SUCCEEDED(hr))
    hr = AddTextElement(document, item, u"y", c.category);
  if ((c.flags & COMMENT_HAS_ORIGINAL) && SUCCEEDED(hr)) hr = AddTextElement(document, item, u"o", c.original);
  // The time is written whatever the flags say, so c.time must point to a valid time.
  if (SUCCEEDED(hr)) hr = AddTextElement(document, item, u"t", FormatCommentTime(*c.time).c_str());
  item->Release();
  return hr;
}

}  // namespace

std::u16string SideFilePathOf(const WCHAR *documentPath) {
  std::u16string path = documentPath ? documentPath : u"";
  if (path.empty()) return path;
  size_t slash = path.size();
  while (slash > 0 && !IsSeparator(path[slash - 1])) --slash;
  std::u16string folder;
  if (slash > 0) {
    folder = path.substr(0, slash);  // with its separator
  } else {
    WCHAR current[1024];
    DWORD n = GetCurrentDirectoryW(1024, current);
    // When the buffer is too small, the call returns the size it needs, hence the upper bound. On
    // failure the folder stays empty and the result is a relative path.
    if (n > 0 && n < 1024) {
      folder.assign(current, n);
      if (!IsSeparator(folder.back())) folder += u'/';
    }
  }
  std::u16string name = path.substr(slash);
  size_t dot = name.rfind(u'.');
  // Only the last extension goes: "a.b.txt" becomes "a.b". A leading dot belongs to the name, so
  // ".notes" is kept whole.
  if (dot != std::u16string::npos && dot > 0) name.resize(dot);
  return folder + name + u"." + kSideFileExtension;
}

std::u16string FormatCommentTime(const SYSTEMTIME &time) {
  WCHAR text[64];
  WcsFormat(text, 64, u"%04i-%02i-%02i %02i%02i%02i", time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute,
            time.wSecond);
  return text;
}

// Fills the time from left to right and stops at the first missing number, leaving the remaining
// fields as the caller set them. Callers therefore pass a time that already holds the fallback
// values.
void ParseCommentTime(const WCHAR *text, SYSTEMTIME &time) {
  if (!text) return;
  const WCHAR *p = text;
  int n = 0;
  if (!SkipToDigit(p) || !ReadNumber(p, n)) return;
  time.wYear = static_cast<WORD>(n);
  if (!SkipToDigit(p) || !ReadNumber(p, n)) return;
  time.wMonth = static_cast<WORD>(n);
  if (!SkipToDigit(p) || !ReadNumber(p, n)) return;
  time.wDay = static_cast<WORD>(n);
  if (!SkipToDigit(p) || !ReadNumber(p, n)) return;
  // The time of day is one number: "140709" splits into 14, 07 and 09. Lost leading zeros do no
  // harm, since "090507" is read as 90507 and still gives 9, 5 and 7.
  time.wHour = static_cast<WORD>(n / 10000);
  time.wMinute = static_cast<WORD>((n / 100) % 100);
  time.wSecond = static_cast<WORD>(n % 100);
}

HRESULT ReadSideFile(IQVXmlDocument *document, const SYSTEMTIME &now, SIDE_FILE_CONTENT &content) {
  if (!document) return E_POINTER;
  IQVXmlNode *root = nullptr;
  if (FAILED(document->GetRoot(&root)) || !root) return E_FAIL;
  // The walk appends to content and never clears it, so a content used before would keep its old
  // comments.
  CLoadWalk *walk = new CLoadWalk(now, content);
  root->Walk(walk);
  walk->Release();
  root->Release();
  return S_OK;
}

HRESULT BuildSideFile(IQVXmlDocument *document, const SYSTEMTIME &saveTime, const WCHAR *documentPath,
                      const std::vector<SIDE_COMMENT_VIEW> &comments) {
  if (!document) return E_POINTER;
  IQVXmlNode *root = nullptr;
  if (FAILED(document->GetRoot(&root)) || !root) return E_FAIL;
  IQVXmlNode *top = nullptr, *info = nullptr, *list = nullptr;
  // Each step runs only if all before it succeeded, and the releases below run either way. After a
  // failure the elements already created are not removed, so the document is then incomplete.
  HRESULT hr = AddElement(document, root, u"qvcomment", &top);
  if (SUCCEEDED(hr)) hr = AddElement(document, top, u"info", &info);
  if (SUCCEEDED(hr)) hr = AddTextElement(document, info, u"t", FormatCommentTime(saveTime).c_str());
  if (SUCCEEDED(hr)) hr = AddTextElement(document, info, u"file", documentPath);
  if (SUCCEEDED(hr)) hr = AddElement(document, top, u"comments", &list);
  for (size_t k = 0; SUCCEEDED(hr) && k < comments.size(); ++k) hr = AddItem(document, list, comments[k]);
  if (list) list->Release();
  if (info) info->Release();
  if (top) top->Release();
  root->Release();
  return hr;
}
