// Reading and writing pattern rows: the XML row table, ".rextab" and ".regex" files and
// the predefined option sets.
#include "files.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <interfaces/profile.h>
#include <win32/win32.h>
#include "dialogs/filedialog.h"
#include "objects/alloc.h"
#include "objects/strings.h"
#include "objects/unk.h"
#include "settings/userini.h"
#include "streams/safesave.h"
#include "streams/streamfile.h"
#include "texts.h"
#include "windows/xmlfind.h"
#include "xml/xmldocument.h"
#include "objects/decimaltext.h"

namespace {

// The default element path of the row table in a ".rextab" document. LoadRextab and SaveRextab
// fall back to it when the caller passes no path, so files written without an explicit path are
// found again by a load without one.
const WCHAR *const kRextabPath[kRextabPathCount] = {u"table", u"name", u"data"};

std::u16string Text(const char *ascii) { return std::u16string(ascii, ascii + std::char_traits<char>::length(ascii)); }

// A whole signed or unsigned 32-bit decimal number, blanks around it allowed.
bool ParseNumber(const WCHAR *text, DWORD *out) {
  // A null or blank text is no number. Nothing is stored in out unless the function returns true,
  // so a caller's preset value survives a refusal.
  if (!text) return false;
  while (*text == u' ' || *text == u'\t' || *text == u'\r' || *text == u'\n') ++text;
  bool negative = false;
  if (*text == u'-' || *text == u'+') negative = *text++ == u'-';
  if (*text < u'0' || *text > u'9') return false;
  int64_t value = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    value = value * 10 + (*text - u'0');
    // Tested after each digit, so the 64-bit accumulator cannot overflow however many digits
    // follow: at most 4294967295 passes here.
    if (value > 0xFFFFFFFFll) return false;
  }
  while (*text == u' ' || *text == u'\t' || *text == u'\r' || *text == u'\n') ++text;
  if (*text) return false;
  if (negative) {
    // The negative range ends at -2147483648. The result is stored as its 32-bit pattern, so "-1"
    // and "4294967295" both give 0xFFFFFFFF; SaveXml relies on this, since it writes flag words as
    // signed decimals.
    if (value > 0x80000000ll) return false;
    value = -value;
  }
  *out = static_cast<DWORD>(static_cast<uint32_t>(value));
  return true;
}

