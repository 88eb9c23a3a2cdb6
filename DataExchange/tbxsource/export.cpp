// iTBXExport and CXMLTag: grouping rows into term entries and writing them as TBX.
#include "export.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <win32/oleauto.h>
#include <win32/systime.h>
#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "streams/safesave.h"
#include "texts.h"
#include "win32/wstring.h"

namespace {


// Turns a null pointer into an empty string, since constructing a string from null is undefined;
// titles, cells and resource texts pass through here.
std::u16string Text(const WCHAR *text) { return text ? std::u16string(text) : std::u16string(); }

// Widens each byte to one UTF-16 unit without any code page, so it suits plain ASCII such as
// digits and the formatted date, not accented text.
std::u16string Ascii(const char *text) { return std::u16string(text, text + strlen(text)); }

}  // namespace

// ---- CXMLTag ----

CXMLTag::CXMLTag(ISequentialStream *out, Encoding enc, HRESULT *firstError, const WCHAR *tag, WCHAR close)
    : stream(out), closing(close), name(Text(tag)), level(0), encoding(enc), error(firstError) {
  // Holds its own reference on the stream until the destructor has written the end. The start tag
  // stays open after the name, so attributes can still be added; the first child, text or
  // OpenContent closes it.
  if (stream) stream->AddRef();
  WriteIndent();
  WriteMarkup(u"<" + name);
}

// A child shares the parent's stream, encoding and error slot, and sits one level deeper.
CXMLTag::CXMLTag(CXMLTag &parent, const WCHAR *tag, WCHAR close)
    : stream(parent.stream), closing(close), name(Text(tag)), level(parent.level + 1), encoding(parent.encoding),
      error(parent.error) {
  // Must come before the child writes anything: it ends the parent's start tag and its line, so
  // the child's markup lands inside the parent.
  parent.OpenContent();
  if (stream) stream->AddRef();
  WriteIndent();
  WriteMarkup(u"<" + name);
}

// Writes the end of the element, so scope decides nesting: a child must be destroyed before its
// parent. There are three forms. With child lines, the end tag is indented on its own line; with
// text alone, it follows the text directly; with no content, the start tag is finished with the
// closing character. That last form gives the XML declaration its question mark when the closing
// character is '?'.
CXMLTag::~CXMLTag() {
  std::u16string end;
  if (flags & kStartClosed) {
    if (flags & kHasLines) end.assign(size_t(level) * 2, u' ');
    end += u'<';
    end += closing;
    end += name;
  } else {
    end += closing;
  }
  end += u">\r\n";
  WriteMarkup(end);
  if (stream) stream->Release();
}

// Closes the start tag and marks the element as laid out in lines. After AddText it does nothing,
// so the end tag then still follows the text without indentation. The result is 1 in both cases.
int CXMLTag::OpenContent() {
  if (flags & kStartClosed) return 1;
  WriteMarkup(u">\r\n");
  flags |= kStartClosed | kHasLines;
  return 1;
}

// Attributes must be added before any text, child or OpenContent; later ones are silently dropped,
// because the start tag has already been written. A null value gives an empty attribute.
void CXMLTag::AddAttribute(const WCHAR *attribute, const WCHAR *value) {
  if (flags & kStartClosed) return;
  WriteMarkup(u" " + Text(attribute) + u"=\"" + Escape(value, true) + u"\"");
}

// Closes the start tag without a line break and without kHasLines, so no white space is added
// around the text. Further calls append to it. The reference returned lets a temporary tag be
// filled in one expression.
CXMLTag &CXMLTag::AddText(const WCHAR *text) {
  std::u16string out;
  if (!(flags & kStartClosed)) {
    out += u'>';
    flags |= kStartClosed;
  }
  out += Escape(text, false);
  WriteMarkup(out);
  return *this;
}

