// Term data sources: entries, the module list, loading the term table, its trace dump and
// the list in the settings.
#include "datasources.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>
#include <string>
#include <tuple>
#include <win32/com.h>
#include <win32/proppage.h>
#include <win32/win32.h>
#include "objects/connsecrets.h"
#include "objects/guid.h"
#include "objects/paths.h"
#include "objects/words.h"
#include "settings/settingstext.h"
#include "termxml.h"
#include <interfaces/learning.h>
#include <interfaces/logfile.h>
#include <interfaces/node.h>
#include <interfaces/plugin.h>
#include <interfaces/tabledata.h>
#include "dsshared.h"
#include "objects/decimaltext.h"

namespace {
// Compares two zero-terminated texts exactly, letter case included. A null pointer counts as an
// empty text, so null and u"" are equal.
bool Equal(const WCHAR *a, const WCHAR *b) {
  if (!a) a = u"";
  if (!b) b = u"";
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (!*a) return true;
  }
}
}  // namespace

// ---- module list ----

bool CExchangeList::Add(IExchangeData *module) {
  // The class id is asked from the module itself through IPersist, because Find looks modules up
  // by it. A module that cannot name its class is refused with false and the list stays as it was.
  if (!module) return false;
  IPersist *persist = nullptr;
  if (FAILED(module->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) || !persist) return false;
  GUID id{};
  HRESULT hr = persist->GetClassID(&id);
  // Released before the result is checked, so that the failure path does not keep a reference.
  persist->Release();
  if (FAILED(hr)) return false;
  Add(module, id);
  return true;
}

// The list takes a reference of its own for each module, which Clear gives back. The caller keeps
// the one it came with.
void CExchangeList::Add(IExchangeData *module, REFCLSID clsid) {
  module->AddRef();
  items.Add(ITEM{module, clsid});
}

// The result is borrowed: no reference is added, so callers here do not release it and it is good
// only while the module stays in the list. With two modules of one class, the one added first is
// found.
IExchangeData *CExchangeList::Find(REFCLSID clsid) const {
  for (UINT i = 0; i < items.Count(); ++i)
    if (IsEqualGuid(items[i].clsid, clsid)) return items[i].module;
  return nullptr;
}

// The references go first, because the pointers are lost once the items are removed.
void CExchangeList::Clear() {
  for (UINT i = 0; i < items.Count(); ++i) items[i].module->Release();
  items.RemoveAll();
}

// ---- entry ----

iDataSource::iDataSource() : biPropertyPage(u"idatasource") {
  // One empty text per field, so that SetField and Field can use a FIELD value directly as an
  // index from the start.
  for (UINT f = 0; f < F_COUNT; ++f) fields.AddString(u"");
  SetSeparatorText(u";");
}

HRESULT iDataSource::GetClassID(CLSID *id) {
  if (!id) return E_POINTER;
  *id = CLSID_iDataSource;
  return S_OK;
}

// Takes over all settings of another entry. Asking for the class's own interface id yields the
// concrete object, whose members are then read directly; any other object fails with E_FAIL.
HRESULT iDataSource::CopyFrom(IUnknown *other) {
  if (!other) return E_POINTER;
  try {
    iDataSource *from = nullptr;
    if (other->QueryInterface(IID_iDataSource, reinterpret_cast<void **>(&from)) != S_OK || !from) return E_FAIL;
    // Copying an entry onto itself has to be left out: the separator is emptied below before it is
    // read from the other entry, and would be lost.
    if (from != this) {
      SetConnection(from->Connection());
      baseFolder = from->baseFolder;
      clsid = from->clsid;
      for (UINT f = 0; f < F_COUNT; ++f) SetField(static_cast<FIELD>(f), from->Field(static_cast<FIELD>(f)));
      // Copied after the fields, because SetField rewrites bits 1 and 2 of it on the way.
      fieldUse = from->fieldUse;
      sLCID = from->sLCID;
      tLCID = from->tLCID;
      separator.SetSize(0);
      for (UINT i = 0; i < from->separator.Count(); ++i) separator.Add(from->separator[i]);
      state = from->state;
      preferredColumn = from->preferredColumn;
      sourceColumn = from->sourceColumn;
      targetColumn = from->targetColumn;
      sourceCaseColumn = from->sourceCaseColumn;
      targetCaseColumn = from->targetCaseColumn;
      sourceProhibitedColumn = from->sourceProhibitedColumn;
      targetProhibitedColumn = from->targetProhibitedColumn;
      matchColumn = from->matchColumn;
      moduleFixed = from->moduleFixed;
      info.Assign(from->info);
    }
    from->Release();
    return S_OK;
  } catch (...) {
    // Exceptions end here as an error code, so none crosses the interface to the caller.
    return E_OUTOFMEMORY;
  }
}

// Returns 1 when the text differs from the stored one and 0 otherwise; callers add these up or use
// them to mark the entry as changed. Bits 1 and 2 of fieldUse follow whether the source and target
// prohibited field have a name.
int iDataSource::SetField(FIELD f, const WCHAR *text) {
  if (!text) text = u"";
  if (Equal(fields[f], text)) return 0;
  fields.SetString(f, text);
  if (f == F_PROH_SRC) fieldUse = *text ? (fieldUse | 1) : (fieldUse & ~DWORD(1));
  if (f == F_PROH) fieldUse = *text ? (fieldUse | 2) : (fieldUse & ~DWORD(2));
  return 1;
}

namespace {
// The array's count includes the closing zero: ";" is stored with count 2 and an empty text with
// count 1. SetConnectionText subtracts this one again.
void CopyText(tArr<WCHAR> &to, const WCHAR *text) {
  const UINT n = Len(text);
  to.SetSize(n + 1);
  for (UINT i = 0; i < n; ++i) to[i] = text[i];
  to[n] = 0;
}
}  // namespace

void iDataSource::SetConnection(const WCHAR *text) { CopyText(connection, text); }

// Gives the connection as the module gets it, with a relative file path completed from the base
// folder. With the folder C:\books and the connection "terms.csv?x=1", the result is
// "C:\books\terms.csv?x=1" if that file exists. The stored connection is not changed, so the
// settings keep the relative form.
std::u16string iDataSource::OpenText() const {
  const WCHAR *text = Connection();
  const std::u16string_view all(text);
  // The path ends at the first "?" or, without one, at the end of the text. A connection that is
  // empty or starts with "?" has no path and goes back unchanged.
  const size_t end = std::min(all.find(u'?'), all.size());
  if (baseFolder.empty() || end == 0) return std::u16string(all);
  const std::u16string path(all.substr(0, end));
  if (IsAbsolutePath(path.c_str())) return std::u16string(all);
  String joined;
  const std::u16string full = CombinePath(baseFolder.c_str(), path.c_str(), joined);
  const DWORD attributes = GetFileAttributesW(full.c_str());
  // The completed path is used only when it names an existing file. Other texts, such as a
  // database connection that merely is no absolute path, reach the module as they are.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::u16string(all);
  return full + std::u16string(all.substr(end));
}

void iDataSource::SetSeparatorText(const WCHAR *text) { CopyText(separator, text); }

// Takes a counted text, which needs no closing zero, and returns 1 only if it differs from the
// stored one. A null text is treated as empty whatever n says.
int iDataSource::SetConnectionText(const WCHAR *text, UINT n) {
  if (!text) n = 0;
  const UINT stored = connection.Count() ? connection.Count() - 1 : 0;
  // The length is compared first; with n at 0 the memcmp is not reached, since text may be null
  // then.
  if (n == stored && (n == 0 || std::memcmp(text, connection.Items(), n * sizeof(WCHAR)) == 0)) return 0;
  connection.SetSize(n + 1);
  for (UINT i = 0; i < n; ++i) connection[i] = text[i];
  connection[n] = 0;
  return 1;
}

// Bits 1 and 2 of state must both be set; bit 2 follows the presence of the module. A language of
// 0 fits any language, any other must match exactly: an entry for 1031 is not used for 2055.
bool iDataSource::IsUsable(LONG s, LONG t) const {
  return (state & 3) == 3 && (sLCID == 0 || sLCID == s) && (tLCID == 0 || tLCID == t);
}

// Opens the entry through the module of its class. An unknown module gives E_NOINTERFACE with a
// null result.
HRESULT iDataSource::OpenSource(const CExchangeList &modules, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IExchangeData *module = modules.Find(clsid);
  if (!module) return E_NOINTERFACE;
  // Brings the columns and prohibited values up to date before each opening. This opens the source
  // on its own account, so one call here means several openings in the module; false keeps the
  // source and target field names as they are.
  RefreshDefaults(module, false);
  return module->OpenSource(OpenText().c_str(), riid, out);
}

namespace {
// Declared ahead because ApplyDefaults needs it; the body stands further down, in the same unnamed
// namespace.
LONG FieldIndex(IRecordSetQV *set, IMalloc *heap, const WCHAR *name);
}  // namespace