// Collects the rows of one table while the node walk runs.
class iExDNodeWalk : public bUnk, public INodeWalk {
 public:
  // The texts of the collected rows go into the caller's pool, so that pool must outlive every use
  // of the rows.
  explicit iExDNodeWalk(tStrPool<WCHAR> &pool) : pool(pool) {}
  ~iExDNodeWalk() override = default;
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_INodeWalk)) {
      *ppv = static_cast<INodeWalk *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }

  // Enter and Leave form a small state machine: 0 outside a row, 1 inside a tr, 2 inside a td of
  // that row. A td outside a row, or one nested in another td, is ignored. S_OK is returned for
  // ignored nodes too, so the walk goes on.
  HRESULT Enter(INode *node) override {
    IQVXmlNode *element = Element(node);
    if (!element) return S_OK;
    WCHAR tag[16];
    ULONG size = 16;
    int token = -1;
    // A tag name that does not fit the buffer leaves token at -1 and the element is passed over.
    // The order of the list gives the token values used below: 0 table, 1 tr, 2 td.
    if (SUCCEEDED(element->GetName(tag, &size)) && size < 16) token = FindListToken(tag, u"table|tr|td", u'|');
    if (token == 0) {
      // A table without a version attribute counts as version 0, whose flag words ReadField
      // converts. The version has to be known before the first flag field is read; the table
      // element is entered ahead of its cells, which ensures that.
      WCHAR *value = Attribute(element, u"version");
      version = value ? WStrToInt(value) : 0;
      Free(value);
    } else if (token == 1 && state == 0) {
      state = 1;
      // The row is stored with its default values as soon as it opens, so a cell missing from the
      // table keeps the default, and ReadField can write into rows.back().
      _EXPRESSION_DATA row;
      ResetRow(&row);
      rows.push_back(row);
    } else if (token == 2 && state == 1) {
      state = 2;
      ReadField(element);
    }
    element->Release();
    return S_OK;
  }

  HRESULT Leave(INode *node) override {
    IQVXmlNode *element = Element(node);
    if (!element) return S_OK;
    WCHAR tag[16];
    ULONG size = 16;
    if (SUCCEEDED(element->GetName(tag, &size)) && size < 16) {
      const int token = FindListToken(tag, u"table|tr|td", u'|');
      if (token == 1 && state == 1) {
        // A row counts only once its tr is left. LoadXml takes the first count rows, so a row that
        // was opened but not finished is not used.
        ++count;
        state = 0;
      } else if (token == 2 && state == 2) {
        state = 1;
      }
    }
    element->Release();
    return S_OK;
  }

  std::vector<_EXPRESSION_DATA> rows;
  UINT count = 0;
  std::u16string failure;

 private:
  // The element interface of a node, or null when the node has none. The caller owns the returned
  // reference and must release it.
  static IQVXmlNode *Element(INode *node) {
    IQVXmlNode *element = nullptr;
    if (!node || FAILED(node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element)))) return nullptr;
    return element;
  }
  // The value is allocated through the walker's heap and goes back through Free; null when the
  // attribute cannot be read.
  WCHAR *Attribute(IQVXmlNode *element, const WCHAR *name) {
    WCHAR *value = nullptr;
    ULONG length = 0;
    if (FAILED(element->GetAttribute(name, &heap, &value, &length))) return nullptr;
    return value;
  }
  void Free(WCHAR *text) {
    if (text) heap.Free(text);
  }

  // Stores one cell in the row being read. The td's name attribute selects the field, so the order
  // of cells does not matter and a cell with an unknown name is skipped.
  void ReadField(IQVXmlNode *element) {
    WCHAR *name = Attribute(element, u"name");
    // The position in this list is the case number below: 0 src, 1 dst, 2 name, 3 flag, 4 exclude,
    // 5 srcflg, 6 dstflg. Changing the order means changing the cases and kNames with it.
    const int field = name ? FindListToken(name, u"src|dst|name|flag|exclude|srcflg|dstflg", u'|') : -1;
    Free(name);
    if (field < 0) return;
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (FAILED(element->GetText(&heap, &text, &length))) text = nullptr;
    // A cell without text is an empty string. That is a valid expression, name or exclude text,
    // but no number, so an empty flag cell makes the whole table fail.
    const WCHAR *value = text ? text : u"";
    _EXPRESSION_DATA &row = rows.back();
    DWORD number = 0;
    switch (field) {
      case 0: row.src = pool.Add(value); break;
      case 1: row.dst = pool.Add(value); break;
      case 2: row.name = pool.Add(value); break;
      case 4: row.exclude = pool.Add(value); break;
      default:
        if (!ParseNumber(value, &number)) {
          // The first failure is the one kept and reported. Since count holds finished rows, count
          // + 1 is the one-based number of the current row: with two rows done, the message says
          // "row 3".
          if (failure.empty()) {
            static const char *const kNames[] = {"", "", "", "flag", "", "srcflg", "dstflg"};
            failure = u"row " + DecimalText(count + 1) + u": the field \"" + Text(kNames[field]) +
                      u"\" holds no number (\"" + std::u16string(value) + u"\")";
          }
        } else if (field == 3) {
          // Only the row flag word depends on the table version; srcflg and dstflg are taken as
          // they stand.
          row.flag = version == 0 ? ConvertVersion0Flags(number) : number;
        } else if (field == 5) {
          row.srcflg = number;
        } else {
          row.dstflg = number;
        }
        break;
    }
    Free(text);
  }

  tStrPool<WCHAR> &pool;
  iMallocHeap heapObject;
  IMalloc &heap = heapObject;
  int state = 0;
  int version = 0;
};

// Lets a caller set the reason and return E_FAIL in one expression; reason may be null when the
// caller does not want the text.
HRESULT Fail(std::u16string *reason, const std::u16string &why) {
  if (reason) *reason = why;
  return E_FAIL;
}

// The callback SaveFileSafely gets from SaveRextab; context must be the IQVXmlDocument to write.
HRESULT WriteDocument(ISequentialStream *stream, void *context) {
  return static_cast<IQVXmlDocument *>(context)->Save(stream);
}

}  // namespace

