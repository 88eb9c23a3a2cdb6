// The untranslatables list: the plug-in, its word list for the checks, its settings, the
// list file and its scripting.
#include "plugin.h"

#include <new>
#include <string>
#include <win32/file.h>
#include <interfaces/drawframe.h>
#include <interfaces/profile.h>
#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "learning/learnmodules.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "pluginshell/learningplugin.h"
#include "streams/safesave.h"
#include "streams/streamfile.h"
#include "format/printparam.h"
#include "trace/logwrite.h"
#include "windows/colors.h"
#include <interfaces/logfile.h>

// Keeps the words in one table object on which the rest works: Load swaps in a newly read table,
// Reset an empty one, GetItem hands out its first column, Save writes it, and ShowTable gives it
// to the list view when there is one. Loading the settings restores the file name and reads that
// file; saving them writes the list back to it. An empty file name means the list belongs to no
// file and is not written with the settings. The texts are created on the first call here and
// shared by the page, the log and the table's column title.
bMultiLangModule &KeepCheckTexts() {
  static bMultiLangModule texts;
  return texts;
}

namespace {
// A path that names an existing file; a folder does not count.
bool NamesFile(const WCHAR *path) {
  if (!path || !*path) return false;
  const DWORD attributes = GetFileAttributesW(path);
  // INVALID_FILE_ATTRIBUTES has all bits set, so it is ruled out by itself before the folder bit
  // is tested.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

HRESULT WriteTable(ISequentialStream *stream, void *context) {
  // The context is the table that Save passes to SaveFileSafely; the types must stay in step, as
  // the cast cannot check them.
  return static_cast<iTableData *>(context)->Save(stream);
}

// The record checks of the two reserved slots.
HRESULT ReservedSlot(bool hasList, void *record) {
  if (!record) return E_POINTER;
  // The record starts with a 32-bit number that must be at least 8: with a list view, 7 gives
  // E_FAIL and 8 gives E_NOTIMPL.
  if (!hasList || *static_cast<const uint32_t *>(record) < 8) return E_FAIL;
  return E_NOTIMPL;
}
}  // namespace

iQVPlugIn::iQVPlugIn() : biPropertyPage(u"qvuntransl") { LinkMessageMap(map_, entries_); }

iQVPlugIn::~iQVPlugIn() {
  // The view is detached before the table is released, so it is not left showing a table its owner
  // has given up.
  if (listView) {
    listView->SetData(nullptr);
    listView->SetEvents(nullptr);
    listView->Release();
  }
  if (table) table->Release();
}

HRESULT iQVPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The interfaces are different bases of one object, so each cast must happen before the pointer
  // becomes void; a null part means none matched.
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_IPlugIn))
    part = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyPage))
    part = static_cast<IPropertyPage *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    part = static_cast<IExtractIconW *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyValidate))
    part = static_cast<IPropertyValidate *>(this);
  else if (IsEqualGuid(riid, IID_ILearnPlugins) || IsEqualGuid(riid, IID_ILearnTermSource))
    part = static_cast<ILearnPlugins *>(this);
  else if (IsEqualGuid(riid, IID_IUntranslatableExchange))
    part = static_cast<IUntranslatableExchange *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    part = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    part = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IWindow))
    part = static_cast<IWindow *>(this);
  else if (IsEqualGuid(riid, IID_IOleWindow))
    part = static_cast<IOleWindow *>(this);
  if (part) {
    *ppv = part;
    AddRef();
    return S_OK;
  }
  // The drawing frame is not implemented here but passed on from the host, or else from the learn
  // module service. Those calls supply the reference, so no AddRef follows.
  if (IsEqualGuid(riid, IID_IDrawFrame)) {
    if (Host() && QueryHostInterface(riid, ppv) == S_OK && *ppv) return S_OK;
    *ppv = nullptr;
    return GetLearnModuleService(riid, ppv);
  }
  return bDispatch::QueryInterface(riid, ppv);
}

// ---- IPlugIn ----

HRESULT iQVPlugIn::SetHost(IUnknown *newHost) {
  return Guarded([&]() -> HRESULT {
    // Goes first, because Host() below must already answer with the new host.
    biPropertyPage::SetHost(newHost);
    if (Host()) {
      IProfileW *profile = nullptr;
      if (SUCCEEDED(Host()->QueryInterface(IID_IProfileW, reinterpret_cast<void **>(&profile))) && profile) {
        DWORD language = 0;
        // LANGID keeps the low 16 bits of the profile's number. Without a profile or a value the
        // language stays as it was.
        if (SUCCEEDED(profile->GetValue(4, &language, sizeof language))) SetLanguage(LANGID(language));
        profile->Release();
      }
    } else if (listView) {
      // A null host withdraws the plug-in: the view, which may have come from that host, is given
      // up, while the table and its words stay.
      listView->SetData(nullptr);
      listView->SetEvents(nullptr);
      ReleaseAndNull(listView);
    }
    return S_OK;
  });
}