// Returns how many field texts changed. 0 also stands for a source that does not open or has no
// command object, so it is no sign of success or failure.
int iDataSource::RefreshDefaults(IExchangeData *module, bool withNames) {
  if (!module) return 0;
  IExchangeDataInfo *info = nullptr;
  if (module->OpenSource(OpenText().c_str(), IID_IExchangeDataInfo, reinterpret_cast<void **>(&info)) != S_OK || !info)
    return 0;
  IExchangeDataCommand *command = nullptr;
  HRESULT hr = info->QueryInterface(IID_IExchangeDataCommand, reinterpret_cast<void **>(&command));
  info->Release();
  if (hr != S_OK || !command) return 0;
  int changed = ApplyDefaults(module, command, withNames);
  command->Release();
  return changed;
}

// Asks the command object for its values by code and stores the answers: field names go through
// SetField, their positions are looked up in the record set. A code the module does not answer
// leaves the stored value alone. The result counts changed texts, not changed columns.
int iDataSource::ApplyDefaults(IExchangeData *module, IExchangeDataCommand *command, bool withNames) {
  iMallocHeap *heap = new iMallocHeap;
  IRecordSetQV *set = nullptr;
  // The record set serves just to turn names into columns. If it does not open, the names are
  // still taken and their columns become -1.
  if (module->OpenSource(OpenText().c_str(), IID_IRecordSetQV, reinterpret_cast<void **>(&set)) != S_OK) set = nullptr;
  auto column = [&](const WCHAR *name) -> int { return set ? static_cast<int>(FieldIndex(set, heap, name)) : -1; };
  // Writes the result only when the module answers, so a refused code cannot spoil a column.
  auto number = [&](DWORD code, int *out) {
    LONG v = 0;
    ULONG size = sizeof v;
    if (command->GetValue(code, &v, &size) != S_OK) return false;
    *out = static_cast<int>(v);
    return true;
  };
  WCHAR name[257];
  auto text = [&](DWORD code) {
    std::memset(name, 0, sizeof name);
    // The module is offered one character less than the zeroed buffer holds, 512 of its 514 bytes,
    // so the text stays zero-terminated even when the module fills all the room.
    ULONG size = sizeof name - sizeof(WCHAR);
    return command->GetValue(code, name, &size) == S_OK;
  };
  int changed = 0;
  int v;
  // The bits of moduleFixed record what the module itself laid down: 1 the source column, 2 the
  // target column, 4 the source prohibited value, 8 the target prohibited value. They are set here
  // but not cleared when a later call gets no answer.
  if (number(13, &v)) sourceColumn = v, moduleFixed |= 1;
  if (number(14, &v)) targetColumn = v, moduleFixed |= 2;
  if (text(21)) {
    changed += SetField(F_PROH_SRC, name);
    // The column has to be looked up before the next text call, which overwrites name.
    sourceProhibitedColumn = column(name);
    if (text(23)) changed += SetField(F_PROHV_SRC, name), moduleFixed |= 4;
  }
  if (text(22)) {
    changed += SetField(F_PROH, name);
    targetProhibitedColumn = column(name);
    if (text(24)) changed += SetField(F_PROHV, name), moduleFixed |= 8;
  }
  if (text(26)) {
    changed += SetField(F_SRC_CS, name);
    sourceCaseColumn = column(name);
    text(28);
  }
  if (text(27)) {
    changed += SetField(F_DST_CS, name);
    targetCaseColumn = column(name);
    text(29);
  }
  if (text(30)) {
    // This field has no stored name, so its position is all that is kept; LoadTerms reads it from
    // preferredColumn.
    preferredColumn = column(name);
    text(31);
  }
  // The source and target field names are replaced only on request, since that overrides the
  // mapping stored in the entry.
  if (withNames) {
    if (text(15)) changed += SetField(F_SRC, name);
    if (text(16)) changed += SetField(F_DST, name);
  }
  if (set) set->Release();
  heap->Release();
  return changed;
}

// Compares the class and the stored connection text exactly. The text completed with the base
// folder plays no part, and a null text matches nothing.
int iDataSource::IsSameSource(REFCLSID id, const WCHAR *text) const {
  if (!text) return 0;
  return IsEqualGuid(clsid, id) && Equal(Connection(), text) ? 1 : 0;
}

// ---- storage ----

namespace {
// The position in this table is the FIELD value: ReadSettings and WriteSettings both index it with
// f. A new field needs its key at the same position, or the attributes change places.
const WCHAR *const kFieldKeys[iDataSource::F_COUNT] = {
    u"FLD_SRC",         u"FLD_DST",  u"FLD_SRC_CS", u"FLD_DST_CS", u"FLD_MATCHFIELD", u"FLD_PROHIBITEDFIELD_SRC",
    u"FLD_PROHIBITEDVALUE_SRC", u"FLD_PROHIBITEDFIELD", u"FLD_PROHIBITEDVALUE"};

// The attribute's text (empty when missing); the caller frees it through the heap.
std::u16string Attribute(IQVXmlNode *node, const WCHAR *name, IMalloc *heap, bool *present = nullptr) {
  WCHAR *value = nullptr;
  ULONG length = 0;
  if (present) *present = false;
  if (node->GetAttribute(name, heap, &value, &length) != S_OK || !value) return std::u16string();
  std::u16string out(value, Len(value));
  // The module's buffer is freed here and the caller gets a string of its own. A missing attribute
  // and an empty one both give an empty text; present tells them apart.
  heap->Free(value);
  if (present) *present = true;
  return out;
}

// Reads an optional sign and the digits after it and ignores what follows: "12abc" gives 12.
// Without a digit it returns false and leaves out untouched, which lets the callers put in their
// defaults.
bool ParseLong(const std::u16string &t, LONG *out) {
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
  if (i >= t.size() || t[i] < u'0' || t[i] > u'9') return false;
  long long v = 0;
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
    v = v * 10 + (t[i] - u'0');
    // The limit is that of an unsigned 32-bit number, so 4294967295 is accepted and becomes -1 as
    // a LONG. Testing after each digit also keeps v far from overflowing.
    if (v > 0xFFFFFFFFll) return false;
  }
  *out = static_cast<LONG>(negative ? -v : v);
  return true;
}

}  // namespace

// Fills the entry from its book element. Each value is set anew, so nothing of an earlier state
// survives a missing attribute; languages and state then take their defaults.
void iDataSource::ReadSettings(IQVXmlNode *book, LONG defaultSource, LONG defaultTarget) {
  if (!book) return;
  iMallocHeap *heap = new iMallocHeap;
  IQVXmlNode *command = FindChildElement(book, nullptr, u"command", nullptr, nullptr, heap);
  std::u16string text = termxml::Text(command, heap);
  if (command) command->Release();
  // Without text in a command child, the text of the book element itself is the connection.
  if (text.empty()) text = termxml::Text(book, heap);
  SetConnection(text.c_str());
  std::u16string id = Attribute(book, u"CLSID", heap);
  // Cleared first, so that a missing CLSID does not leave the class of an earlier reading in
  // place.
  clsid = GUID{};
  if (!id.empty()) ParseGuid(id.c_str(), clsid);
  for (UINT f = 0; f < F_COUNT; ++f) SetField(static_cast<FIELD>(f), Attribute(book, kFieldKeys[f], heap).c_str());
  LONG v;
  // A missing state counts as 3, which passes the state test of IsUsable. The stored presence bit
  // may be out of date until RefreshPresence or ModuleTitle sets it from the module list.
  state = ParseLong(Attribute(book, u"State", heap), &v) ? static_cast<DWORD>(v) : 3;
  // The default applies only when the attribute is missing or no number. A stored 0 stays 0 and
  // fits any language.
  sLCID = ParseLong(Attribute(book, u"sLCID", heap), &v) ? v : defaultSource;
  tLCID = ParseLong(Attribute(book, u"tLCID", heap), &v) ? v : defaultTarget;
  // A missing attribute leaves an empty separator, not the ";" from the constructor.
  SetSeparatorText(Attribute(book, u"ifSEP", heap).c_str());
  IQVXmlNode *element = FindChildElement(book, nullptr, u"info", nullptr, nullptr, nullptr);
  info.Load(element);
  if (element) element->Release();
  heap->Release();
}