const WCHAR *const *RextabTablePath() { return kRextabPath; }

// ---- the row table in XML ----

HRESULT CExpressionData::LoadXml(IQVXmlDocument *, IQVXmlNode *node, std::u16string *reason) {
  if (!node) return Fail(reason, u"no row table");
  // The rows are collected into a pool of their own, so that a refused table leaves the
  // rows and their texts as they were.
  tStrPool<WCHAR> collected(false, nullptr, nullptr);
  iExDNodeWalk *walker = new iExDNodeWalk(collected);
  node->Walk(walker);
  HRESULT hr = S_OK;
  if (!walker->failure.empty()) {
    hr = Fail(reason, walker->failure);
  } else {
    // Held across clearing and refilling, so a thread that takes the same lock never finds the
    // table half replaced.
    std::lock_guard<std::recursive_mutex> held(lock);
    ClearLocked();
    // The walker's texts live in the separate pool, so clearing the table's own rows just before
    // does not touch them.
    std::vector<_EXPRESSION_DATA> rowsRead(walker->rows.begin(), walker->rows.begin() + walker->count);
    for (_EXPRESSION_DATA &r : rowsRead) {
      // The texts must be added to the table's pool, because the temporary one is destroyed when
      // this function returns.
      r.src = pool.Add(r.src);
      r.dst = pool.Add(r.dst);
      r.name = pool.Add(r.name);
      r.exclude = pool.Add(r.exclude);
    }
    TakeRows(rowsRead.data(), static_cast<UINT>(rowsRead.size()));
  }
  walker->Release();
  return hr;
}

// Replaces the content of the node with the current rows, in the layout iExDNodeWalk reads: one tr
// for a row, with a named td for each field.
HRESULT CExpressionData::SaveXml(IQVXmlDocument *document, IQVXmlNode *node) const {
  if (!document || !node) return E_POINTER;
  // Removes the old rows first. The first child is fetched anew on each pass because the previous
  // one is gone; the loop ends when no child is left or a child is no element.
  for (;;) {
    INode *child = nullptr;
    if (FAILED(node->GetFirstChild(&child)) || !child) break;
    IQVXmlNode *element = nullptr;
    HRESULT hr = child->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element));
    child->Release();
    if (FAILED(hr) || !element) break;
    hr = document->RemoveNode(node, element);
    element->Release();
    if (FAILED(hr)) return hr;
  }
  // Marks the flag words as being in the current form. Without it LoadXml would take the table for
  // version 0 and convert the flags a second time.
  HRESULT hr = node->SetAttribute(u"version", u"1", -1);
  if (FAILED(hr)) return hr;
  std::lock_guard<std::recursive_mutex> held(lock);
  for (UINT i = 0; i < count; ++i) {
    const _EXPRESSION_DATA &r = rows[i];
    IQVXmlNode *tr = nullptr;
    if (FAILED(document->CreateElement(u"tr", node, &tr)) || !tr) continue;
    // Written as signed decimals: 0x80000000 becomes "-2147483648", which ParseNumber turns back
    // into the same bits.
    const std::u16string flag = DecimalText(static_cast<int32_t>(r.flag));
    const std::u16string srcflg = DecimalText(static_cast<int32_t>(r.srcflg));
    const std::u16string dstflg = DecimalText(static_cast<int32_t>(r.dstflg));
    const struct {
      const WCHAR *name;
      const WCHAR *text;
    } fields[] = {{u"src", r.src},         {u"dst", r.dst},         {u"name", r.name},
                  {u"flag", flag.c_str()}, {u"exclude", r.exclude}, {u"srcflg", srcflg.c_str()},
                  {u"dstflg", dstflg.c_str()}};
    // A null text is written as an empty cell. An error leaves this loop by break, not by return,
    // so that the tr reference is released before the error goes to the caller.
    for (const auto &f : fields) {
      IQVXmlNode *td = nullptr;
      if (FAILED(hr = document->CreateElement(u"td", tr, &td)) || !td) break;
      td->SetAttribute(u"name", f.name, -1);
      hr = td->SetText(f.text ? f.text : u"", -1);
      td->Release();
      if (FAILED(hr)) break;
    }
    tr->Release();
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// ---- ".rextab" files ----

HRESULT LoadRextab(const WCHAR *path, const WCHAR *const *tablePath, CExpressionData &rows, std::u16string *reason) {
  // Loads the rows of a file into the table. The failures before LoadXml do not touch the rows,
  // and LoadXml replaces them only after reading the table without a failure.
  if (!path || !*path) return Fail(reason, u"no file name");
  IQVXmlDocument *document = nullptr;
  if (FAILED(NewXmlDocument(&document)) || !document) return Fail(reason, u"the XML module cannot be loaded");
  HRESULT hr = E_FAIL;
  iStreamFile *file = new (std::nothrow) iStreamFile(nullptr, false);
  if (!file) {
    document->Release();
    return E_OUTOFMEMORY;
  }
  // Open returns 0 on success. Write sharing is allowed, so a file that another program has open
  // for writing can still be read.
  if (file->Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) != 0) {
    hr = Fail(reason, u"the file cannot be opened");
  } else {
    // Text kept as it is: blanks are part of an expression.
    const HRESULT loaded = document->Load(file, QVXML_KEEP_TEXT);
    IQVXmlNode *root = nullptr, *table = nullptr;
    if (loaded != S_OK) {
      // A file that ends early is told apart from one that is malformed, so the user can see that
      // the file was cut short.
      hr = Fail(reason, loaded == QVXML_E_UNCLOSED ? u"the file ends inside an element (not written whole)"
                                                   : u"the file is no well-formed XML document");
    } else if (FAILED(document->GetRoot(&root)) || !root ||
               XmlFindNode(document, root, tablePath ? tablePath : kRextabPath, kRextabPathCount, &table, FALSE) !=
                   S_OK ||
               !table) {
      hr = Fail(reason, u"the file holds no row table (element table with name \"data\")");
    } else {
      // LoadXml fills in reason itself, for example with the row and field that hold no number.
      hr = rows.LoadXml(document, table, reason);
    }
    if (table) table->Release();
    if (root) root->Release();
  }
  file->Release();
  document->Release();
  return hr;
}