HRESULT iQVPlugIn::SetLanguage(LANGID language) {
  return Guarded([&] {
    KeepCheckTexts().SetLanguageBesideModule(language);
    return S_OK;
  });
}

HRESULT iQVPlugIn::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = kOrder;
  return S_OK;
}

HRESULT iQVPlugIn::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVKeepCheck;
  return S_OK;
}

// ---- the word list ----

HRESULT iQVPlugIn::GetCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = 0;
  if (!table) return E_FAIL;
  int columns = 0, rows = 0;
  // Only S_OK is accepted, and a negative row count is refused before it could turn into a huge
  // unsigned one.
  if (table->GetSize(&columns, &rows) != S_OK || rows < 0) return E_FAIL;
  *count = static_cast<ULONG>(rows);
  return S_OK;
}

HRESULT iQVPlugIn::GetItem(ULONG index, IMalloc *allocator, LEARN_ITEM *item) {
  return Guarded([&]() -> HRESULT {
    return LearnListGetItem(
        table != nullptr, index, allocator, item,
        [&](ULONG i) -> const WCHAR * {
          // Null means there is no such row, as opposed to an empty word: with three rows, indexes
          // 0 to 2 give text and 3 gives null.
          if (i >= table->RowCount()) return nullptr;
          const WCHAR *word = table->Cell(i, 0);
          return word ? word : u"";  // a row without fields: an empty word
        },
        optionWord);
  });
}

HRESULT iQVPlugIn::Reserved1(DWORD, DWORD, void *record) { return ReservedSlot(listView != nullptr, record); }
HRESULT iQVPlugIn::Reserved2(DWORD, DWORD, void *record) { return ReservedSlot(listView != nullptr, record); }

HRESULT iQVPlugIn::GetFileName(WCHAR *buffer, ULONG *length) {
  if (!length) return E_POINTER;
  // Tested before the buffer, so a caller without a buffer still learns from E_ABORT that the list
  // has no file.
  if (!fileName[0]) {
    *length = 0;
    return E_ABORT;
  }
  if (!buffer) return E_POINTER;
  // The incoming length is not read: the caller's buffer must hold kUntranslatablePathRoom
  // characters. The length given back is that same room, not the length of the path.
  WcsCopyLimit(buffer, fileName, static_cast<int>(kUntranslatablePathRoom));
  buffer[kUntranslatablePathRoom - 1] = 0;
  *length = kUntranslatablePathRoom;
  return S_OK;
}

// ---- the list file ----

void iQVPlugIn::SetFileName(const WCHAR *path) {
  // A null path clears the name; a longer one is cut to the room, with the closing zero put in
  // below.
  WcsCopyLimit(fileName, path ? path : u"", static_cast<int>(kUntranslatablePathRoom));
  fileName[kUntranslatablePathRoom - 1] = 0;
}

HRESULT iQVPlugIn::Load(const WCHAR *path, bool take) {
  return Guarded([&]() -> HRESULT {
    // An empty path, a missing file and a folder all give E_INVALIDARG, which OnLoadValues takes
    // as nothing to report.
    if (!NamesFile(path)) return E_INVALIDARG;
    // The file is read into a new table, so the one in use is untouched until reading has
    // succeeded.
    iTableData *made = nullptr;
    if (NewTableData(&made) != S_OK || !made) return E_FAIL;
    iStreamFile *file = new (std::nothrow) iStreamFile(nullptr, false);
    if (!file) {
      made->Release();
      return E_OUTOFMEMORY;
    }
    // Open answers 0 on success. The error code is fetched at once, before another call can
    // replace it; sharing for writing lets a file be read while another program has it open for
    // writing.
    HRESULT hr = file->Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0
                     ? S_OK
                     : HRESULT_FROM_WIN32(GetLastError());
    if (SUCCEEDED(hr)) hr = made->Load(file);
    file->Release();
    if (FAILED(hr)) {
      // A list not read whole never stands in for the one in use: the next save would
      // write it over the file the user chose.
      made->Release();
      return FAILED(hr) ? hr : E_FAIL;
    }
    // From here nothing can fail any more: the old table goes, and the new one takes over the
    // reference NewTableData gave.
    if (table) table->Release();
    table = made;
    if (take) SetFileName(path);
    // The view was given the previous table and must be pointed at this one.
    ShowTable();
    return S_OK;
  });
}

HRESULT iQVPlugIn::Save(const WCHAR *path) {
  return Guarded([&]() -> HRESULT {
    if (!table || !path || !*path) return E_FAIL;
    if (FAILED(SaveFileSafely(path, &WriteTable, table))) return E_FAIL;
    table->SetReadWhole();  // that file now holds the list as it is
    return S_OK;
  });
}