// Brings the entry and its module into line in a fixed order: the embedded pages apply their
// values, the connection is read back, a command object is found, the entry's own mapping is
// handed to it, and then its answers are taken over. Bit 4 of fieldUse ends up telling whether the
// module answered for the separator, bit 8 that names were asked for.
void iDataSource::RefreshFromModule(const CExchangeList &modules, bool withNames) {
  bool gave = false;
  IExchangeData *module = modules.Find(clsid);
  // The module's own pages embedded in the entry's page apply their values; the connection
  // and the command object come from the first of them.
  IPropertyPage *firstPage = ModulePage(0);
  IExchangeData *pageModule = nullptr;
  // The pages must apply before the connection is read below, or what was entered in them last
  // would be missing from it.
  for (UINT i = 0; i < ModulePageCount(); ++i) ModulePage(i)->Apply();
  if (firstPage) {
    IExchangeDataInfo *info = nullptr;
    if (firstPage->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&info)) == S_OK && info) {
      iMallocHeap *heap = new iMallocHeap;
      WCHAR *text = nullptr;
      ULONG length = 0;
      // SetConnectionText is last in the condition and reports a real change, so an unchanged
      // connection does not mark the entry as changed.
      if (info->GetConnection(heap, &text, &length) == S_OK && text && SetConnectionText(text, length)) SetDirty(true);
      if (text) heap->Free(text);
      heap->Release();
      info->Release();
    }
    // The page's own data object takes precedence over the module from the list. It carries a
    // reference, held in pageModule, while the one from the list is borrowed; that is why only
    // pageModule is released at the end.
    if (firstPage->QueryInterface(IID_IExchangeData, reinterpret_cast<void **>(&pageModule)) == S_OK && pageModule)
      module = pageModule;
    else
      pageModule = nullptr;
  }
  IExchangeDataCommand *command = nullptr;
  if (module && module->OpenSource(OpenText().c_str(), IID_IExchangeDataCommand, reinterpret_cast<void **>(&command)) != S_OK)
    command = nullptr;
  // A source that does not open: the embedded page's or the module's own command object.
  IUnknown *itself = firstPage ? static_cast<IUnknown *>(firstPage) : static_cast<IUnknown *>(module);
  if (itself && !command && itself->QueryInterface(IID_IExchangeDataCommand, reinterpret_cast<void **>(&command)) != S_OK)
    command = nullptr;
  if (command) {
    // The entry's own map; a side without a field name has none to pass on.
    const WCHAR *src = Field(F_SRC), *dst = Field(F_DST);
    // The size is given in bytes without the closing zero: "Term" is passed as 8.
    if (src && *src) command->SetValue(15, src, Len(src) * sizeof(WCHAR));
    if (dst && *dst) command->SetValue(16, dst, Len(dst) * sizeof(WCHAR));
    LONG sep = SeparatorChar();
    command->SetValue(25, &sep, sizeof sep);
    WCHAR name[257];
    LONG value = 0;
    ULONG size = sizeof value;
    if (withNames) {
      for (DWORD code : {DWORD(15), DWORD(16)}) {
        // Set again for each code, because the size is passed by address and the module may write
        // to it.
        ULONG room = sizeof name - sizeof(WCHAR);
        std::memset(name, 0, sizeof name);
        if (command->GetValue(code, name, &room) == S_OK && SetField(code == 15 ? F_SRC : F_DST, name)) SetDirty(true);
      }
      // Remembers that the names came from the module. WriteSettings uses this bit, together with
      // bit 4, to decide whether the separator is dropped.
      fieldUse |= 8;
      if (command->GetValue(25, &value, &size) == S_OK) {
        gave = true;
        // Control characters and the blank (up to 32) mean no separator; 59, for example, gives
        // ";". Either way the module has answered, so gave is true.
        if (value < 33) {
          SetSeparatorText(u"");
        } else {
          const WCHAR text[2] = {static_cast<WCHAR>(value), 0};
          SetSeparatorText(text);
        }
      }
    } else {
      // Without names the stored separator stays; the module is only asked whether it has one, and
      // a 0 counts as no.
      gave = command->GetValue(25, &value, &size) == S_OK && value != 0;
    }
    ApplyDefaults(module, command, withNames);
    // A prohibited field the entry leaves empty is taken from the module with its value.
    for (auto [field, value, fieldCode, valueCode] :
         {std::tuple{F_PROH, F_PROHV, DWORD(22), DWORD(24)}, std::tuple{F_PROH_SRC, F_PROHV_SRC, DWORD(21), DWORD(23)}}) {
      // The loop reaches the module only for a side whose field is still empty after
      // ApplyDefaults. A field name that is present protects its value as well: neither is asked
      // for again.
      const WCHAR *stored = Field(field);
      if (stored && *stored) continue;
      ULONG room = sizeof name - sizeof(WCHAR);
      std::memset(name, 0, sizeof name);
      if (command->GetValue(fieldCode, name, &room) == S_OK) SetField(field, name);
      room = sizeof name - sizeof(WCHAR);
      std::memset(name, 0, sizeof name);
      if (command->GetValue(valueCode, name, &room) == S_OK) SetField(value, name);
    }
    command->Release();
  }
  // Released after the last use of module, which may be this same object.
  if (pageModule) pageModule->Release();
  // Taken after bit 8 was set, so the comparison below sees bit 4 alone and the entry counts as
  // changed only when the module's answer about the separator differs from last time.
  const DWORD before = fieldUse;
  fieldUse = gave ? (fieldUse | 4) : (fieldUse & ~DWORD(4));
  if (fieldUse != before) SetDirty(true);
}

// Writes the entry into its book element after a last refresh from the module. A failing step does
// not stop the others; the first error is the one returned.
HRESULT iDataSource::WriteSettings(IQVXmlDocument *document, IQVXmlNode *book, const CExchangeList &modules) {
  if (!document || !book) return E_POINTER;
  RefreshFromModule(modules);
  // The names were taken from the module, but it gives no separator now, so none is stored.
  if ((fieldUse & 8) && !(fieldUse & 4)) SetSeparatorText(u"");
  HRESULT result = S_OK;
  auto check = [&](HRESULT hr) {
    if (FAILED(hr) && result == S_OK) result = hr;
  };
  // An element that is already there is reused, here and for info below, so writing twice into one
  // book does not double its children.
  IQVXmlNode *command = FindChildElement(book, nullptr, u"command", nullptr, nullptr, nullptr);
  if (!command) check(document->CreateElement(u"command", book, &command));
  if (command) {
    // A password in the text stays in memory (the module keeps the one its page was given).
    check(command->SetText(ConnectionWithoutPasswords(Connection()).c_str(), -1));
    command->Release();
  }
  WCHAR id[64];
  GuidToString(clsid, id, 64);
  check(book->SetAttribute(u"CLSID", id, -1));
  for (UINT f = 0; f < F_COUNT; ++f) check(book->SetAttribute(kFieldKeys[f], Field(static_cast<FIELD>(f)), -1));
  check(book->SetAttribute(u"State", DecimalText(state).c_str(), -1));
  check(book->SetAttribute(u"sLCID", DecimalText(sLCID).c_str(), -1));
  check(book->SetAttribute(u"tLCID", DecimalText(tLCID).c_str(), -1));
  // An array without elements has not even a closing zero to point to, hence the literal.
  check(book->SetAttribute(u"ifSEP", separator.Count() ? separator.Items() : u"", -1));
  IQVXmlNode *element = FindChildElement(book, nullptr, u"info", nullptr, nullptr, nullptr);
  if (!element) check(document->CreateElement(u"info", book, &element));
  if (element) {
    check(info.Save(document, element));
    element->Release();
  } else if (result == S_OK) {
    // Reached when the creation reported success and yet gave no element; without this the loss
    // would go unnoticed.
    result = E_FAIL;
  }
  return result;
}

// ---- field helpers ----

UINT SplitTerms(const WCHAR *value, UINT n, WCHAR sep, tArr<LEN_STR> &parts) {
  // The parts point into value, so they are good only as long as that text lives. The result is
  // the number of parts; the array may be longer, since it is not cut down. With ";" the text "a;
  // b;;c" gives "a", "b", an empty part and "c", while "a;" gives just "a", as nothing follows the
  // separator.
  UINT count = 0;
  auto put = [&](const WCHAR *t, UINT l) {
    // Grows in steps, from 0 to 8, then 24, then 56, so that a reused array soon needs no more
    // memory.
    if (count >= parts.Count()) parts.SetSize(count * 2 + 8);
    parts[count++] = LEN_STR{t, l};
  };
  if (!value || !n) return 0;
  // Without a separator the whole text is one term.
  if (!sep) {
    put(value, n);
    return count;
  }
  UINT start = 0;
  for (UINT i = 0; i < n; ++i) {
    if (value[i] != sep) continue;
    put(value + start, i - start);
    // Blanks, tabs and line ends after a separator are skipped; those before a separator or at the
    // start of the text stay part of the term.
    UINT k = i + 1;
    while (k < n && (value[k] == u'\t' || value[k] == u'\n' || value[k] == u'\r' || value[k] == u' ')) ++k;
    start = k;
    // One less than the next start, because the loop adds one before it looks again.
    i = k - 1;
  }
  if (start < n) put(value + start, n - start);
  return count;
}