HRESULT SaveRextab(const WCHAR *path, const WCHAR *const *tablePath, const CExpressionData &rows) {
  if (!path || !*path) return E_FAIL;
  IQVXmlDocument *document = nullptr;
  if (FAILED(NewXmlDocument(&document)) || !document) return E_FAIL;
  IQVXmlNode *root = nullptr, *table = nullptr;
  // Stays E_FAIL unless every step of the chain below succeeds. XmlFindNode gets TRUE here,
  // against FALSE in LoadRextab, so that the path is created in the new document. The target file
  // is not touched until the whole document has been built.
  HRESULT hr = E_FAIL;
  if (SUCCEEDED(document->GetRoot(&root)) && root &&
      XmlFindNode(document, root, tablePath ? tablePath : kRextabPath, kRextabPathCount, &table, TRUE) == S_OK &&
      table && SUCCEEDED(rows.SaveXml(document, table)))
    hr = SUCCEEDED(SaveFileSafely(path, WriteDocument, document)) ? S_OK : E_FAIL;
  if (table) table->Release();
  if (root) root->Release();
  document->Release();
  return hr;
}

// ---- ".regex" files ----

namespace {
// A template because it serves both CFileOpen and CFileSave. A title of "Patterns" gives the
// filter "Patterns|*.regex||". The result is that of DoModal, where the callers take 1 as a
// confirmed choice.
template <class Dialog>
int RunRegexDialog(Dialog &dialog, HWND window, const WCHAR *filterTitle, const WCHAR *initialFile) {
  const std::u16string filter = std::u16string(filterTitle ? filterTitle : u"") + u"|*.regex||";
  dialog.SetOwner(window);
  dialog.SetFilter(filter.c_str());
  dialog.SetDefaultExtension(u"regex");
  if (initialFile && *initialFile) dialog.SetInitialPath(initialFile);
  return dialog.DoModal();
}
}  // namespace