// Makes text fit for XML 1.0: markup characters become entities, and characters the standard
// forbids become U+FFFD, so one bad cell doesn't make the document unreadable. Quotes are escaped
// just for attributes, which are written between double quotes. Null gives empty text.
std::u16string CXMLTag::Escape(const WCHAR *text, bool attribute) {
  std::u16string out;
  if (!text) return out;
  for (const WCHAR *p = text; *p; ++p) {
    char16_t c = *p;
    // A valid surrogate pair is copied whole, and the loop skips its second half. Reading p[1]
    // stays within the string: at worst it is the terminator, which fails the range test. A half
    // without its partner falls through and is replaced below.
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      out += c;
      out += *++p;
      continue;
    }
    bool forbidden = (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF ||
                     (c >= 0xD800 && c <= 0xDFFF);
    if (forbidden)
      out += u'\xFFFD';
    else if (c == u'&')
      out += u"&amp;";
    else if (c == u'<')
      out += u"&lt;";
    else if (c == u'>')
      out += u"&gt;";
    else if (c == u'"' && attribute)
      out += u"&quot;";
    else
      out += c;
  }
  return out;
}

// Two spaces per level, so a tag at level 3 starts after six spaces; the root at level 0 gets
// none.
void CXMLTag::WriteIndent() {
  if (level > 0) WriteMarkup(std::u16string(size_t(level) * 2, u' '));
}

// All output of a tag passes through here. UTF-16 units go out as they lie in memory, which on a
// little-endian machine matches the FF FE mark WriteTbx puts first.
void CXMLTag::WriteMarkup(const std::u16string &text) {
  if (!stream || text.empty()) return;
  const void *bytes = nullptr;
  ULONG size = 0;
  if (encoding == kUtf8) {
    buffer = qv::ToUtf8(text);
    bytes = buffer.data();
    size = ULONG(buffer.size());
  } else {
    bytes = text.data();
    size = ULONG(text.size() * sizeof(char16_t));
  }
  ULONG written = 0;
  HRESULT hr = stream->Write(bytes, size, &written);
  // A stream may report success and still take fewer bytes; that is treated as a full medium so a
  // cut-off document counts as a failure.
  if (SUCCEEDED(hr) && written != size) hr = STG_E_MEDIUMFULL;
  // Keeps the first failure, which is nearest to the cause. Tags can't report errors from
  // constructors and destructors, so they share this slot instead. Later writes are still
  // attempted.
  if (FAILED(hr) && error && SUCCEEDED(*error)) *error = hr;
}

// ---- iPropertyPageHost ----

iPropertyPageHost::iPropertyPageHost(IPropertyPage *shown) : page(shown) {
  if (page) page->AddRef();
}

iPropertyPageHost::~iPropertyPageHost() {
  if (page) page->Release();
}

HRESULT iPropertyPageHost::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  // DoModal is the single name in the list, so its index is 0, the one InvokeEx handles itself.
  return FindDispIDInList(name, grfdex | fdexNameCaseInsensitive, id, 0, u"DoModal");
}

HRESULT iPropertyPageHost::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                    EXCEPINFO *excep, IServiceProvider *caller) {
  if (IndexFromDispId(id) != 0) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    if (result) VariantInit(result);
    HWND parent = nullptr;
    // The optional first argument is the parent window's handle passed as a number; without it the
    // page is activated with no parent.
    if (params && params->cArgs >= 1) parent = reinterpret_cast<HWND>(INT_PTR(GetDispArgInt(0, params, 0)));
    // The script gets 1 just for S_OK. Another success code such as S_FALSE gives 0, as does a
    // missing page.
    bool shown = page && page->Activate(parent, nullptr, TRUE) == S_OK;
    return VariantSetInt(result, shown ? 1 : 0);
  });
}

// ---- iTBXExport: the model ----

iTBXExport::iTBXExport(bool useUtf8, bool useGuids, DWORD first)
    : biPropertyPage(u"qvtbxexport"), utf8(useUtf8), guids(useGuids), firstNumber(first), counter(first) {
  LinkMessageMap(map_, entries_);
}

iTBXExport::~iTBXExport() {
  if (source) source->Release();
}

void iTBXExport::SetDataSource(ITableDataW *table) {
  // The new table is referenced before the old one is released, so passing the table already held
  // can't destroy it in between. Null detaches the source.
  if (table) table->AddRef();
  if (source) source->Release();
  source = table;
  // Language sets, groups and the identifier column refer to columns and rows of the old table, so
  // they are discarded and have to be defined again after each change of source.
  langSets.clear();
  groups.clear();
  idColumn = -1;
  columnFlags.clear();
  int columns = 0, rows = 0;
  // One flag word per column, zero meaning unused. If the size can't be read or there are no
  // columns, the vector stays empty.
  if (source && SUCCEEDED(source->GetSize(&columns, &rows)) && columns > 0) columnFlags.assign(size_t(columns), 0);
  Refresh(0);
}