// Reads a case field: 1 for yes, 0 for no, -1 for no value, upon which CaseOf falls back to the
// book's behaviour. "0" gives 0 and "007" gives 1; of texts, "TRUE" in any letter case gives 1 and
// "yes" gives 0.
int CaseValue(const WCHAR *value, UINT n) {
  if (!value || !n) return -1;
  if (value[0] >= u'0' && value[0] <= u'9') {
    unsigned long long v = 0;
    for (UINT i = 0; i < n && value[i] >= u'0' && value[i] <= u'9'; ++i) {
      v = v * 10 + static_cast<unsigned>(value[i] - u'0');
      // Stopping at the first digit above zero also means that a very long number cannot overflow.
      if (v) break;  // any non-zero digit decides
    }
    return v ? 1 : 0;
  }
  static const WCHAR kTrue[] = u"true";
  // Must come before the loop, which indexes the four letters of kTrue with i.
  if (n > 4) return 0;
  for (UINT i = 0; i < n; ++i) {
    WCHAR c = value[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<WCHAR>(c + 32);
    if (c != kTrue[i]) return 0;
  }
  return 1;
}

// The value is counted and needs no closing zero; wanted is zero-terminated. An exact comparison,
// in which two empty texts are equal and a null wanted matches nothing.
bool SameText(const WCHAR *value, UINT n, const WCHAR *wanted) {
  if (!wanted) return false;
  UINT wl = Len(wanted);
  if (wl != n) return false;
  return n == 0 || std::memcmp(value, wanted, n * sizeof(WCHAR)) == 0;
}

// ---- default parser ----

namespace {
// The parser LoadTerms uses for a side without one. Only ClassifyText does real work, from a table
// with one class per character. GetLocaleInt refuses, which LoadTerms takes as language 0: on that
// side only entries without a fixed language are then loaded.
class iParserDefault final : public bUnk, public IParseTable {
 public:
  iParserDefault() : classes(new (std::nothrow) WORD[65536]) {
    // If the table cannot be allocated the object still works, and ClassifyText gives class 0 for
    // each character.
    if (!classes) return;
    for (UINT c = 0; c < 65536; ++c) classes[c] = IsLetter(WCHAR(c)) ? 4 : 0;
    classes[0] = 1;
  }
  ~iParserDefault() override { delete[] classes; }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IParseTable)) {
      *ppv = static_cast<IParseTable *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  // Both bases declare AddRef and Release; these overrides lead them to the one counter in bUnk.
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT ClassifyText(const WCHAR *text, int length, IMalloc *allocator, DWORD **out, ULONG *count) override {
    // A null text is accepted only with length 0.
    if (!out || !allocator || (!text && length)) return E_POINTER;
    // -1 measures up to the closing zero, as the language objects do.
    if (length < 0) length = text ? static_cast<int>(Len(text)) : 0;
    // One DWORD per character and room for four more, the first two of which are set to zero as
    // the end. The count given back leaves them out, and the array belongs to the caller's
    // allocator.
    auto *words = static_cast<DWORD *>(allocator->Alloc((static_cast<SIZE_T>(length) + 4) * sizeof(DWORD)));
    if (!words) return E_OUTOFMEMORY;
    for (int i = 0; i < length; ++i) words[i] = classes ? classes[text[i]] : 0;
    words[length] = 0;
    words[length + 1] = 0;
    *out = words;
    if (count) *count = static_cast<ULONG>(length);
    return S_OK;
  }
  HRESULT GetLocaleInfo(DWORD, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetLocaleInt(DWORD, DWORD *) override { return E_NOTIMPL; }
  HRESULT GetTableBlob(DWORD, BYTE *, ULONG *) override { return E_NOTIMPL; }
  HRESULT QueryTable(DWORD, REFIID, void **) override { return E_NOTIMPL; }
  HRESULT ToUpper(WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT ToLower(WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT GetWordCount(ULONG *) override { return E_NOTIMPL; }

 private:
  WORD *classes;
};
}  // namespace

// The caller owns the object and releases it. The result is null when memory runs out, so it has
// to be checked.
IParseTable *NewDefaultParser() { return new (std::nothrow) iParserDefault; }

// ---- the table ----

CDataSources::CDataSources() : heap(new iMallocHeap) {}

// The entries and terms go while the heap still exists; the table's own reference to it is given
// up last.
CDataSources::~CDataSources() {
  Clear();
  heap->Release();
}

// The loaded terms go together with the entries, since each row names its entry by index.
void CDataSources::Clear() {
  for (UINT i = 0; i < Count(); ++i) (*this)[i]->Release();
  RemoveAll();
  ClearTerms();
}

// Reaches the entries present at this moment; entries read or added afterwards need another call.
void CDataSources::SetBaseFolder(const std::u16string &folder) {
  for (UINT i = 0; i < Count(); ++i) (*this)[i]->baseFolder = folder;
}

// Rows, word sequences and texts are emptied together, because the rows refer to the sequences and
// the string pool. Text pointers taken from the table must not be used after this.
void CDataSources::ClearTerms() {
  entryIndex.RemoveAll();
  sourceWords.RemoveAll();
  targetWords.RemoveAll();
  sourceText.RemoveAll();
  targetText.RemoveAll();
  matchComment.RemoveAll();
  flags.RemoveAll();
  rowCount = 0;
  sourceSeqs.Clear();
  targetSeqs.Clear();
  strings.Clear(false);
  strings.Add(u"");  // the pool's empty entry again
  sourceLanguage = targetLanguage = 0;
}

// Makes room for n rows without changing rowCount. The seven arrays are parallel, with one index
// for a row in all of them, so they must be resized together. Asking for less than there is
// changes nothing.
UINT CDataSources::Reserve(UINT n) {
  if (entryIndex.Count() < n) {
    entryIndex.SetSize(n);
    sourceWords.SetSize(n);
    targetWords.SetSize(n);
    sourceText.SetSize(n);
    targetText.SetSize(n);
    matchComment.SetSize(n);
    flags.SetSize(n);
  }
  return entryIndex.Count();
}

// Cuts the arrays back to the rows in use, which drops the reserve left by Reserve and AppendRow.
void CDataSources::Shrink() {
  entryIndex.SetSize(rowCount);
  sourceWords.SetSize(rowCount);
  targetWords.SetSize(rowCount);
  sourceText.SetSize(rowCount);
  targetText.SetSize(rowCount);
  matchComment.SetSize(rowCount);
  flags.SetSize(rowCount);
}

// Adds one pair of terms. Word sequences and both texts go into the table's own pools, so the
// caller may free its buffers afterwards. The match text is stored as a bare pointer and must live
// as long as the table's rows; Record passes one from the pool.
void CDataSources::AppendRow(UINT entry, const PTERMWORD *sw, UINT ns, const PTERMWORD *tw, UINT nt,
                             const WCHAR *st, UINT sl, const WCHAR *tt, UINT tl, const WCHAR *match, DWORD f) {
  // Grows by 256 rows at a time, for loads that bring more than was reserved.
  if (rowCount >= entryIndex.Count()) Reserve(rowCount + 256);
  const UINT r = rowCount++;
  entryIndex[r] = entry;
  sourceWords[r] = sourceSeqs.AddN(sw, ns);
  targetWords[r] = targetSeqs.AddN(tw, nt);
  sourceText[r] = strings.AddN(st, static_cast<int>(sl));
  targetText[r] = strings.AddN(tt, static_cast<int>(tl));
  matchComment[r] = match ? match : strings.Empty();
  flags[r] = TERMFLAGS{f, 0};
}

// Adds the words of a learning source, each as its own translation: the same text stands on both
// sides, and the entry index is -1 because no book owns the row. Returns the number of rows added.
// If shortest is given, its two elements are lowered to the shortest word lengths found for source
// and target.
UINT CDataSources::AddLearnedWords(IUnknown *wordSource, IParseTable *sp, IParseTable *tp, CTermWordIndex &si,
                                   CTermWordIndex &ti, const CLangTermBehaviour &sb, const CLangTermBehaviour &tb,
                                   int *shortest) {
  if (!wordSource) return 0;
  ILearnTermSource *source = nullptr;
  if (wordSource->QueryInterface(IID_ILearnTermSource, reinterpret_cast<void **>(&source)) != S_OK || !source) return 0;
  ULONG count = 0;
  const UINT before = rowCount;
  if (source->GetCount(&count) == S_OK) {
    // Reserves at most 16777216 rows in advance, whatever count the source claims; further rows
    // still fit, since AppendRow grows the table.
    Reserve(rowCount + static_cast<UINT>(std::min<ULONG>(count, 1u << 24)));
    for (ULONG i = 0; i < count; ++i) {
      LEARN_ITEM item{sizeof(LEARN_ITEM), LEARN_ITEM_TEXT | LEARN_ITEM_OPTIONS, nullptr, 0};
      if (source->GetItem(i, heap, &item) != S_OK) break;
      if (item.text && (item.mask & 1)) {
        // Bit 1 stands for exact case on the source side and bit 2 on the target side. An item
        // without options is exact on both (3); one that ignores case gets 0 and goes through the
        // lower-case variants.
        DWORD f = !(item.mask & LEARN_ITEM_OPTIONS) ? 3 : ((item.options & LEARN_OPTION_IGNORECASE) ? 0 : 3);
        const UINT n = Len(item.text);
        UINT lengths[2];
        UINT ws = (f & 1) ? si.AddTermWords(item.text, n, sp, wordsA, lengths, sb)
                          : si.AddTermWordsLower(item.text, n, sp, wordsA, lengths, sb);
        if (ws && shortest && static_cast<int>(lengths[0]) < shortest[0]) shortest[0] = static_cast<int>(lengths[0]);
        UINT wt = ws ? ((f & 2) ? ti.AddTermWords(item.text, n, tp, wordsB, lengths, tb)
                                : ti.AddTermWordsLower(item.text, n, tp, wordsB, lengths, tb))
                     : 0;
        if (ws && wt) {
          AppendRow(static_cast<UINT>(-1), wordsA.Items(), ws, wordsB.Items(), wt, item.text, n, item.text, n, nullptr,
                    f);
          // lengths now holds the answer of the target call, which replaced that of the source
          // call; hence the source minimum is taken earlier.
          if (shortest && static_cast<int>(lengths[0]) < shortest[1]) shortest[1] = static_cast<int>(lengths[0]);
        }
      }
      // Freed only here, because the words and the row are made from this text.
      if (item.text) heap->Free(item.text);
    }
  }
  source->Release();
  return rowCount - before;
}

// Adds the first column of a table, each text again as its own translation and with exact case on
// both sides (flags 3). The parsers are those of the two indexes. Rows without text, or without
// words on one side, are left out.
UINT CDataSources::AddTableWords(CTermWordIndex &si, CTermWordIndex &ti, IUnknown *tableObject,
                                 const CLangTermBehaviour &sb, const CLangTermBehaviour &tb) {
  if (!tableObject) return 0;
  ITableDataW *data = nullptr;
  if (tableObject->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&data)) != S_OK || !data) return 0;
  int columns = 0, rows = 0;
  const UINT before = rowCount;
  if (data->GetSize(&columns, &rows) == S_OK && rows > 0 && columns > 0) {
    Reserve(rowCount + static_cast<UINT>(rows));
    for (int r = 0; r < rows; ++r) {
      const WCHAR *text = data->GetText(0, r);
      if (!text) continue;
      const UINT n = Len(text);
      UINT lengths[2];
      UINT ws = si.AddTermWords(text, n, si.Parser(), wordsA, lengths, sb);
      UINT wt = ws ? ti.AddTermWords(text, n, ti.Parser(), wordsB, lengths, tb) : 0;
      if (ws && wt) AppendRow(static_cast<UINT>(-1), wordsA.Items(), ws, wordsB.Items(), wt, text, n, text, n, nullptr, 3);
    }
  }
  data->Release();
  return rowCount - before;
}

// An index outside the list gives E_NOINTERFACE and leaves out untouched, so callers set their
// pointer to null beforehand.
HRESULT CDataSources::OpenEntrySource(UINT entry, const CExchangeList &modules, REFIID riid, void **out) {
  if (entry >= Count()) return E_NOINTERFACE;
  return (*this)[entry]->OpenSource(modules, riid, out);
}

int CDataSources::CanOpenEntry(UINT entry, const CExchangeList &modules) {
  IRecordSetQV *set = nullptr;
  if (OpenEntrySource(entry, modules, IID_IRecordSetQV, reinterpret_cast<void **>(&set)) != S_OK || !set) return 0;
  set->Release();
  return 1;
}

// Entries that are switched off or lack their module do not count, so a list without usable
// entries gives 1.
int CDataSources::AllEntriesOpen(const CExchangeList &modules) {
  for (UINT i = 0; i < Count(); ++i)
    if (IsEntryUsable(i) && !CanOpenEntry(i, modules)) return 0;
  return 1;
}

// Adds an entry for a module unless its class already has one. Returns the new number of entries,
// which is the new entry's index plus one, or 0 when nothing was added.
UINT CDataSources::AddModuleEntry(IUnknown *module) {
  if (!module) return 0;
  IPersist *persist = nullptr;
  if (module->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)) != S_OK || !persist) return 0;
  GUID id{};
  HRESULT hr = persist->GetClassID(&id);
  persist->Release();
  if (FAILED(hr) || FindEntry(id) >= 0) return 0;
  auto *e = new (std::nothrow) iDataSource;
  if (!e) return 0;
  e->clsid = id;
  IExchangeData *exchange = nullptr;
  if (module->QueryInterface(IID_IExchangeData, reinterpret_cast<void **>(&exchange)) == S_OK && exchange) {
    // A new entry has no field names yet, so here the module's own names are taken as well.
    e->RefreshDefaults(exchange, true);
    exchange->Release();
  }
  Add(e);
  return Count();
}