int CRegexFile::ChooseOpen(IUnknown *owner, HWND window, const WCHAR *filterTitle, const WCHAR *initialFile) {
  // Copied before path is cleared, because initialFile may point into path itself.
  const std::u16string initial = initialFile ? initialFile : u"";
  path.clear();
  CFileOpen dialog(owner);
  const int result = RunRegexDialog(dialog, window, filterTitle, initial.c_str());
  if (result == 1) path = dialog.FileName();
  return result;
}

// Unlike ChooseOpen, this leaves path as it was when the dialog is cancelled.
int CRegexFile::ChooseSave(IUnknown *owner, HWND window, const WCHAR *filterTitle, const WCHAR *initialFile) {
  CFileSave dialog(owner);
  const int result = RunRegexDialog(dialog, window, filterTitle, initialFile);
  if (result == 1) path = dialog.FileName();
  return result;
}

// The name serves twice: as the key of the expression in section "regex", and as the section that
// holds the "flags" key of that side.
const WCHAR *CRegexFile::RegexExpressionKey(int side) {
  return side == 0 ? u"expression" : side == 1 ? u"expression2" : u"";
}

std::u16string CRegexFile::ReadText(const WCHAR *section, const WCHAR *key) const {
  if (path.empty()) return std::u16string();
  // The room grows until the value fits: a value that fills it may have been cut.
  constexpr DWORD kMostRoom = 1u << 24;
  // GetPrivateProfileStringW returns room - 1 when it cuts a value, which looks the same as a
  // value of just that length. With room 256, 254 characters are accepted and 255 lead to another
  // try with 512. At kMostRoom the text is returned as read.
  for (DWORD room = 256;; room *= 2) {
    std::vector<WCHAR> buffer(room, 0);
    DWORD n = GetPrivateProfileStringW(section, key, u"", buffer.data(), room, path.c_str());
    if (n > room - 1) n = room - 1;
    if (n + 1 < room || room >= kMostRoom) return std::u16string(buffer.data(), n);
  }
}

std::u16string CRegexFile::GetName() const { return ReadText(u"regex", u"name"); }

// A missing expression and an empty one are treated alike: either makes the fallback side be read.
// A fallbackSide of -1 means no fallback, and the result is then empty.
std::u16string CRegexFile::GetExpression(int side, int fallbackSide) const {
  if (side == 0 || side == 1) {
    std::u16string text = ReadText(u"regex", RegexExpressionKey(side));
    if (!text.empty()) return text;
  }
  if (fallbackSide == 0 || fallbackSide == 1) return ReadText(u"regex", RegexExpressionKey(fallbackSide));
  return std::u16string();
}

namespace {
bool IsIniBlank(WCHAR c) { return c == u' ' || c == u'\t'; }

// The value as an INI line holds it: a reader trims blanks and drops one pair of enclosing
// quotes, so a text that would lose either is written in double quotes.
std::u16string IniValueOf(const std::u16string &text) {
  if (text.empty()) return text;
  const bool blanks = IsIniBlank(text.front()) || IsIniBlank(text.back());
  // The text "a" with its quotes is written as ""a"", from which the reader drops the outer pair.
  // A single quote character on its own is not an enclosing pair, hence the test for two
  // characters.
  const bool quoted = text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front();
  return blanks || quoted ? u"\"" + text + u"\"" : text;
}
}  // namespace

// Returns 1 only for a verified write; no file name, a side other than 0 or 1, or a line break
// gives 0 before anything is written.
int CRegexFile::SetExpression(int side, const WCHAR *text) const {
  if (path.empty() || (side != 0 && side != 1)) return 0;
  const std::u16string expression = text ? text : u"";
  // A line break cannot be held by one INI line: such an expression is not saved.
  if (expression.find_first_of(u"\r\n") != std::u16string::npos) return 0;
  if (!WritePrivateProfileStringW(u"regex", RegexExpressionKey(side), IniValueOf(expression).c_str(), path.c_str()))
    return 0;
  // Saved only when it reads back as it was given.
  return ReadText(u"regex", RegexExpressionKey(side)) == expression ? 1 : 0;
}

DWORD CRegexFile::ReadInt(const WCHAR *section, const WCHAR *key, DWORD defaultValue) const {
  const std::u16string text = ReadText(section, key);
  // The default stands in for a missing or empty value only. Otherwise the leading digits count:
  // "12x" gives 12, and a text that starts with no digit gives 0.
  if (text.empty()) return defaultValue;
  DWORD value = 0;
  for (WCHAR c : text) {
    if (c < u'0' || c > u'9') break;
    value = value * 10 + static_cast<DWORD>(c - u'0');
  }
  return value;
}