int iTBXExport::AddLangSet(int column, LCID lcid) {
  // A column can have one role at a time: term, field or identifier. A column that is out of
  // range, such as the -1 from ColumnArgument, or already in use is refused with 0.
  if (column < 0 || column >= ColumnCount() || columnFlags[size_t(column)] != 0) return 0;
  langSets.push_back(LangSet{lcid, column, {}});
  columnFlags[size_t(column)] = kTermColumn;
  Refresh(0);
  return 1;
}

void iTBXExport::RemoveLangSet(int column) {
  if (column < 0 || column >= ColumnCount() || !(columnFlags[size_t(column)] & kTermColumn)) return;
  for (auto it = langSets.begin(); it != langSets.end(); ++it)
    if (it->column == column) {
      langSets.erase(it);
      break;
    }
  columnFlags[size_t(column)] &= ~kTermColumn;
  Refresh(column + 1);
}

// Attaches a descriptive column to the language set whose term is in langSetColumn. That column
// must already be a term column and the new one must be unused, otherwise the result is 0.
int iTBXExport::AddField(int langSetColumn, int column, const WCHAR *fieldName) {
  if (langSetColumn < 0 || langSetColumn >= ColumnCount() || column < 0 || column >= ColumnCount()) return 0;
  if (!(columnFlags[size_t(langSetColumn)] & kTermColumn) || columnFlags[size_t(column)] != 0) return 0;
  for (auto &definition : langSets)
    if (definition.column == langSetColumn) {
      if (definition.fields.size() >= columnFlags.size()) return 0;
      // An unnamed field stores no text; WriteTbx then takes the column's title as the type when
      // it writes.
      bool named = fieldName && *fieldName;
      definition.fields.push_back(Field{column, named ? std::u16string(fieldName) : std::u16string(), named});
      columnFlags[size_t(column)] = kFieldColumn;
      Refresh(0);
      return 1;
    }
  return 0;
}

void iTBXExport::RemoveField(int langSetColumn, int column) {
  if (langSetColumn < 0 || langSetColumn >= ColumnCount() || column < 0 || column >= ColumnCount()) return;
  for (auto &definition : langSets)
    if (definition.column == langSetColumn) {
      auto &fields = definition.fields;
      for (auto it = fields.begin(); it != fields.end(); ++it)
        if (it->column == column) {
          fields.erase(it);
          // Frees the column, so it can be given a role again.
          columnFlags[size_t(column)] &= ~kFieldColumn;
          Refresh(column + 1);
          break;
        }
      return;
    }
}

// An out-of-range column is not an error here: it clears the identifier column and returns 1, so
// -1 switches back to grouping by shared terms. A column in use, including the current identifier
// column, gives 0. That test comes before any change, so a refused call keeps the old setting.
int iTBXExport::SetIdColumn(int column) {
  bool valid = column >= 0 && column < ColumnCount();
  if (valid && columnFlags[size_t(column)] != 0) return 0;
  if (idColumn >= 0 && idColumn < ColumnCount()) columnFlags[size_t(idColumn)] &= ~kIdColumn;
  idColumn = valid ? column : -1;
  if (valid) columnFlags[size_t(column)] |= kIdColumn;
  Refresh(0);
  return 1;
}

// Gives empty text for a missing source or a null cell, so callers can dereference the result
// without a test.
const WCHAR *iTBXExport::Cell(int column, int row) {
  const WCHAR *text = source ? source->GetText(column, row) : nullptr;
  return text ? text : u"";
}

int iTBXExport::RowCount() {
  int columns = 0, rows = 0;
  if (!source || FAILED(source->GetSize(&columns, &rows)) || rows < 0) return 0;
  return rows;
}

// ---- grouping ----