// Takes out the entry of each module that answers to the given interface; the first entry of its
// class is the one removed. The loop runs over the modules, so the entries moving up after a
// removal upset no index.
void CDataSources::RemoveModuleEntries(REFIID riid, const CExchangeList &modules) {
  for (UINT m = 0; m < modules.Count(); ++m) {
    IUnknown *answer = nullptr;
    if (modules.Module(m)->QueryInterface(riid, reinterpret_cast<void **>(&answer)) != S_OK || !answer) continue;
    answer->Release();
    int i = FindEntry(modules.ClassId(m));
    if (i < 0) continue;
    (*this)[static_cast<UINT>(i)]->Release();
    RemoveAt(static_cast<UINT>(i));
  }
}

// A module counts as a word list when it offers the learning interface; the interface is asked for
// and released at once.
bool IsWordListModule(IExchangeData *module) {
  IUnknown *learn = nullptr;
  if (!module || module->QueryInterface(IID_ILearnWordsPlugins, reinterpret_cast<void **>(&learn)) != S_OK || !learn)
    return false;
  learn->Release();
  return true;
}

void iDataSource::GetLanguages(const CExchangeList &, LONG *source, LONG *target) const {
  if (source) *source = sLCID;
  if (target) *target = tLCID;
}

// Turns the stored field names into columns of the opened record set. If the source does not open,
// names and columns stay as they were.
void iDataSource::ResolveFieldNames(const CExchangeList &modules) {
  IExchangeData *module = modules.Find(clsid);
  IRecordSetQV *set = nullptr;
  if (!module || module->OpenSource(OpenText().c_str(), IID_IRecordSetQV, reinterpret_cast<void **>(&set)) != S_OK || !set)
    return;
  iMallocHeap *heap = new iMallocHeap;
  sourceColumn = FieldIndex(set, heap, Field(F_SRC));
  targetColumn = FieldIndex(set, heap, Field(F_DST));
  sourceCaseColumn = FieldIndex(set, heap, Field(F_SRC_CS));
  targetCaseColumn = FieldIndex(set, heap, Field(F_DST_CS));
  matchColumn = FieldIndex(set, heap, Field(F_MATCH));
  sourceProhibitedColumn = FieldIndex(set, heap, Field(F_PROH_SRC));
  // A side without a field of its name takes the first field the other side leaves.
  auto complete = [&](int &column, int other, FIELD field) {
    if (column != -1) return;
    // With the source in column 0 and no target, the target becomes column 1 and takes over that
    // field's name. If both are missing, the source is completed first and gets 0, so the target
    // then gets 1.
    column = other == 0 ? 1 : 0;
    WCHAR *name = nullptr;
    ULONG length = 0;
    if (set->GetFieldName(column, heap, &name, &length) == S_OK && name) SetField(field, name);
    if (name) heap->Free(name);
  };
  complete(sourceColumn, targetColumn, F_SRC);
  complete(targetColumn, sourceColumn, F_DST);
  set->Release();
  heap->Release();
}

namespace {
// Language 0 gives a fixed text of the module; any other name is written into the caller's buffer
// and lasts until that is used again. Two names needed at the same time therefore need two
// buffers.
const WCHAR *LanguageName(LONG language, bMultiLangModule &texts, tArr<WCHAR> &buffer) {
  if (language == 0) return texts.GetString(313);
  buffer.SetSize(256);
  buffer[0] = 0;
  texts.GetLocaleInfo(static_cast<LCID>(language), LOCALE_SLANGUAGE, buffer.Items(), 256, nullptr);
  // Keeps the text terminated even if the call filled the buffer to its end.
  buffer[255] = 0;
  return buffer.Items();
}
}  // namespace

const WCHAR *iDataSource::SourceLanguageName(bMultiLangModule &texts, tArr<WCHAR> &buffer) const {
  return LanguageName(sLCID, texts, buffer);
}

const WCHAR *iDataSource::TargetLanguageName(bMultiLangModule &texts, tArr<WCHAR> &buffer) const {
  return LanguageName(tLCID, texts, buffer);
}

// The title is emptied first, so a module without a property page gives an empty title and not the
// one of the module before.
void ModuleTitleOf(IExchangeData *module, tArr<WCHAR> &title) {
  CopyText(title, u"");
  IPropertyPage *page = nullptr;
  if (!module || module->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)) != S_OK || !page) return;
  PROPPAGEINFO info{};
  info.cb = sizeof info;
  if (page->GetPageInfo(&info) == S_OK && info.pszTitle) CopyText(title, info.pszTitle);
  // GetPageInfo hands its strings over to the caller, so the two that are not used have to be
  // freed as well. Those it did not set are null from the initialisation.
  for (LPOLESTR p : {info.pszTitle, info.pszDocString, info.pszHelpFile})
    if (p) CoTaskMemFree(p);
  page->Release();
}

// Also updates the presence bit in state, so asking for the title changes the entry. The pointer
// is good until the next call for the same entry.
const WCHAR *iDataSource::ModuleTitle(const CExchangeList &modules) {
  IExchangeData *module = modules.Find(clsid);
  state = module ? (state | 2) : (state & ~DWORD(2));
  ModuleTitleOf(module, title);
  return title.Items();
}