BOOL CRegexFile::WriteInt(const WCHAR *section, const WCHAR *key, LONG value) const {
  if (path.empty()) return FALSE;
  const std::u16string text = DecimalText(value);
  return WritePrivateProfileStringW(section, key, text.c_str(), path.c_str());
}

DWORD CRegexFile::GetSideFlags(int side, DWORD defaultValue) const {
  if (side != 0 && side != 1) return defaultValue;
  return ReadInt(RegexExpressionKey(side), u"flags", defaultValue);
}

int CRegexFile::SetSideFlags(int side, DWORD value) const {
  if (side != 0 && side != 1) return 0;
  return WriteInt(RegexExpressionKey(side), u"flags", static_cast<LONG>(value)) ? 1 : 0;
}

// The index selects the key by its position in kKeys: 0 content, 2 excludematch, 5 nopairing. The
// range test has to follow the length of that list.
DWORD CRegexFile::GetOption(int index, DWORD defaultValue) const {
  static const WCHAR *const kKeys[] = {u"content", u"contenterror", u"excludematch", u"showfound", u"notfound",
                                       u"nopairing"};
  if (index < 0 || index > 5) return defaultValue;
  return ReadInt(u"options", kKeys[index], defaultValue);
}

DWORD CRegexFile::GetDirection(DWORD defaultValue) const { return ReadInt(u"options", u"direction", defaultValue); }

DWORD CRegexFile::GetMatchType(DWORD defaultValue) const { return ReadInt(u"options", u"matchtype", defaultValue); }

// Returns the length, so 0 tells the caller that the key is missing or empty.
UINT CRegexFile::GetExcludeChars(std::u16string &out) const {
  out = ReadText(u"regex", u"excludechars");
  return static_cast<UINT>(out.size());
}

namespace {
// The row flags and exclude characters a ".regex" file sets.
void ApplyOptionBlock(CExpressionEdit &edit, const CRegexFile &file) {
  // Clears just the bit groups that the file decides; the other flag bits of the edit row are
  // kept.
  DWORD flag = edit.Data().flag & ~DWORD(REXROW_CONTENT | REXROW_EXCLUDE | REXROW_DIRECTION | REXROW_MATCHTYPE);
  if (file.GetOption(0, 0)) flag |= REXROW_CONTENT;
  if (file.GetOption(2, 0)) flag |= REXROW_EXCLUDE;
  // The modulo keeps the direction within 0 to 2, so a stray value cannot spill into other bits.
  // Direction 2 with match type 1 gives 0x20 | 0x100 = 0x120.
  flag |= (file.GetDirection(0) % 3) * 0x10;
  const DWORD matchType = file.GetMatchType(0);
  // A match type above 3 is ignored and leaves the field at 0, as cleared above.
  if (matchType <= 3) flag |= matchType * 0x100;
  edit.SetFlag(flag);
  std::u16string exclude;
  // Without exclude characters in the file, those already in the edit row stay.
  if (file.GetExcludeChars(exclude)) edit.SetExclude(exclude.c_str());
}
}  // namespace

// Side 0 or 1 loads that side and fills the other one, with the row options, only if it is still
// empty, so a user's existing expression and its options are not overwritten. Another side value
// loads everything and replaces the name as well.
int CExpressionEdit::LoadRegexFile(const WCHAR *path, int side) {
  CRegexFile file(path);
  if (side == 0) {
    SetSource(file.GetExpression(0, -1).c_str());
    row.srcflg = file.GetSideFlags(0, 1);
    if (target.empty()) {
      // Falls back to the source expression, so a file with a single expression fills both sides.
      // The flags do not fall back: without their own section they become 1.
      SetTarget(file.GetExpression(1, 0).c_str());
      row.dstflg = file.GetSideFlags(1, 1);
      ApplyOptionBlock(*this, file);
    }
    if (name.empty()) SetName(file.GetName().c_str());
  } else if (side == 1) {
    SetTarget(file.GetExpression(1, 0).c_str());
    row.dstflg = file.GetSideFlags(1, 1);
    if (source.empty()) {
      SetSource(file.GetExpression(0, -1).c_str());
      row.srcflg = file.GetSideFlags(0, 1);
      ApplyOptionBlock(*this, file);
    }
    if (name.empty()) SetName(file.GetName().c_str());
  } else {
    SetSource(file.GetExpression(0, -1).c_str());
    row.srcflg = file.GetSideFlags(0, 1);
    // No fallback here: when the whole file is loaded, a file without a second expression leaves
    // the target empty.
    SetTarget(file.GetExpression(1, -1).c_str());
    row.dstflg = file.GetSideFlags(1, 1);
    SetName(file.GetName().c_str());
    ApplyOptionBlock(*this, file);
  }
  return 1;
}