void iTBXExport::PrepareGroups() {
  // Starts afresh on each export and resets the counter, so exporting twice gives the same running
  // numbers.
  groups.clear();
  counter = firstNumber;
  int rows = RowCount();
  if (!source || rows == 0) return;
  // With an identifier column, rows with equal identifiers form one entry. Sorting brings them
  // together; being stable, it keeps table order within a group. Entries come out in text order,
  // so "10" precedes "2", and rows without an identifier share one group.
  if (idColumn >= 0) {
    std::vector<std::pair<std::u16string, int>> ids;
    ids.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r) ids.emplace_back(Text(Cell(idColumn, r)), r);
    std::stable_sort(ids.begin(), ids.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (size_t i = 0; i < ids.size(); ++i) {
      if (i == 0 || ids[i].first != ids[i - 1].first) groups.emplace_back();
      groups.back().push_back(ids[i].second);
    }
    return;
  }
  if (langSets.empty()) return;
  // Rows joined through a shared text in any term column: the connected sets, in the order
  // of their first row. Texts are numbered per column so that equal texts compare as one.
  size_t columns = langSets.size();
  std::vector<std::vector<int>> textId(columns, std::vector<int>(size_t(rows)));
  std::vector<std::vector<std::vector<int>>> rowsOf(columns);
  for (size_t c = 0; c < columns; ++c) {
    std::map<std::u16string, int> numbers;
    for (int r = 0; r < rows; ++r) {
      // The size is taken before the insertion, so a new text gets the next free number and a
      // known one keeps its own. For the texts A, B, A the numbers are 0, 1, 0 and the row lists
      // are {0, 2} and {1}. Numbers without gaps are what lets rowsOf grow by one entry at a time.
      auto found = numbers.emplace(Text(Cell(langSets[c].column, r)), int(numbers.size())).first;
      textId[c][size_t(r)] = found->second;
      if (size_t(found->second) >= rowsOf[c].size()) rowsOf[c].emplace_back();
      rowsOf[c][size_t(found->second)].push_back(r);
    }
  }
  std::vector<char> assigned(size_t(rows), 0);
  std::vector<std::vector<char>> textDone(columns);
  for (size_t c = 0; c < columns; ++c) textDone[c].assign(rowsOf[c].size(), 0);
  for (int r = 0; r < rows; ++r) {
    if (assigned[size_t(r)]) continue;
    std::vector<int> group{r};
    assigned[size_t(r)] = 1;
    // The group grows while it is walked, hence the index instead of iterators, which push_back
    // could invalidate. With rows 0 (A, X), 1 (B, X) and 2 (B, Y), row 0 brings in row 1 through
    // X, and row 1 brings in row 2 through B: one entry, although rows 0 and 2 share nothing.
    for (size_t next = 0; next < group.size(); ++next) {
      int row = group[next];
      for (size_t c = 0; c < columns; ++c) {
        int id = textId[c][size_t(row)];
        // Once a text's row list has been walked, all its rows are assigned, so it need not be
        // walked again. Without this, a text common to many rows would cost quadratic time.
        if (textDone[c][size_t(id)]) continue;
        textDone[c][size_t(id)] = 1;
        for (int other : rowsOf[c][size_t(id)])
          if (!assigned[size_t(other)]) {
            assigned[size_t(other)] = 1;
            group.push_back(other);
          }
      }
    }
    groups.push_back(std::move(group));
  }
}

// Picks the rows of a group to write for one language. Rows are compared by the term and all
// fields of that language alone, so rows differing just in another language collapse into one.
// Rows with all these cells empty are dropped.
std::vector<int> iTBXExport::DistinctRows(const LangSet &definition, const std::vector<int> &group) {
  std::vector<int> columns{definition.column};
  for (const auto &field : definition.fields) columns.push_back(field.column);
  struct Row {
    int index;
    std::vector<std::u16string> cells;
  };
  std::vector<Row> rows;
  for (int r : group) {
    Row row{r, {}};
    bool any = false;
    for (int c : columns) {
      row.cells.push_back(Text(Cell(c, r)));
      any = any || !row.cells.back().empty();
    }
    if (any) rows.push_back(std::move(row));
  }
  // Sorting makes equal rows neighbours for the test below and orders the output by term, then by
  // fields. Stability means that the earliest row of the group represents its duplicates.
  std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.cells < b.cells; });
  std::vector<int> out;
  for (size_t i = 0; i < rows.size(); ++i)
    if (i == 0 || rows[i].cells != rows[i - 1].cells) out.push_back(rows[i].index);
  return out;
}