// A failure at any step gives 0. Since it goes through OpenSource, the question may also refresh
// the entry's columns and prohibited values.
DWORD iDataSource::HasTermProperties(const CExchangeList &modules) {
  IExchangeDataCommand *command = nullptr;
  if (OpenSource(modules, IID_IExchangeDataCommand, reinterpret_cast<void **>(&command)) != S_OK || !command) return 0;
  DWORD value = 0;
  ULONG size = sizeof value;
  if (command->GetValue(18, &value, &size) != S_OK) value = 0;
  command->Release();
  return value;
}

// Entries of word list modules are not written to the settings. An entry whose module is not found
// counts as stored, so that saving without the module does not lose the book.
bool CDataSources::IsStoredEntry(UINT entry, const CExchangeList &modules) const {
  if (entry >= Count()) return false;
  IExchangeData *module = modules.Find((*this)[entry]->clsid);
  return !module || !IsWordListModule(module);
}

// Gives the index of the one switched-on entry whose module is found and is no word list. -1 means
// none as well as more than one.
int CDataSources::FindSingleSource(const CExchangeList &modules) const {
  int found = -1;
  for (UINT i = 0; i < Count(); ++i) {
    if (!((*this)[i]->state & 1)) continue;
    IExchangeData *module = modules.Find((*this)[i]->clsid);
    if (!module || IsWordListModule(module)) continue;
    if (found >= 0) return -1;
    found = static_cast<int>(i);
  }
  return found;
}

namespace {
// Switches the module on through the host's optional elements; true when that succeeded.
bool SwitchModuleOn(IUnknown *hostEnumerator, REFCLSID clsid) {
  if (!hostEnumerator) return false;
  IEnumShareOptions *options = nullptr;
  if (hostEnumerator->QueryInterface(IID_IEnumShareOptions, reinterpret_cast<void **>(&options)) != S_OK || !options)
    return false;
  IOptionalElement *element = nullptr;
  if (options->FindByClassId(clsid, IID_IOptionalElement, reinterpret_cast<void **>(&element)) != S_OK) element = nullptr;
  options->Release();
  if (!element) return false;
  // Enable is called only after Check succeeded, and must answer S_OK exactly; another success
  // code does not count as switched on.
  bool on = SUCCEEDED(element->Check(TRUE)) && element->Enable(TRUE) == S_OK;
  element->Release();
  return on;
}
}  // namespace

HRESULT CDataSources::OpenSingleSource(IUnknown *hostEnumerator, const CExchangeList &modules, REFIID riid,
                                       void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  int single = FindSingleSource(modules);
  if (single < 0) return E_NOINTERFACE;
  iDataSource *entry = (*this)[static_cast<UINT>(single)];
  // Answers 1 (S_FALSE) when the module has only just been switched on. That is a success code
  // with a null result, so callers must compare with S_OK before they use out.
  if (!(entry->state & 2) && SwitchModuleOn(hostEnumerator, entry->clsid)) return 1;
  return entry->OpenSource(modules, riid, out);
}

// Sets bit 2 of each state from the module list and leaves the other bits alone, so the user's
// choice in bit 1 is kept.
void CDataSources::RefreshPresence(const CExchangeList &modules) {
  for (UINT i = 0; i < Count(); ++i) {
    iDataSource *entry = (*this)[i];
    entry->state = modules.Find(entry->clsid) ? entry->state | 2 : entry->state & ~DWORD(2);
  }
}

bool CDataSources::IsEntryUsable(UINT entry) const { return entry < Count() && ((*this)[entry]->state & 3) == 3; }

int CDataSources::FindEntry(REFCLSID clsid) const {
  for (UINT i = 0; i < Count(); ++i)
    if (IsEqualGuid((*this)[i]->clsid, clsid)) return static_cast<int>(i);
  return -1;
}

// Takes the first usable entry that offers term relations and gives at least one of its two lists.
// With S_OK either pointer may still be null; the caller releases those that are not.
HRESULT CDataSources::GetLearningSink(const CExchangeList &modules, IUnknown **first, IUnknown **second) {
  if (!first || !second) return E_POINTER;
  *first = *second = nullptr;
  for (UINT i = 0; i < Count(); ++i) {
    if (!IsEntryUsable(i)) continue;
    IRelationsTerminology *sink = nullptr;
    if ((*this)[i]->OpenSource(modules, IID_IRelationsTerminology, reinterpret_cast<void **>(&sink)) != S_OK || !sink)
      continue;
    IRecordSetQV *terms = nullptr, *relations = nullptr;
    *first = SUCCEEDED(sink->GetTermList(&terms)) ? terms : nullptr;
    *second = SUCCEEDED(sink->GetRelations(&relations)) ? relations : nullptr;
    sink->Release();
    if (*first || *second) return S_OK;
  }
  return E_NOINTERFACE;
}

namespace {
// Releases an interface at the end of a scope.
template <class I>
struct CHeld {
  I *p = nullptr;
  ~CHeld() {
    if (p) p->Release();
  }
  // For a holder that is still empty: a second answer would overwrite the first without releasing
  // it. LoadTerms makes a new one for each entry.
  void **Out() { return reinterpret_cast<void **>(&p); }
};

// Index of the field named name (trailing blanks of the field names dropped), or -1.
LONG FieldIndex(IRecordSetQV *set, IMalloc *heap, const WCHAR *name) {
  if (!name || !*name) return -1;
  for (LONG i = 0;; ++i) {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (set->GetFieldName(i, heap, &text, &length) != S_OK) return -1;
    // A field called "Term" with blanks behind it is found as "Term"; the name looked for is not
    // trimmed, and letter case counts.
    UINT n = Len(text);
    while (n && (text[n - 1] == u'\t' || text[n - 1] == u'\n' || text[n - 1] == u'\r' || text[n - 1] == u' ')) --n;
    bool same = SameText(text, n, name);
    heap->Free(text);
    if (same) return i;
    // The search normally ends when the set has no further field. This limit ends it for a set
    // that answers to every index.
    if (i > 100000) return -1;
  }
}
}  // namespace

// Reads one entry's records into the table.
struct CDataSources::CReader {
  // LoadTerms fills the members up to log by position in a braced list, so their order must not
  // change. The reader owns none of what it points to.
  CDataSources &table;
  CTermWordIndex &sourceIndex, &targetIndex;
  IParseTable *sourceParser, *targetParser;
  vTermLog *log;
  CLangTermBehaviour *sourceB = nullptr, *targetB = nullptr;
  IRecordSetQV *set = nullptr;
  // -1 means the book has no such field; Value then gives null and Marks gives false.
  LONG cSrc = -1, cDst = -1, cSrcCase = -1, cDstCase = -1, cMatch = -1, cProhSrc = -1, cProh = -1, cPref = -1;
  WCHAR sep = 0;
  ULONG records = 0;
  UINT entry = 0;
  const WCHAR *prohSrcValue = nullptr, *prohValue = nullptr;
  // These start at the value for no minimum and are only lowered, by the first word length of each
  // term; LoadTerms derives the book's minimum from them.
  int shortestSource = kNoMinWordLen, shortestTarget = kNoMinWordLen;