// The flags are written only after the expression has been stored and read back, so a refused
// expression does not leave new flags beside the old text. A side other than 0 or 1 writes nothing
// and returns 1.
int CExpressionEdit::SaveRegexFile(const WCHAR *path, int side) const {
  CRegexFile file(path);
  // Written only when both the expression and its flags reached the file.
  if (side == 0) return file.SetExpression(0, source.c_str()) && file.SetSideFlags(0, row.srcflg) ? 1 : 0;
  if (side == 1) return file.SetExpression(1, target.c_str()) && file.SetSideFlags(1, row.dstflg) ? 1 : 0;
  return 1;
}

// ---- predefined option sets ----

namespace {
// Kind 0 means the set has no text of its own: CPredefinedList::Text looks it up by number.
_PREDEFINED Builtin(UINT number, DWORD code, DWORD source, DWORD target) {
  _PREDEFINED set{};
  set.number = number;
  set.codeFlags = code;
  set.flagsSource = source;
  set.flagsTarget = target;
  set.kind = 0;
  return set;
}

// Reads decimal, or hexadecimal after 0x, up to the first character that does not fit: "0x120"
// gives 288 and "120" gives 120. A text without digits gives 0, so a flag key missing from the
// file counts as 0.
DWORD ParseFlagNumber(const std::u16string &text) {
  DWORD value = 0;
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    for (i += 2; i < text.size(); ++i) {
      const WCHAR c = text[i];
      int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                                    : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
      if (digit < 0) break;
      value = value * 16 + static_cast<DWORD>(digit);
    }
    return value;
  }
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) value = value * 10 + (text[i] - u'0');
  return value;
}

std::u16string IniText(vUserIni &ini, const WCHAR *section, const WCHAR *key) {
  WCHAR buffer[256] = {};
  DWORD n = ini.GetString(section, key, u"", buffer, 256);
  // Keeps the end pointer below inside the buffer whatever length is reported; longer values are
  // cut to 255 characters.
  if (n > 255) n = 255;
  // A text ends at its first zero, as it is shown.
  return std::u16string(buffer, std::find(buffer, buffer + n, u'\0') - buffer);
}
}  // namespace

// Each entry holds the text number, the row flags and the source and target side flags. The row
// flags use the layout ApplyOptionBlock builds: 0x310 is match type 3 with direction 1. Entries
// 143 and 146 differ only in their side flags, so a lookup has to compare all three words.
const _PREDEFINED g_predefinedOptions[8] = {
    Builtin(138, 0x120, 1, 1), Builtin(139, 0x100, 1, 1), Builtin(140, 0x110, 1, 1), Builtin(141, 0x300, 1, 1),
    Builtin(142, 0x310, 1, 1), Builtin(143, 0x000, 1, 1), Builtin(144, 0x001, 1, 1), Builtin(146, 0x000, 0, 0),
};

// Null when the index is out of range or the set has no text. The pointer to an own text may
// become invalid with the next AddOwn, which can move the strings.
const WCHAR *CPredefinedList::Text(UINT i) const {
  if (i >= sets.size()) return nullptr;
  const _PREDEFINED &set = sets[i];
  if (set.kind & PREDEF_OWN_TEXT) return set.text;
  return set.number > 0 ? PatternText(set.number) : nullptr;
}

