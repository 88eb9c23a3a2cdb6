// iTableDataSave: choosing the file, turning a table into delimited UTF-16 text, and saving
// it through the safe save (a failed save leaves the old file).
#include "tablesave.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <win32/error.h>
#include "automation/dispargs.h"
#include "dialogs/filedialog.h"
#include "objects/guarded.h"
#include "objects/unk.h"
#include "streams/safesave.h"
#include "texts.h"

namespace {

// Turns a table into delimited UTF-16 text and saves it under a name that is set beforehand,
// picked in a dialog or built from the clock. Save runs the steps in order: ChooseFile settles
// name and format, Render builds the whole text in memory, and WriteText feeds it to the safe
// save's stream. SetValue, GetValue and the scripting calls share the stored path and names, and
// the flags that record which of them were set decide whether the dialog appears. The clock hook
// is shared by every instance.
iTableDataSave::PFN_CLOCK clockHook = nullptr;

struct CFormatRules {
  WCHAR separator;
  bool tabToSpace;     // inside a quoted value
  bool guardFormulas;  // the table-calculation value rule
};

CFormatRules RulesOf(DWORD format) {
  switch (format) {
    case iTableDataSave::kTableCalculation: return {u'\t', true, true};
    case iTableDataSave::kText: return {u'\t', true, false};
    default: return {u';', false, false};
  }
}

// A spreadsheet program reads a cell beginning with one of these as a formula (or, with a
// tab or carriage return first, after trimming it).
bool StartsLikeFormula(const std::u16string &text) {
  if (text.empty()) return false;
  switch (text[0]) {
    case u'=': case u'+': case u'-': case u'@': case u'\t': case u'\r': return true;
    default: return false;
  }
}

// The formula guard runs before the quote scan because it adds quotes of its own, which must then
// be doubled. Under the table-calculation rules -5 becomes ="-5" and is written as "=""-5""",
// which a spreadsheet reads as a formula giving the text -5. A null cell counts as empty.
void AppendCell(std::u16string &out, const WCHAR *cell, const CFormatRules &rules) {
  std::u16string text = cell ? cell : u"";
  if (rules.guardFormulas && StartsLikeFormula(text)) text = u"=\"" + text + u"\"";
  bool quote = false;
  for (WCHAR c : text)
    if (c == u'"' || c == rules.separator || c == u'\r' || c == u'\n') {
      quote = true;
      break;
    }
  if (!quote) {
    out += text;
    return;
  }
  out += u'"';
  for (WCHAR c : text) {
    if (c == u'"')
      out += u"\"\"";
    else if (c == u'\t' && rules.tabToSpace)
      out += u' ';
    else
      out += c;
  }
  out += u'"';
}

struct CWriteArgs {
  const std::u16string *text;
};

// Chunks of at most 0x100000 bytes keep each count within a ULONG: 0x280000 bytes go out as two
// full chunks and one of 0x80000. Empty text succeeds without a write.
HRESULT WriteText(ISequentialStream *stream, void *context) {
  const std::u16string &text = *static_cast<CWriteArgs *>(context)->text;
  const char *bytes = reinterpret_cast<const char *>(text.data());
  size_t left = text.size() * sizeof(WCHAR);
  while (left) {
    const ULONG chunk = left > 0x100000 ? 0x100000 : ULONG(left);
    ULONG written = 0;
    HRESULT hr = stream->Write(bytes, chunk, &written);
    if (FAILED(hr)) return hr;
    // A stream may report success yet take fewer bytes; failing here keeps a truncated text from
    // counting as saved.
    if (written != chunk) return STG_E_MEDIUMFULL;
    bytes += chunk;
    left -= chunk;
  }
  return S_OK;
}

bool IsWrite(WORD flags) { return flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF); }

}  // namespace

void iTableDataSave::SetClock(PFN_CLOCK clock) { clockHook = clock; }

iTableDataSave::iTableDataSave(std::u16string defaultPath) : defaultPath(std::move(defaultPath)) {}

HRESULT iTableDataSave::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_ITableDataSave)) {
    *ppv = static_cast<ITableDataSave *>(this);
    AddRef();
    return S_OK;
  }
  return bDispatch::QueryInterface(riid, ppv);
}

void iTableDataSave::SetPath(const WCHAR *text, size_t length) {
  path.assign(text, length);
  while (!path.empty() && path.back() == u'\\') path.pop_back();
  // An empty path, or one made only of backslashes, clears the flag, so the default path applies
  // again. Stripping the end lets EffectiveFullName add exactly one separator after a set path.
  if (path.empty())
    flags &= ~DWORD(kPathSet);
  else
    flags |= kPathSet;
}