  // The field's value (freed by the caller through the heap), or null.
  WCHAR *Value(IRecordQV *rec, LONG column, UINT *n) {
    *n = 0;
    if (column < 0) return nullptr;
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (rec->GetValue(column, table.heap, &text, &length) != S_OK || !text) {
      if (text) table.heap->Free(text);
      return nullptr;
    }
    *n = Len(text);
    return text;
  }
  void Skipped(const WCHAR *format, const WCHAR *term, UINT n) {
    if (!log) return;
    tArr<WCHAR> line;
    const UINT fl = Len(format);
    for (UINT i = 0; i < fl; ++i) {
      // The term is put in place of %s by hand because it is a counted piece of a cell without a
      // closing zero.
      if (format[i] == u'%' && i + 1 < fl && format[i + 1] == u's') {
        for (UINT k = 0; k < n; ++k) line.Add(term[k]);
        ++i;
      } else {
        line.Add(format[i]);
      }
    }
    line.Add(0);
    log->Message(line.Items());
  }
  int CaseOf(IRecordQV *rec, LONG column, const CLangTermBehaviour &b) {
    UINT n;
    WCHAR *v = Value(rec, column, &n);
    int c = CaseValue(v, n);
    if (v) table.heap->Free(v);
    // A missing or empty case field leaves the decision to the TB_CASE flag of the book's
    // behaviour.
    return c < 0 ? ((b.Flags() & TB_CASE) ? 1 : 0) : c;
  }
  bool Marks(IRecordQV *rec, LONG column, const WCHAR *wanted) {
    if (column < 0 || !wanted) return false;
    UINT n;
    WCHAR *v = Value(rec, column, &n);
    if (!v) return false;
    bool same = SameText(v, n, wanted);
    table.heap->Free(v);
    return same;
  }
  // Turns one record into rows, one for each pair of a source and a target term: "car; auto"
  // against "Wagen; PKW" gives four. All rows of a record share its flags and match text. A record
  // with nothing on one side adds none.
  void Record(IRecordQV *rec) {
    UINT sn, tn;
    WCHAR *sv = Value(rec, cSrc, &sn);
    UINT ns = SplitTerms(sv, sn, sep, table.partsA);
    if (!ns) {
      if (sv) table.heap->Free(sv);
      return;
    }
    WCHAR *tv = Value(rec, cDst, &tn);
    UINT nt = SplitTerms(tv, tn, sep, table.partsB);
    if (!nt) {
      table.heap->Free(sv);
      if (tv) table.heap->Free(tv);
      return;
    }
    const WCHAR *match = table.strings.Empty();
    UINT mn;
    if (WCHAR *mv = Value(rec, cMatch, &mn)) {
      // Copied into the pool once, because the rows keep only the pointer and the record's own
      // text is freed right after.
      match = table.strings.AddN(mv, static_cast<int>(mn));
      table.heap->Free(mv);
    }
    DWORD f = 0;
    if (CaseOf(rec, cSrcCase, *sourceB)) f |= TF_SOURCE_CASE;
    if (CaseOf(rec, cDstCase, *targetB)) f |= TF_TARGET_CASE;
    if (Marks(rec, cProh, prohValue)) f |= TF_TARGET_PROHIBITED;
    if (Marks(rec, cProhSrc, prohSrcValue)) f |= TF_SOURCE_PROHIBITED;
    if (Marks(rec, cPref, u"true")) f |= TF_PREFERRED;
    // The words of a source term are found once and stay in wordsA while the inner loop uses
    // wordsB for each target; the two buffers must therefore stay separate.
    for (UINT i = 0; i < ns; ++i) {
      const LEN_STR s = table.partsA[i];
      UINT lengths[2];
      UINT ws = (f & TF_SOURCE_CASE)
                    ? sourceIndex.AddTermWords(s.text, s.length, sourceParser, table.wordsA, lengths, *sourceB)
                    : sourceIndex.AddTermWordsLower(s.text, s.length, sourceParser, table.wordsA, lengths, *sourceB);
      if (!ws) {
        Skipped(u"source term skipped (%s)", s.text, s.length);
        continue;
      }
      if (static_cast<int>(lengths[0]) < shortestSource) shortestSource = static_cast<int>(lengths[0]);
      for (UINT k = 0; k < nt; ++k) {
        const LEN_STR t = table.partsB[k];
        UINT tl[2];
        UINT wt = (f & TF_TARGET_CASE)
                      ? targetIndex.AddTermWords(t.text, t.length, targetParser, table.wordsB, tl, *targetB)
                      : targetIndex.AddTermWordsLower(t.text, t.length, targetParser, table.wordsB, tl, *targetB);
        // Drops just this pair; the other target terms of the record are still tried.
        if (!wt) {
          Skipped(u"target term skipped (%s)", t.text, t.length);
          continue;
        }
        if (static_cast<int>(tl[0]) < shortestTarget) shortestTarget = static_cast<int>(tl[0]);
        table.AppendRow(entry, table.wordsA.Items(), ws, table.wordsB.Items(), wt, s.text, s.length, t.text, t.length,
                        match, f);
      }
    }
    // The split parts point into these two texts, so they are freed after the last row.
    table.heap->Free(sv);
    table.heap->Free(tv);
  }
};

namespace {

// How a book that could not be read is named to the user: a file's book by its path (the
// options after "?" aside), any other by its connection without passwords.
std::u16string BookName(iDataSource *e) {
  const std::u16string text = e->OpenText();
  const size_t options = text.find(u'?');
  return options != std::u16string::npos && options > 0 ? text.substr(0, options)
                                                        : ConnectionWithoutPasswords(e->Connection());
}

}  // namespace

// Fills the table from the usable entries in two passes: the first counts the records to reserve
// room and notes the books that do not answer, the second reads them through CReader and sets the
// minimum word lengths. Returns the number of entries, not of rows.
UINT CDataSources::LoadTerms(CTermWordIndex &sourceIndex, CTermWordIndex &targetIndex, IParseTable *sp,
                             IParseTable *tp, const CExchangeList &modules, vGetConfig &configs, vTermLog *log,
                             std::vector<std::u16string> *unopened) {
  if (unopened) unopened->clear();
  IParseTable *fallback = nullptr;
  // One default parser serves whichever side has none; its reference is given back at the end.
  if (!sp || !tp) fallback = NewDefaultParser();
  if (!sp) sp = fallback;
  if (!tp) tp = fallback;
  DWORD sl = 0, tl = 0;
  // A parser that cannot name its language counts as 0, and then only entries with language 0 on
  // that side are loaded.
  if (!sp || sp->GetLocaleInt(1, &sl) != S_OK) sl = 0;
  if (!tp || tp->GetLocaleInt(1, &tl) != S_OK) tl = 0;
  ClearTerms();
  const LONG sLang = static_cast<LONG>(sl), tLang = static_cast<LONG>(tl);

  unsigned long long total = 0;
  // Collects the books that failed in the first pass. unopened receives those that answered there
  // but failed when opened again for reading.
  unreadSources.clear();
  // Entries that did not answer here are not asked again below: each asking waits its time-out.
  std::vector<bool> unread(Count(), false);
  for (UINT i = 0; i < Count(); ++i) {
    iDataSource *e = (*this)[i];
    if (!e->IsUsable(sLang, tLang)) continue;
    CHeld<IRecordSetQV> set;
    ULONG n = 0;
    if (e->OpenSource(modules, IID_IRecordSetQV, set.Out()) == S_OK && set.p && set.p->GetRecordCount(&n) == S_OK) {
      total += n;
    } else {
      unread[i] = true;
      // An entry without a connection (nothing chosen yet) is no book the user would miss.
      if (*e->Connection()) unreadSources.push_back(BookName(e));
    }
  }
  // The sum comes from the modules, so the advance reservation is capped at 16777216 rows; the
  // rest would be added as needed.
  Reserve(static_cast<UINT>(std::min<unsigned long long>(total, 1u << 24)));

  CBookConfiguration *common = configs.ConfigByCode(0);
  // Reset once before the loop, since several books may share the common configuration and its
  // shortest word is gathered over all of them.
  if (common) {
    common->source.shortestTermWord = kNoMinWordLen;
    common->target.shortestTermWord = kNoMinWordLen;
  }
  bool anyCommon = false;
  for (UINT i = 0; i < Count(); ++i) {
    iDataSource *e = (*this)[i];
    if (!e->IsUsable(sLang, tLang) || unread[i]) continue;
    CHeld<IRecordSetQV> set;
    ULONG records = 0;
    if (e->OpenSource(modules, IID_IRecordSetQV, set.Out()) != S_OK || !set.p || set.p->GetRecordCount(&records) != S_OK) {
      if (unopened && *e->Connection()) unopened->push_back(BookName(e));
      continue;
    }
    // Books from index 32 on have no bit and use the common configuration.
    CBookConfiguration *config = configs.ConfigByCode(BookCode(i));
    if (!config) continue;
    CReader r{*this, sourceIndex, targetIndex, sp, tp, log};
    r.sourceB = &config->source;
    r.targetB = &config->target;
    r.set = set.p;
    r.entry = i;
    r.records = records;
    r.cSrc = FieldIndex(set.p, heap, e->Field(iDataSource::F_SRC));
    r.cDst = FieldIndex(set.p, heap, e->Field(iDataSource::F_DST));
    r.cSrcCase = FieldIndex(set.p, heap, e->Field(iDataSource::F_SRC_CS));
    r.cDstCase = FieldIndex(set.p, heap, e->Field(iDataSource::F_DST_CS));
    r.cMatch = FieldIndex(set.p, heap, e->Field(iDataSource::F_MATCH));
    r.cProhSrc = FieldIndex(set.p, heap, e->Field(iDataSource::F_PROH_SRC));
    r.cProh = FieldIndex(set.p, heap, e->Field(iDataSource::F_PROH));
    // The other columns are looked up by name in the set just opened; this one has no name and
    // comes from the entry, where OpenSource has just refreshed it.
    r.cPref = e->preferredColumn;
    r.sep = e->SeparatorChar();
    // Without the field there is nothing to compare, and the null pointer makes Marks answer
    // false.
    r.prohSrcValue = r.cProhSrc >= 0 ? e->Field(iDataSource::F_PROHV_SRC) : nullptr;
    r.prohValue = r.cProh >= 0 ? e->Field(iDataSource::F_PROHV) : nullptr;
    // No word is skipped while loading.
    r.sourceB->effectiveMinWordLen = 0;
    r.targetB->effectiveMinWordLen = 0;
    set.p->MoveTo(0);
    for (ULONG k = 0; k < records; ++k) {
      // A record that cannot be reached or read is left out, and the book goes on with the next
      // one.
      if (set.p->MoveTo(k) != S_OK) continue;
      CHeld<IRecordQV> rec;
      if (set.p->GetRecord(&rec.p) != S_OK || !rec.p) continue;
      r.Record(rec.p);
    }
    for (int side = 0; side < 2; ++side) {
      CLangTermBehaviour &b = side ? *r.targetB : *r.sourceB;
      int shortest = side ? r.shortestTarget : r.shortestSource;
      // A configuration with a code of its own gets its minimum at once. Code 0 is the common one:
      // each book is folded in, and the result is finished after the last book.
      if (b.code) {
        b.effectiveMinWordLen = BookEffectiveMinimum(b.MinWordLen(), shortest);
      } else {
        FoldCommonMinimum(b, b.MinWordLen(), shortest);
        anyCommon = true;
      }
    }
  }
  if (common) {
    if (anyCommon) {
      FinishCommonMinimum(common->source);
      FinishCommonMinimum(common->target);
    } else {
      // No book used the common configuration, so there is no shortest word to derive a minimum
      // from.
      common->source.effectiveMinWordLen = common->target.effectiveMinWordLen = kNoMinWordLen;
    }
  }
  if (fallback) fallback->Release();
  Shrink();
  // Set at the end because ClearTerms above resets both languages to 0.
  sourceLanguage = sLang;
  targetLanguage = tLang;
  return Count();
}