// Call once per entry, because it advances the counter. The identifier column takes precedence
// over GUIDs, and GUIDs over running numbers.
std::u16string iTBXExport::EntryId(const std::vector<int> &group) {
  std::u16string id;
  if (idColumn >= 0 && !group.empty()) {
    // All rows of a group have the same identifier in this mode, so the first one will do.
    id = Text(Cell(idColumn, group.front()));
  } else if (guids) {
    GUID guid{};
    CoCreateGuid(&guid);
    const auto *bytes = reinterpret_cast<const unsigned char *>(&guid);
    static const char16_t digits[] = u"0123456789abcdef";
    // Writes the 16 bytes in memory order as 32 lower-case digits; a byte 0x3F gives "3f". On a
    // little-endian machine the first three parts therefore differ in byte order from the usual
    // GUID notation.
    for (size_t i = 0; i < sizeof(GUID); ++i) {
      id += digits[bytes[i] >> 4];
      id += digits[bytes[i] & 15];
    }
  } else {
    id = Ascii(std::to_string(counter).c_str());
  }
  ++counter;
  return id;
}

std::u16string iTBXExport::LanguageCode(const LangSet &definition) {
  WCHAR code[32] = {};
  int n = TbxTexts().GetLocaleInfo(definition.lcid, 0x20001, code, 32, u"");
  if (n > 0 && code[0]) return std::u16string(code);
  // Without a code for the locale, the term column's title stands in as the language, or empty
  // text if there is no title.
  return Text(source ? source->GetColumnTitle(definition.column) : nullptr);
}

// ---- writing ----

HRESULT iTBXExport::WriteTbx(ISequentialStream *stream) {
  if (!stream) return E_FAIL;
  // Groups are rebuilt from the table's present cells on each call, so changes to the source or
  // the definitions are picked up.
  PrepareGroups();
  HRESULT error = S_OK;
  CXMLTag::Encoding encoding = utf8 ? CXMLTag::kUtf8 : CXMLTag::kUtf16;
  static const unsigned char kUtf16Bom[] = {0xFF, 0xFE}, kUtf8Bom[] = {0xEF, 0xBB, 0xBF};
  ULONG bomSize = utf8 ? 3 : 2, written = 0;
  HRESULT hr = stream->Write(utf8 ? kUtf8Bom : kUtf16Bom, bomSize, &written);
  if (SUCCEEDED(hr) && written != bomSize) hr = STG_E_MEDIUMFULL;
  // Recorded in the slot the tags share, so a later tag failure doesn't replace it. Writing goes
  // on.
  if (FAILED(hr)) error = hr;
  {
    // The enclosing block matters: leaving it destroys the declaration and so writes its end
    // before the root element begins.
    CXMLTagInline declaration(stream, encoding, &error, u"?xml", u'?');
    declaration.AddAttribute(u"version", u"1.0");
    declaration.AddAttribute(u"encoding", utf8 ? u"utf-8" : u"utf-16");
  }
  // Looked up once per language set and used by the same index d below, rather than again for each
  // entry.
  std::vector<std::u16string> codes;
  for (const auto &definition : langSets) codes.push_back(LanguageCode(definition));
  CXMLTag martif(stream, encoding, &error, u"martif", u'/');
  martif.AddAttribute(u"xmlns:xsi", TbxText(IDS_TBX_XSI_NAMESPACE));
  martif.AddAttribute(u"Type", u"TBX");
  martif.AddAttribute(u"xml:lang", TbxText(IDS_TBX_HEADER_LANGUAGE));
  martif.OpenContent();
  {
    // These four tags nest through their declaration order: C++ destroys them in reverse, so the
    // innermost closes first.
    CXMLTag header(martif, u"martifHeader");
    CXMLTag fileDesc(header, u"fileDesc");
    CXMLTag sourceDesc(fileDesc, u"sourceDesc");
    CXMLTag p(sourceDesc, u"p");
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char date[64];
    std::snprintf(date, sizeof date, " (%04i-%02i-%02i %02i:%02i)", int(now.wYear), int(now.wMonth), int(now.wDay),
                  int(now.wHour), int(now.wMinute));
    p.AddText((Text(TbxText(IDS_TBX_EXPORT_HEADER)) + Ascii(date)).c_str());
  }
  {
    CXMLTag text(martif, u"text");
    CXMLTag body(text, u"body");
    // Opens the body even when there are no groups, so it gets separate start and end tags instead
    // of the short empty form.
    body.OpenContent();
    for (const auto &group : groups) {
      CXMLTag entry(body, u"termEntry");
      // The identifier has to be added before OpenContent, which closes the start tag.
      entry.AddAttribute(u"id", EntryId(group).c_str());
      entry.OpenContent();
      for (size_t d = 0; d < langSets.size(); ++d) {
        const LangSet &definition = langSets[d];
        std::vector<int> rows = DistinctRows(definition, group);
        // A language without any text in this group gets no element at all.
        if (rows.empty()) continue;
        CXMLTag langSet(entry, u"langSet");
        langSet.AddAttribute(u"xml:lang", codes[d].c_str());
        for (int row : rows) {
          const WCHAR *term = Cell(definition.column, row);
          if (!*term && definition.fields.empty()) continue;
          CXMLTag tig(langSet, u"tig");
          // The temporary is destroyed at the end of the statement, which closes the term before
          // the first description starts. A row with an empty term but a filled field still gets
          // an empty term element.
          CXMLTag(tig, u"term").AddText(term);
          for (const auto &field : definition.fields) {
            const WCHAR *value = Cell(field.column, row);
            if (!*value) continue;
            CXMLTag group(tig, u"descripGrp");
            CXMLTag descrip(group, u"descrip");
            // The source can't be null here, since PrepareGroups makes no groups without one.
            descrip.AddAttribute(u"type", field.named ? field.name.c_str() : source->GetColumnTitle(field.column));
            descrip.AddText(value);
          }
        }
      }
    }
  }
  return error;
}