void iQVPlugIn::Reset(bool keep) {
  if (table) table->Release();
  table = nullptr;
  // If no table can be made, table stays null; GetCount and Save then answer E_FAIL and ShowTable
  // empties the view.
  if (NewTableData(&table) == S_OK && table) {
    table->Clear();
    table->AddColumn(KeepCheckTexts().GetString(2, u"Word"));
    // The fresh list has one row ready to be filled, so GetCount can answer 1 before a word has
    // been entered.
    table->AddRow();
  }
  // The name survives only if the caller asked for it and there is a table. Otherwise a later
  // settings save would write this empty list to the old file.
  if (!table || !keep) SetFileName(u"");
  ShowTable();
}

void iQVPlugIn::ShowTable() {
  // Load and Reset also run without an open page, and then there is no view to update.
  if (!listView) return;
  if (table) {
    listView->SetStyle(4);
    // The table serves as both data and event receiver, so what the view reports goes to the same
    // object it shows.
    listView->SetData(static_cast<ITreeListDataW *>(table));
    listView->SetEvents(static_cast<ITreeListEvents *>(table));
  } else {
    listView->SetData(nullptr);
    listView->SetEvents(nullptr);
  }
}

// ---- settings ----

void iQVPlugIn::OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) {
  WCHAR path[kUntranslatablePathRoom] = {};
  // A missing setting leaves the present name, and Load then tries that one.
  if (ReadString(element, u"untranslatable_file", path, kUntranslatablePathRoom) == S_OK) SetFileName(path);
  const HRESULT hr = Load(fileName, true);
  if (FAILED(hr)) {
    // E_INVALIDARG is the ordinary case of no file named or none there; other failures concern a
    // file that exists and are logged.
    if (hr != E_INVALIDARG) LogProblem(9, u"{1} could not be read (error 0x{2:08X}).", hr);
    // This also forgets the name, so a file that could not be read is not replaced by the empty
    // list at the next save. The message above comes first because it prints that name.
    Reset(false);
  }
}

void iQVPlugIn::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  // Written even when empty, so that a list reset by the user does not come back with its old
  // file.
  WriteString(document, element, u"untranslatable_file", fileName);
  if (!fileName[0]) return;
  // A list the reading rules could not take whole is what they made of the file, not what
  // the user keeps there: the file stays as it is.
  if (table && table->Misread()) {
    LogProblem(7, u"{1} was not read whole and is not written over.", S_FALSE);
    return;
  }
  const HRESULT hr = Save(fileName);
  if (FAILED(hr)) {
    LogProblem(8, u"The list could not be written to {1} (error 0x{2:08X}).", hr);
    ReportValuesFailure(hr);
  }
}

void iQVPlugIn::LogProblem(UINT text, const WCHAR *fallback, HRESULT hr) {
  void *found = nullptr;
  // Without a host or its log the message is dropped.
  if (::QueryHostInterface(Host(), IID_ILogFile, &found) != S_OK || !found) return;
  auto *log = static_cast<ILogFile *>(found);
  // The texts share one set of values: {1} is the file name and {2} the result, so E_FAIL prints
  // as 0x80004005. A text may leave {2} out.
  LogWriteError(log, KeepCheckTexts().GetString(6, u"Untranslatables - error: "),
                KeepCheckTexts().GetString(text, fallback),
                CPrintParam().AddString(fileName).AddUInt(static_cast<UINT>(hr)));
  log->Release();
}

// ---- scripting ----

HRESULT iQVPlugIn::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iQVPlugIn::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                            IServiceProvider *caller) {
  const int member = IndexFromDispId(id);
  // The cases below are one unbroken range of ids, so new members belong between kDoModal and
  // kFileName.
  if (member < kDoModal || member > kFileName) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    const UINT given = params ? params->cArgs : 0;
    std::u16string text;
    switch (member) {
      case kDoModal: return result ? VariantSetInt(result, DoModal(nullptr)) : S_OK;
      case kPathBinaries:
        if (given && GetDispArgString(0, params, text)) SetLearnBinariesFolder(text.c_str());
        return S_OK;
      case kLoad:
        // The path becomes the file name only when its list was read whole.
        if (given && GetDispArgString(0, params, text) && !text.empty()) Load(text.c_str(), true);
        return result ? VariantSetInt(result, 0) : S_OK;
      case kSave: {
        // 1 when the list was written, 0 when it could not be (the old file stays).
        HRESULT saved = S_OK;
        // A path given is saved to and then becomes the file name. Without one the list goes back
        // to its present file if that exists, and otherwise the user is asked for a place.
        if (given && GetDispArgString(0, params, text) && !text.empty()) {
          saved = Save(text.c_str());
          if (saved == S_OK) SetFileName(text.c_str());
        } else if (NamesFile(fileName)) {
          saved = Save(fileName);
        } else {
          SaveDialog();
        }
        return result ? VariantSetInt(result, saved == S_OK ? 1 : 0) : S_OK;
      }
      // Within the range tested above this leaves kFileName, which is answered but not set here.
      default: return result ? VariantSetString(result, fileName) : S_OK;
    }
  });
}