// size counts bytes and the text needs no terminating zero; one included in the size would become
// part of the stored name.
HRESULT iTableDataSave::SetValue(DWORD what, const void *data, ULONG size) {
  if (!data) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    const auto *text = static_cast<const WCHAR *>(data);
    const size_t length = size / sizeof(WCHAR);
    switch (what) {
      case TABLESAVE_FOLDER: SetPath(text, length); return S_OK;
      case TABLESAVE_FILENAME:
        fileName.assign(text, length);
        // Set even for empty text: Save then skips the dialog and EffectiveFileName supplies a
        // clock-made name.
        flags |= kFileNameSet;
        return S_OK;
      case TABLESAVE_FULLNAME:
        fullName.assign(text, length);
        flags |= kFullNameSet;
        return S_OK;
      case TABLESAVE_OWNER:
        if (size != sizeof(HWND)) return E_FAIL;
        std::memcpy(&owner, data, sizeof owner);
        return S_OK;
      default: return E_INVALIDARG;
    }
  });
}

std::u16string iTableDataSave::EffectivePath() const {
  return (flags & kPathSet) && !path.empty() ? path : defaultPath;
}

std::u16string iTableDataSave::EffectiveFileName() {
  if (fileName.empty()) {
    SYSTEMTIME now{};
    if (clockHook)
      clockHook(&now);
    else
      GetLocalTime(&now);
    char made[64];
    std::snprintf(made, sizeof made, "%04i-%02i-%02i_%02i%02i%02i", int(now.wYear), int(now.wMonth), int(now.wDay),
                  int(now.wHour), int(now.wMinute), int(now.wSecond));
    // The made name is stored, so later calls return the same one although the clock moves on.
    // kFileNameSet is not touched, so a made name alone does not suppress the dialog.
    fileName.assign(made, made + std::strlen(made));
  }
  return fileName;
}

std::u16string iTableDataSave::EffectiveFullName() {
  if ((flags & kFullNameSet) && !fullName.empty()) return fullName;
  // Path D:\Lists, name terms and extension csv give D:\Lists\terms.csv. The extension is appended
  // whatever the name holds, and an empty path leaves a bare file name.
  std::u16string built = EffectivePath();
  if (!built.empty()) built += u'\\';
  built += EffectiveFileName();
  built += u'.';
  built += CsvText(IDS_CSV_EXTENSION);
  return built;
}

HRESULT iTableDataSave::GetValue(DWORD what, void *buffer, ULONG *size) {
  if (!size) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    std::u16string text;
    switch (what) {
      case TABLESAVE_FOLDER: text = EffectivePath(); break;
      case TABLESAVE_FILENAME: text = EffectiveFileName(); break;
      case TABLESAVE_FULLNAME: text = EffectiveFullName(); break;
      default: return E_INVALIDARG;
    }
    const ULONG bytes = ULONG(text.size() * sizeof(WCHAR));
    // Going in, *size is the capacity in bytes and must cover the terminating zero; coming out, it
    // excludes that zero. A five-character name needs 12 bytes and reports 10. On failure *size is
    // unchanged.
    if (!buffer || *size < bytes + sizeof(WCHAR)) return TYPE_E_BUFFERTOOSMALL;
    std::memcpy(buffer, text.c_str(), bytes + sizeof(WCHAR));
    *size = bytes;
    return S_OK;
  });
}

bool iTableDataSave::ChooseFile(DWORD &chosenFormat) {
  if (flags & (kFileNameSet | kFullNameSet)) {
    chosenFormat = format;
    return true;
  }
  CFileSave dialog(static_cast<IUnknown *>(nullptr));
  dialog.SetOwner(owner);
  const std::u16string folder = EffectivePath();
  if (!folder.empty()) dialog.SetInitialFolder(folder.c_str());
  dialog.SetFilter(CsvText(IDS_CSV_SAVE_FILTER));
  dialog.SetDefaultExtension(CsvText(IDS_CSV_EXTENSION));
  dialog.SetInitialPath(EffectiveFileName().c_str());
  // Filter positions count from 1 and formats from 0, so kTableCalculation (1) preselects filter
  // 2, which the switch below maps back. The entries of IDS_CSV_SAVE_FILTER must therefore keep
  // the order of the Format values.
  dialog.SetFilterIndexRaw(format + 1);
  if (dialog.DoModal() != 1) return false;
  // Stored as the full name so that EffectiveFullName returns the choice to Save; a later Save on
  // this object then does not ask again.
  fullName = dialog.FileName();
  flags |= kFullNameSet;
  switch (dialog.GetFilterIndex()) {
    case 2: chosenFormat = kTableCalculation; break;
    case 3: chosenFormat = kText; break;
    default: chosenFormat = kSemicolon; break;
  }
  return true;
}