namespace {
// Adapts the plain callback to the method; the pointer must be the iTBXExport that WriteTbxFile
// passes.
HRESULT WriteExport(ISequentialStream *stream, void *exporter) {
  return static_cast<iTBXExport *>(exporter)->WriteTbx(stream);
}
}  // namespace

HRESULT iTBXExport::WriteTbxFile(const WCHAR *name) {
  if (!name || !*name) return E_FAIL;
  return SaveFileSafely(name, WriteExport, this);
}

// ---- scripting ----

int iTBXExport::ColumnArgument(UINT index, DISPPARAMS *params) {
  // Accepts a column as a number or as its title. Numbers are returned unchecked, so range checks
  // are left to the methods that use them. A missing argument, another type or an unknown title
  // gives -1.
  VARIANT *arg = GetDispArg(index, params);
  if (!arg) return -1;
  switch (arg->vt) {
    case VT_I2: return arg->iVal;
    case VT_UI2: return arg->uiVal;
    case VT_I4: return int(arg->lVal);
    case VT_UI4: return int(arg->ulVal);
    case VT_INT: return arg->intVal;
    case VT_UINT: return int(arg->uintVal);
    case VT_I1: return arg->cVal;
    case VT_UI1: return arg->bVal;
    case VT_BSTR: {
      if (!source || !arg->bstrVal) return -1;
      for (int c = 0; c < ColumnCount(); ++c) {
        const WCHAR *title = source->GetColumnTitle(c);
        // Titles are compared exactly, including case, and the first match wins. Text holding
        // digits is looked up as a title too, not read as an index.
        if (title && std::u16string(title) == std::u16string(arg->bstrVal)) return c;
      }
      return -1;
    }
    default: return -1;
  }
}

HRESULT iTBXExport::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  // The position of a name in kMembers is the member number that InvokeEx and Member switch on, so
  // the list and the cases must keep the same order.
  return FindDispIDInList(name, grfdex | fdexNameCaseInsensitive, id, 0, kMembers);
}

HRESULT iTBXExport::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                             EXCEPINFO *excep, IServiceProvider *caller) {
  int member = IndexFromDispId(id);
  if (member < 0 || member > 6) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    if (result) VariantInit(result);
    return Member(member, flags, params, result);
  });
}