// ---- trace dump ----

void CDataSources::TraceTable(const CExchangeList &modules, IUnknown *host) {
  // Writes the term pairs of the entries into the host's log, freshly read from the sources and
  // not from the loaded table. Without a host or a log interface nothing happens.
  ILogFile *log = nullptr;
  if (!host || host->QueryInterface(IID_ILogFile, reinterpret_cast<void **>(&log)) != S_OK || !log) return;
  auto write = [&](const std::u16string &line) { return log->Write(40, line.c_str(), static_cast<LONG>(line.size())); };
  // The heading also serves as a test: if the log refuses it, no source is opened.
  if (FAILED(write(u"CDataSources::TraceTable\r\n"))) {
    log->Release();
    return;
  }
  auto value = [&](IRecordQV *record, LONG column) -> std::u16string {
    WCHAR *text = nullptr;
    ULONG length = 0;
    if (column < 0 || record->GetValue(column, heap, &text, &length) != S_OK || !text) {
      if (text) heap->Free(text);
      return std::u16string();
    }
    std::u16string out(text);
    heap->Free(text);
    return out;
  };
  for (UINT e = 0; e < Count(); ++e) {
    iDataSource *entry = (*this)[e];
    // Only the state is tested here, not the languages, so the dump can show books that LoadTerms
    // leaves out.
    if ((entry->state & 3) != 3) continue;
    write(u"command: " + ConnectionWithoutPasswords(entry->Connection()) + u"\r\n");
    write(u"--- [anf] ----------------------\r\n");
    write(std::u16string(entry->Field(iDataSource::F_SRC)) + u"(" + DecimalText(entry->sLCID) + u");" +
          entry->Field(iDataSource::F_DST) + u"(" + DecimalText(entry->tLCID) + u")\r\n");
    IRecordSetQV *set = nullptr;
    ULONG records = 0;
    if (entry->OpenSource(modules, IID_IRecordSetQV, reinterpret_cast<void **>(&set)) == S_OK && set &&
        set->GetRecordCount(&records) == S_OK) {
      const LONG cSrc = FieldIndex(set, heap, entry->Field(iDataSource::F_SRC));
      const LONG cDst = FieldIndex(set, heap, entry->Field(iDataSource::F_DST));
      const LONG cProhSrc = FieldIndex(set, heap, entry->Field(iDataSource::F_PROH_SRC));
      const LONG cProh = FieldIndex(set, heap, entry->Field(iDataSource::F_PROH));
      const WCHAR sep = entry->SeparatorChar();
      for (ULONG r = 0; r < records; ++r) {
        IRecordQV *record = nullptr;
        if (set->MoveTo(r) != S_OK || set->GetRecord(&record) != S_OK || !record) continue;
        // The split parts point into these strings, which must live until the pairs are written.
        // partsA and partsB are the same work arrays that loading uses.
        const std::u16string sv = value(record, cSrc), tv = value(record, cDst);
        const std::u16string ps = value(record, cProhSrc), pt = value(record, cProh);
        const bool prohSrc = cProhSrc >= 0 && SameText(ps.c_str(), static_cast<UINT>(ps.size()),
                                                        entry->Field(iDataSource::F_PROHV_SRC));
        const bool prohDst =
            cProh >= 0 && SameText(pt.c_str(), static_cast<UINT>(pt.size()), entry->Field(iDataSource::F_PROHV));
        // Source mark first, then target: a pair with a prohibited target is written as
        // "car;Wagen;0;1".
        const std::u16string marks = DecimalText(prohSrc ? 1 : 0) + u";" + DecimalText(prohDst ? 1 : 0) + u"\r\n";
        const UINT ns = sv.empty() ? 0 : SplitTerms(sv.c_str(), static_cast<UINT>(sv.size()), sep, partsA);
        const UINT nt = tv.empty() ? 0 : SplitTerms(tv.c_str(), static_cast<UINT>(tv.size()), sep, partsB);
        for (UINT s = 0; s < ns; ++s)
          for (UINT t = 0; t < nt; ++t)
            write(std::u16string(partsA[s].text, partsA[s].length) + u";" +
                  std::u16string(partsB[t].text, partsB[t].length) + u";" + marks);
        record->Release();
      }
    }
    // Stands outside the condition because the set may have opened while its record count failed.
    if (set) set->Release();
    write(u"--- [end] ----------------------\r\n");
  }
  log->Release();
}

// ---- the list in the settings ----

void CDataSources::ReadBooks(IQVXmlNode *wordbooks, CBookConfigurations *configs, const WCHAR *iniPath,
                             LONG defaultSource, LONG defaultTarget) {
  // The list is replaced, not extended; without a wordbooks element it ends up empty.
  Clear();
  if (!wordbooks) return;
  IQVXmlNode *book = FindChildElement(wordbooks, nullptr, u"book", nullptr, nullptr, nullptr);
  while (book) {
    auto *entry = new (std::nothrow) iDataSource;
    if (entry) {
      entry->ReadSettings(book, defaultSource, defaultTarget);
      Add(entry);
      // A configuration belongs to a book by position, so it is fetched after Add, when the new
      // entry has the index Count() - 1.
      CBookConfiguration *config = configs ? configs->GetConfig(Count() - 1, true) : nullptr;
      IQVXmlNode *single = config ? FindChildElement(book, nullptr, u"single", nullptr, nullptr, nullptr) : nullptr;
      if (single) {
        config->Load(single, iniPath);
        single->Release();
      }
    }
    // The search continues from the current book, which is therefore released only afterwards.
    IQVXmlNode *next = FindChildElement(wordbooks, book, u"book", nullptr, nullptr, nullptr);
    book->Release();
    book = next;
  }
}

// Replaces the book elements with the current entries. Errors in a single book do not stop the
// rest; the first one is returned.
HRESULT CDataSources::WriteBooks(IQVXmlDocument *document, IQVXmlNode *wordbooks, const CExchangeList &modules,
                                 CBookConfigurations *configs) {
  if (!document || !wordbooks) return E_POINTER;
  HRESULT result = S_OK;
  auto check = [&](HRESULT hr) {
    if (FAILED(hr) && result == S_OK) result = hr;
  };
  while (IQVXmlNode *old = FindChildElement(wordbooks, nullptr, u"book", nullptr, nullptr, nullptr)) {
    HRESULT hr = document->RemoveNode(wordbooks, old);
    old->Release();
    // Has to leave at once: an element that was not removed would be found again, and the loop
    // would not end.
    if (FAILED(hr)) return hr;
  }
  for (UINT i = 0; i < Count(); ++i) {
    if (!IsStoredEntry(i, modules)) continue;
    IQVXmlNode *book = nullptr;
    check(document->CreateElement(u"book", wordbooks, &book));
    if (!book) {
      if (result == S_OK) result = E_FAIL;
      continue;
    }
    check((*this)[i]->WriteSettings(document, book, modules));
    // Fetched by the entry's index in the list and written inside its own book element, so it
    // stays with its book even when entries left out above shift the positions in the file.
    CBookConfiguration *config = configs ? configs->GetConfig(i, false) : nullptr;
    if (config) {
      IQVXmlNode *single = nullptr;
      check(document->CreateElement(u"single", book, &single));
      if (single) {
        check(config->Save(document, single));
        single->Release();
      } else if (result == S_OK) {
        result = E_FAIL;
      }
    }
    book->Release();
  }
  return result;
}

// Appends a _TERMITEM for each row with the same source text as row k, which includes row k
// itself, and returns how many were added. out is not emptied first. The texts are compared as
// entries of the string pool, not character by character.
UINT CDataSources::TargetsOfSource(UINT k, tArr<_TERMITEM> &out) const {
  if (k >= rowCount) return 0;
  UINT n = 0;
  for (UINT i = 0; i < rowCount; ++i)
    if (sourceText[i] == sourceText[k]) out.Add(_TERMITEM{targetText[i], i, flags[i].flags}), ++n;
  return n;
}

// The same search the other way round: the sources of all rows that share the target text of row
// k.
UINT CDataSources::SourcesOfTarget(UINT k, tArr<_TERMITEM> &out) const {
  if (k >= rowCount) return 0;
  UINT n = 0;
  for (UINT i = 0; i < rowCount; ++i)
    if (targetText[i] == targetText[k]) out.Add(_TERMITEM{sourceText[i], i, flags[i].flags}), ++n;
  return n;
}