HRESULT iTableDataSave::Render(ITableDataW *table, DWORD format, std::u16string &out) {
  const CFormatRules rules = RulesOf(format);
  out.assign(1, u'\xfeff');
  int columns = 0, rows = 0;
  // S_OK means the row count is used, S_FALSE that rows are read until an empty one; other results
  // fail before any cell is read.
  const HRESULT sized = table->GetSize(&columns, &rows);
  if (sized != S_OK && sized != S_FALSE) return E_FAIL;
  if (columns < 0) columns = 0;
  auto line = [&](auto cellOf) {
    for (int c = 0; c < columns; ++c) {
      if (c) out += rules.separator;
      AppendCell(out, cellOf(c), rules);
    }
    out += u"\r\n";
  };
  line([&](int c) { return table->GetColumnTitle(c); });
  if (sized == S_OK) {
    for (int r = 0; r < rows; ++r) line([&](int c) { return table->GetText(c, r); });
    return S_OK;
  }
  if (columns == 0) return S_OK;
  // Each row is tested before it is written, so the first row whose cells are all null or empty
  // ends the output and is itself left out.
  for (int r = 0;; ++r) {
    bool empty = true;
    for (int c = 0; c < columns && empty; ++c) {
      const WCHAR *cell = table->GetText(c, r);
      if (cell && *cell) empty = false;
    }
    if (empty) return S_OK;
    line([&](int c) { return table->GetText(c, r); });
  }
}

HRESULT iTableDataSave::Save(ITableDataW *given) {
  if (!given) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    ITableDataW *table = nullptr;
    if (FAILED(given->QueryInterface(IID_ITableDataW, reinterpret_cast<void **>(&table))) || !table)
      return E_INVALIDARG;
    // Remains the result when the dialog is cancelled, so callers cannot tell that from a failed
    // save.
    HRESULT hr = E_FAIL;
    DWORD chosen = format;
    if (ChooseFile(chosen)) {
      std::u16string text;
      hr = Render(table, chosen, text);
      // Written under a temporary name and moved over the old file when complete.
      if (SUCCEEDED(hr)) {
        CWriteArgs args{&text};
        hr = SaveFileSafely(EffectiveFullName().c_str(), WriteText, &args);
        if (FAILED(hr)) hr = E_FAIL;
      }
    }
    table->Release();
    return hr;
  });
}

HRESULT iTableDataSave::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iTableDataSave::InvokeEx(DISPID id, LCID lcid, WORD flagsOfCall, DISPPARAMS *params, VARIANT *result,
                                 EXCEPINFO *excep, IServiceProvider *caller) {
  const int member = IndexFromDispId(id);
  if (member < kPathName || member > kFullName)
    return bDispatch::InvokeEx(id, lcid, flagsOfCall, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    if (IsWrite(flagsOfCall)) {
      std::u16string text;
      if (!GetDispArgString(0, params, text)) return DISP_E_TYPEMISMATCH;
      const DWORD what = member == kPathName ? TABLESAVE_FOLDER : member == kFileName ? TABLESAVE_FILENAME : TABLESAVE_FULLNAME;
      HRESULT hr = SetValue(what, text.c_str(), ULONG(text.size() * sizeof(WCHAR)));
      if (FAILED(hr)) return hr;
    }
    if (!result) return S_OK;
    // PathName and FileName return the stored text, possibly empty, while FullName goes through
    // the effective names and may thereby create the clock-made file name.
    switch (member) {
      case kPathName: return VariantSetString(result, path.c_str());
      case kFileName: return VariantSetString(result, fileName.c_str());
      default: return VariantSetString(result, EffectiveFullName().c_str());
    }
  });
}

HRESULT iTableDataSave::Construct(DISPPARAMS *, VARIANT *result) {
  // Only the default path carries over; the new object starts without names, owner or flags.
  auto *made = new (std::nothrow) iTableDataSave(defaultPath);
  if (!made) return E_OUTOFMEMORY;
  if (!result) {
    made->Release();
    return S_OK;
  }
  result->vt = VT_DISPATCH;
  result->pdispVal = made->AsDispatch();
  return S_OK;
}