void CPredefinedList::AddOwn(const std::u16string &text, DWORD code, DWORD source, DWORD target) {
  texts.push_back(text);
  _PREDEFINED set{};
  set.codeFlags = code;
  set.flagsSource = source;
  set.flagsTarget = target;
  set.kind = PREDEF_OWN_TEXT;
  set.text = nullptr;
  sets.push_back(set);
  // The texts are pointed at once all are stored (the vector of texts may move them).
  UINT own = 0;
  // The n-th set with its own text gets the n-th stored text. This holds as long as such sets
  // enter the list through AddOwn, which appends to both vectors together.
  for (_PREDEFINED &s : sets)
    if (s.kind & PREDEF_OWN_TEXT) s.text = texts[own++].c_str();
}

// Section "predefined" lists the sets: the value of each key names another section, which holds
// Description, codeFlags, flagsSource and flagsTarget. Returns the number of sets added; 0 when
// the file cannot be opened.
UINT ReadPredefinedFile(CPredefinedList &list, const WCHAR *path) {
  vUserIni ini;
  if (!path || !ini.Open(path, FALSE)) return 0;
  WCHAR keys[256] = {};
  // A null key asks for all key names, stored one after another with a zero after each.
  DWORD n = ini.GetString(u"predefined", nullptr, u"", keys, 256);
  UINT added = 0;
  for (DWORD at = 0; at < n && keys[at];) {
    const WCHAR *key = keys + at;
    // Moves on before the tests below, so an entry skipped by continue cannot hold the loop in
    // place.
    at += static_cast<DWORD>(std::char_traits<char16_t>::length(key)) + 1;
    const std::u16string section = IniText(ini, u"predefined", key);
    if (section.empty()) continue;
    const std::u16string description = IniText(ini, section.c_str(), u"Description");
    if (description.empty()) continue;
    list.AddOwn(description, ParseFlagNumber(IniText(ini, section.c_str(), u"codeFlags")),
                ParseFlagNumber(IniText(ini, section.c_str(), u"flagsSource")),
                ParseFlagNumber(IniText(ini, section.c_str(), u"flagsTarget")));
    ++added;
  }
  return added;
}

// Rebuilds the list: first the built-in sets the filter accepts, then the sets of the user's file.
// The file is optional: if the host service, the folder or the file is not available, the built-in
// sets alone are returned.
UINT ReadPredefined(CPredefinedList &list, vExDataFilter *filter, PFN_HOSTSERVICE query, void *context) {
  list.Clear();
  for (const _PREDEFINED &set : g_predefinedOptions)
    if (!filter || filter->Accept(set.codeFlags, set.flagsSource, set.flagsTarget)) list.Add(set);
  if (!query) return list.Count();
  IProfileW *profile = nullptr;
  if (FAILED(query(context, IID_IProfileW, reinterpret_cast<void **>(&profile))) || !profile) return list.Count();
  std::vector<WCHAR> folder(4096, 0);
  ULONG size = 4096;
  const HRESULT hr = profile->GetPath(u"Configuration", folder.data(), &size);
  profile->Release();
  // An empty folder would turn the path below into one at the root of the drive, so it ends the
  // search here.
  if (hr != S_OK || !folder[0]) return list.Count();
  std::u16string path(folder.data());
  path += u"\\PredefinedOptions.ini";
  ReadPredefinedFile(list, path.c_str());
  return list.Count();
}

// The first match wins, so a set from the file with the same three words as a listed built-in one
// yields the built-in index. -1 when no set matches.
int FindPredefined(const CPredefinedList &list, DWORD code, DWORD source, DWORD target) {
  for (UINT i = 0; i < list.Count(); ++i)
    if (list[i].codeFlags == code && list[i].flagsSource == source && list[i].flagsTarget == target)
      return static_cast<int>(i);
  return -1;
}

// Each output pointer may be null. An index outside the list sets the outputs to 0 and returns 0,
// so the caller must check the result to tell this from a set whose words are all 0.
int GetPredefined(const CPredefinedList &list, UINT index, DWORD *code, DWORD *source, DWORD *target) {
  const bool ok = index < list.Count();
  if (code) *code = ok ? list[index].codeFlags : 0;
  if (source) *source = ok ? list[index].flagsSource : 0;
  if (target) *target = ok ? list[index].flagsTarget : 0;
  return ok ? 1 : 0;
}