HRESULT iTBXExport::Member(int member, WORD, DISPPARAMS *params, VARIANT *result) {
  UINT count = params ? params->cArgs : 0;
  switch (member) {
    case 0: {
      auto *host = new (std::nothrow) iPropertyPageHost(static_cast<IPropertyPage *>(this));
      if (!host) return E_OUTOFMEMORY;
      if (!result) {
        // With nowhere to put the object, dropping the creation reference destroys it instead of
        // leaking it.
        host->Release();
        return S_OK;
      }
      result->vt = VT_DISPATCH;
      result->pdispVal = host->AsDispatch();  // the creation reference
      return S_OK;
    }
    case 1: {
      if (count >= 1) {
        ITableDataW *table = nullptr;
        // An argument that doesn't provide a table counts as null and so detaches the current
        // source. Without arguments the member just reads the source.
        if (FAILED(QueryDispArg(0, params, IID_ITableDataW, reinterpret_cast<void **>(&table)))) table = nullptr;
        SetDataSource(table);
        // SetDataSource took its own reference, so the one from the query is given back.
        if (table) table->Release();
      }
      return VariantSetUnknown(result, source);
    }
    case 2: {
      if (count >= 1) {
        String text;
        GetDispArgText(0, params, text, u"");
        fileName = Text(text.Text());
      }
      return VariantSetString(result, fileName.c_str());
    }
    case 3: {
      ULONG done = 0;
      ISequentialStream *stream = nullptr;
      // A stream is tried first; anything else is taken as a file name, which is also kept for
      // later calls. With no argument the kept name is used. Failure to write shows as the result
      // 0, not as an error of the call.
      if (count >= 1 && SUCCEEDED(QueryDispArg(0, params, IID_ISequentialStream, reinterpret_cast<void **>(&stream))) &&
          stream) {
        done = SUCCEEDED(WriteTbx(stream)) ? 1 : 0;
        stream->Release();
      } else {
        String text;
        if (count >= 1 && SUCCEEDED(GetDispArgText(0, params, text, u""))) fileName = Text(text.Text());
        if (!fileName.empty()) done = SUCCEEDED(WriteTbxFile(fileName.c_str())) ? 1 : 0;
      }
      return VariantSetUInt(result, done);
    }
    case 4: {
      if (count < 2) return DISP_E_PARAMNOTOPTIONAL;
      int column = ColumnArgument(0, params);
      LCID lcid = LCID(GetDispArgInt(1, params, 0));
      return VariantSetInt(result, AddLangSet(column, lcid));
    }
    case 5: {
      // A title that isn't found becomes -1, which clears the identifier column.
      if (count >= 1) SetIdColumn(ColumnArgument(0, params));
      return VariantSetString(result, source ? source->GetColumnTitle(idColumn) : u"");
    }
    default: {
      if (count < 2) return DISP_E_PARAMNOTOPTIONAL;
      // Scripts pass the field's column first and the language set's column second, the reverse of
      // AddField's parameters.
      int column = ColumnArgument(0, params);
      int langSetColumn = ColumnArgument(1, params);
      String name;
      if (count >= 3) GetDispArgText(2, params, name, u"");
      return VariantSetInt(result, AddField(langSetColumn, column, name.Text() ? name.Text() : u""));
    }
  }
}

HRESULT iTBXExport::Construct(DISPPARAMS *params, VARIANT *result) {
  // The new object is handed over through the result alone, so without one nothing is created.
  if (!result) return E_FAIL;
  UINT count = params ? params->cArgs : 0;
  // Just the value 1 switches an option on; otherwise the export is UTF-16 with running numbers.
  // Numbering starts at the third argument, or at 1 without it.
  bool useUtf8 = count >= 1 && GetDispArgInt(0, params, 0) == 1;
  bool useGuids = count >= 2 && GetDispArgInt(1, params, 0) == 1;
  DWORD first = count >= 3 ? DWORD(GetDispArgInt(2, params, 1)) : 1;
  auto *made = new (std::nothrow) iTBXExport(useUtf8, useGuids, first);
  if (!made) return E_OUTOFMEMORY;
  result->vt = VT_DISPATCH;
  // The creation reference passes to the caller, so there is no Release here.
  result->pdispVal = made->AsDispatch();
  return S_OK;
}
