// The terminology learner: its run (Begin, Emit, Commit), its settings and its scripting.
#include "plugin.h"

#include <algorithm>
#include <new>
#include <win32/wstring.h>
#include <interfaces/drawframe.h>
#include <interfaces/profile.h>
#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "learning/learnmodules.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/treestate.h"
#include "objects/unk.h"
#include "format/printparam.h"
#include "trace/logwrite.h"

// Built on the first call and shared by every instance. Being local to the function, it is ready
// when a constructor passes it to the base class, whatever the order of the other static objects.
bMultiLangModule &TermLearnerTexts() {
  static bMultiLangModule texts;
  return texts;
}

namespace {
// The element of that name directly under the node, with a reference; null when none.
IQVXmlNode *ChildElement(IQVXmlNode *node, const WCHAR *name) {
  if (!node) return nullptr;
  INode *child = nullptr;
  if (node->GetFirstChild(&child) != S_OK) child = nullptr;
  while (child) {
    IQVXmlNode *element = nullptr;
    if (child->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element)) == S_OK && element) {
      WCHAR text[64] = {};
      // One character less than the buffer holds, so the zeroed last place always ends the name.
      ULONG size = 63;
      if (element->GetName(text, &size) == S_OK && std::u16string_view(text) == name) {
        child->Release();
        return element;
      }
      element->Release();
    }
    // The next node is fetched while the current one is still held. Each child is released exactly
    // once on every way through the loop, and only the returned element carries a reference, which
    // the caller releases.
    INode *next = nullptr;
    if (child->GetNext(&next) != S_OK) next = nullptr;
    child->Release();
    child = next;
  }
  return nullptr;
}

// The binary search in Emit relies on this comparison agreeing with the order of SortedRows, which
// also ignores case and has the word as its first key. Changing one of them alone would make the
// search miss rows.
int CompareIgnoringCase(const WCHAR *a, const std::u16string &b) { return _wcsicmp(a, b.c_str()); }
}  // namespace

iQVPlugIn::iQVPlugIn() : bLearningPlugin(TermLearnerTexts()), biPropertyPage(u"termlearn") {
  LinkMessageMap(map_, entries_);
  NewTable();
}

iQVPlugIn::~iQVPlugIn() {
  // The last chance for changed rows of an external table to reach the file, so it comes before
  // anything is released.
  Guarded([&] { return PruneAndFlush(); });
  ReleaseCompiled();
  if (grid) {
    grid->SetData(nullptr);
    grid->SetEvents(nullptr);
    grid->Release();
  }
  if (table) table->Release();
}

void iQVPlugIn::NewTable() {
  // The name and the external flag are left to the caller. If no new table can be made, the
  // pointer stays null, which is why the callers test it afterwards.
  if (table) table->Release();
  table = nullptr;
  if (NewTableData(&table) != S_OK) return;
  table->Reset();
  table->SetNotify(this);
  ShowTable();
}

HRESULT iQVPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (bLearningPlugin::QueryInterface(riid, ppv) == S_OK) return S_OK;
  // The pointer is tested as well as the result, so a success that delivers nothing still goes on
  // to the interfaces below.
  if (SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv)) && *ppv) return S_OK;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_ITerminologyLearning) || IsEqualGuid(riid, IID_IExchangeData))
    *ppv = static_cast<ITerminologyLearning *>(this);
  else if (IsEqualGuid(riid, IID_ILearnEmitError))
    *ppv = static_cast<ILearnEmitError *>(this);
  if (*ppv) {
    AddRef();
    return S_OK;
  }
  // The frame is an object of the host or, failing that, of the learning modules. It comes with
  // the reference its provider took, so there is no AddRef here.
  if (IsEqualGuid(riid, IID_IDrawFrame)) {
    if (Host() && QueryHostInterface(riid, ppv) == S_OK && *ppv) return S_OK;
    *ppv = nullptr;
    return GetLearnModuleService(riid, ppv);
  }
  return bDispatch::QueryInterface(riid, ppv);
}

HRESULT iQVPlugIn::SetHost(IUnknown *newHost) {
  return Guarded([&]() -> HRESULT {
    biPropertyPage::SetHost(newHost);
    bLearningPlugin::SetHost(newHost);  // the host's log, for what goes wrong with the file
    if (Host()) {
      IProfileW *profile = nullptr;
      // Value 4 of the host's profile is used as a language identifier, cut to the width of
      // LANGID. When it cannot be read, the language stays as it was.
      if (SUCCEEDED(Host()->QueryInterface(IID_IProfileW, reinterpret_cast<void **>(&profile))) && profile) {
        DWORD language = 0;
        if (SUCCEEDED(profile->GetValue(4, &language, sizeof language))) SetLanguage(LANGID(language));
        profile->Release();
      }
    }
    return S_OK;
  });
}

HRESULT iQVPlugIn::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVTermLearner;
  return S_OK;
}

// ---- the run ----

HRESULT iQVPlugIn::Begin() {
  return Guarded([&]() -> HRESULT {
    // An earlier allocation may have failed. The replacement table is empty and belongs to no
    // file, so the name and flag must go too, or the empty table could later be written over the
    // old file.
    if (!table) {
      NewTable();
      if (!table) return E_OUTOFMEMORY;
      fileName.clear();
      externalFile = 0;
    }
    // Emptying the counts must not by itself cause the file to be written, so a table that was
    // unchanged before is marked unchanged again.
    const bool changed = table->IsChanged();
    table->ClearStatistics();
    if (!changed) table->SetUnchanged();
    // sortedRows holds row numbers and not copies, so it stays valid only while no row moves. Emit
    // just counts in existing rows; adding and sorting wait for Commit.
    table->SortedRows(sortedRows);
    expressionRows.SetSize(0);
    for (UINT k = 0; k < sortedRows.Count(); ++k)
      if (table->IsTrue(sortedRows[k], LC_USEREGEX)) expressionRows.Add(sortedRows[k]);
    candidates.clear();
    return S_OK;
  });
}

HRESULT iQVPlugIn::Commit() {
  return Guarded([&]() -> HRESULT {
    if (table) {
      // Only terms that no row matched are collected here. With minimalOccurrences at 3, a term
      // seen twice is forgotten and one seen three times gets a row with frequency 3.
      for (const auto &[term, count] : candidates)
        if (static_cast<LONG>(count) >= minimalOccurrences) table->AppendLearned(term.c_str(), count);
      table->Sort();
    }
    candidates.clear();
    // Sorting has moved the rows, so the row numbers gathered in Begin no longer fit and are
    // thrown away.
    sortedRows.SetSize(0);
    expressionRows.SetSize(0);
    return S_OK;
  });
}

HRESULT iQVPlugIn::Observe(REFCLSID, const LEARN_ERROR *) { return S_OK; }

// Returns a code that stays owned by the cache, so the caller must not release it. Null means that
// the expression does not compile.
IRegexCode *iQVPlugIn::Compiled(IRegexParser *parser, const WCHAR *pattern) {
  // Codes are kept for one parser at a time; another parser empties the cache, because its codes
  // come from its own Compile.
  if (parser != codeParser) {
    ReleaseCompiled();
    codeParser = parser;
  }
  auto at = codes.find(pattern);
  if (at != codes.end()) return at->second;
  IRegexCode *code = nullptr;
  REGEX_ERROR error{};
  if (parser->Compile(pattern, &code, &error) != S_OK) code = nullptr;
  // A failure is stored too, as null, so a faulty expression is compiled once and not again for
  // every finding.
  codes.emplace(pattern, code);
  return code;
}

void iQVPlugIn::ReleaseCompiled() {
  for (auto &[pattern, code] : codes)
    if (code) code->Release();
  codes.clear();
  codeParser = nullptr;
}

// Decides whether a plain row whose word already equals the term ignoring case drops the finding.
// The cheap conditions come first, and the parser is asked for only when a prefix or suffix
// expression has to be tested.
bool iQVPlugIn::PlainRowSuppresses(UINT row, const LEARN_ERROR_SIDE &side, UINT start, UINT length,
                                   const std::u16string &term) {
  if (!table->IsTrue(row, LC_REMOVE)) return false;
  // With this mark the row works only when the term is the whole text: start 0 and length 10 in a
  // text of 10 characters pass, length 4 does not.
  if (table->IsTrue(row, LC_NOIFSEGMENT) && !(start == 0 && length == side.textLength)) return false;
  if (table->IsTrue(row, LC_CASESENSITIVE) && term != table->Named(row, LC_WORD)) return false;
  // Without a language there is no parser to test the prefix and suffix, and the row drops the
  // term on the conditions above alone.
  if (!(side.flags & LEARN_SIDE_LANGUAGE) || !side.language) return true;
  const WCHAR *prefix = table->Named(row, LC_PREFIX);
  const WCHAR *suffix = table->Named(row, LC_SUFFIX);
  if (!*prefix && !*suffix) return true;
  // The expressions read the side's classes; without them no expression condition holds.
  if (!(side.flags & LEARN_SIDE_CLASSES) || !side.classes) return false;
  IRegexParser *parser = nullptr;
  if (side.language->QueryInterface(IID_IRegexParser, reinterpret_cast<void **>(&parser)) != S_OK || !parser)
    return false;
  bool holds = true;
  if (*prefix) {
    IRegexCode *code = Compiled(parser, prefix);
    bool found = false;
    // Searched only in the text before the term: a match that ends where the term begins.
    for (ULONG at = 0; code && at <= start && !found;) {
      ULONG ms = 0, me = 0;
      if (parser->Find(code, side.text, side.classes, start, at, &ms, &me) != S_OK || ms > start) break;
      if (me == start) found = true;
      // The search resumes one character after the start of the last match, so overlapping matches
      // are tried as well. For a term at 6, a match from 2 to 4 ends too early and the next search
      // begins at 3.
      at = ms + 1;
    }
    holds = found;
  }
  if (holds && *suffix) {
    const UINT end = start + length;
    // The suffix has to match directly behind the term. With start 4 and length 3 a match at 7
    // holds and one at 8 does not; a term that ends the text has nothing behind it, so the
    // condition fails.
    IRegexCode *code = end < side.textLength ? Compiled(parser, suffix) : nullptr;
    ULONG ms = 0, me = 0;
    holds = code && parser->Find(code, side.text, side.classes, side.textLength, end, &ms, &me) == S_OK && ms == end;
  }
  parser->Release();
  return holds;
}

// Answers S_FALSE when a row drops the finding and S_OK when it stays. It needs the row lists
// built by Begin; its counts go into the rows at once, while new terms wait in candidates for
// Commit.
HRESULT iQVPlugIn::Emit(REFCLSID kind, const LEARN_ERROR *finding) {
  if (!finding) return E_POINTER;
  if (finding->size < sizeof(LEARN_ERROR) || !table) return E_FAIL;
  if (!(finding->parts & LEARN_PART_FIRST)) return S_OK;
  return Guarded([&]() -> HRESULT {
    HRESULT answer = S_OK;
    const LEARN_ERROR_SIDE &side = finding->side[0];
    if ((side.flags & LEARN_SIDE_TEXT) && (side.flags & LEARN_SIDE_TERMLENGTH) && side.text && side.textLength) {
      // The record comes from another module: a term outside its text is no term.
      const UINT start = side.termStart;
      // A length of -1 means up to the end of the text: 12 characters with start 5 give 7. The
      // 64-bit arithmetic keeps start plus length from wrapping round in the check below.
      const int64_t wanted = side.termLength == -1 ? int64_t(side.textLength) - start : side.termLength;
      if (start < side.textLength && wanted > 0 && start + wanted <= side.textLength) {
        const UINT length = static_cast<UINT>(wanted);
        const std::u16string term(side.text + start, length);
        // "matched" keeps the term from being learned again, "dropped" removes the finding. A row
        // can match without dropping.
        bool matched = false, dropped = false;
        // Plain rows: the rows whose word equals the term ignoring case, by binary search.
        const UINT *first = sortedRows.Items(), *last = first + sortedRows.Count();
        const UINT *at = std::lower_bound(first, last, term, [&](UINT row, const std::u16string &t) {
          return CompareIgnoringCase(table->Named(row, LC_WORD), t) < 0;
        });
        // Several rows may hold the same word with different conditions. They are tried in order
        // until one drops the term, and each row reached counts the occurrence.
        for (; at != last && !dropped && CompareIgnoringCase(table->Named(*at, LC_WORD), term) == 0; ++at) {
          if (*at >= table->RowCount() || table->IsTrue(*at, LC_USEREGEX)) continue;
          matched = true;
          // Only counts change here and never the words, so the order by word that the binary
          // search needs holds through the whole run.
          table->Increment(*at, LC_FREQUENCY);
          if (PlainRowSuppresses(*at, side, start, length, term)) {
            table->Increment(*at, LC_DROPPED);
            dropped = true;
          }
        }
        // Expression rows, in the term's characters only.
        if (!dropped && expressionRows.Count() && (side.flags & LEARN_SIDE_LANGUAGE) && side.language &&
            (side.flags & LEARN_SIDE_CLASSES) && side.classes) {
          IRegexParser *parser = nullptr;
          if (side.language->QueryInterface(IID_IRegexParser, reinterpret_cast<void **>(&parser)) == S_OK && parser) {
            for (UINT k = 0; k < expressionRows.Count() && !dropped; ++k) {
              const UINT row = expressionRows[k];
              if (row >= table->RowCount()) continue;
              IRegexCode *code = Compiled(parser, table->Named(row, LC_WORD));
              ULONG ms = 0, me = 0;
              // The parser sees only the term, so ms and me count from the term's first character
              // and not from the start of the text.
              if (!code || parser->Find(code, side.text + start, side.classes + start, length, 0, &ms, &me) != S_OK)
                continue;
              matched = true;
              table->Increment(row, LC_FREQUENCY);
              // True only when the match covers the complete text: for a term at 0 in a text of 8
              // characters, a match from 0 to 8 is whole and one from 0 to 5 is not.
              const bool whole = ms == 0 && start == 0 && start + me == side.textLength;
              if (table->IsTrue(row, LC_REMOVE) && (!table->IsTrue(row, LC_NOIFSEGMENT) || whole)) {
                table->Increment(row, LC_DROPPED);
                dropped = true;
              }
            }
            parser->Release();
          }
        }
        // A matched term that was not dropped takes neither branch: it is counted in its row, the
        // answer stays S_OK and it does not become a candidate.
        if (dropped)
          answer = S_FALSE;
        else if (!matched)
          ++candidates[term];
      }
    }
    if (finding->parts & LEARN_PART_SECOND) Observe(kind, finding);
    return answer;
  });
}

// ---- the table file ----

void iQVPlugIn::LogFileProblem(UINT text, const WCHAR *fallback, const WCHAR *path, HRESULT hr) {
  if (!LogFile()) return;
  // In the texts {1} stands for the path and {2} for the result, so E_FAIL appears as 0x80004005.
  LogWriteError(LogFile(), TermLearnerTexts().GetString(120, u"Terminology tutora - error: "),
                TermLearnerTexts().GetString(text, fallback), CPrintParam().AddString(path).AddUInt(static_cast<UINT>(hr)));
}

HRESULT iQVPlugIn::FlushExternal() {
  if (!IsExternal() || !table || fileName.empty()) return S_OK;
  // What the reading rules made of a damaged file is not what the user decided: the file
  // keeps what it holds.
  if (table->Misread()) {
    LogFileProblem(122, u"{1} was not read whole and is not written over.", fileName.c_str(), S_FALSE);
    // S_FALSE is no failure for FAILED, so LoadTableFile and OnSaveValues carry on after it.
    return S_FALSE;
  }
  if (!table->IsChanged()) return S_OK;
  const HRESULT hr = table->WriteFile(fileName.c_str());
  if (FAILED(hr)) {
    LogFileProblem(121, u"The learned terms could not be written to {1} (error 0x{2:08X}).", fileName.c_str(), hr);
    return hr;
  }
  // Marked only after a successful write. A table whose write failed stays changed and is tried
  // again at the next flush.
  table->SetUnchanged();
  return S_OK;
}

HRESULT iQVPlugIn::PruneAndFlush() {
  if (!IsExternal() || !table) return S_OK;
  // A misread table is left unpruned, as it is not going to be written.
  if (!table->Misread()) table->Prune();
  return FlushExternal();
}

HRESULT iQVPlugIn::LoadTableFile(const WCHAR *path, bool force) {
  return Guarded([&]() -> HRESULT {
    // A table that could not be written keeps its place: it holds what the file does not.
    const HRESULT flushed = PruneAndFlush();
    if (FAILED(flushed)) return flushed;
    if (!path || !*path) {
      NewTable();
      fileName.clear();
      externalFile = 0;
      return E_FAIL;
    }
    // Without force, naming the current file again is refused and the table in memory stays. The
    // table has already been pruned and flushed by then.
    if (!force && fileName == path) return E_FAIL;
    iPlugInData *made = nullptr;
    HRESULT hr = NewTableData(&made);
    if (FAILED(hr)) return hr;
    // The file is read into a separate table, and the current one is replaced only when the
    // outcome is known.
    hr = made->ReadFile(path);
    if (FAILED(hr)) {
      LogFileProblem(123, u"{1} could not be read (error 0x{2:08X}).", path, hr);
      made->Release();
      // The empty table that takes over is tied to no file, so a later flush cannot write it over
      // the one that could not be read.
      NewTable();
      fileName.clear();
      externalFile = 0;
      return hr;
    }
    if (table) table->Release();
    // The reference held by "made" passes to the member, so it is not released here.
    table = made;
    table->SetNotify(this);
    fileName = path;
    externalFile |= 1;
    ShowTable();
    return S_OK;
  });
}

HRESULT iQVPlugIn::SaveTableFile(const WCHAR *path) {
  return Guarded([&]() -> HRESULT {
    // An empty path means the current file. A new name is kept even if the write then fails, and
    // externalFile is not changed here.
    if (path && *path) fileName = path;
    if (fileName.empty() || !table) return E_FAIL;
    if (table->WriteFile(fileName.c_str()) != S_OK) return E_FAIL;
    table->SetUnchanged();
    return S_OK;
  });
}

// ---- settings ----

void iQVPlugIn::OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) {
  // Defaults come first, so a value missing from the settings does not keep what an earlier load
  // left behind.
  minimalOccurrences = 1;
  externalFile = 0;
  WCHAR text[1040] = {};
  std::u16string path;
  if (ReadString(element, u"filename", text, 1040) == S_OK) path = text;
  LONG value = 0;
  if (ReadInt(element, u"occures", &value) == S_OK) minimalOccurrences = value;
  LONG external = 0;
  if (ReadInt(element, u"extfile", &external) == S_OK) externalFile = static_cast<DWORD>(external);
  tArr<BYTE> state;
  if (ReadBinary(element, u"blind_state", state) == S_OK && state.Count()) {
    panelState.Swap(state);
    if (hwnd) ApplyPanelState();
  }
  // Changes not yet saved win over the stored table: rows and file name stay, while the options
  // read above already apply.
  if (table && table->IsChanged()) return;
  if (externalFile & 1) {
    // Name and flag are cleared so that the flush at the start of LoadTableFile does not write the
    // present table to the old file. A successful load sets both again.
    externalFile = 0;
    fileName.clear();
    LoadTableFile(path.c_str(), true);
  } else {
    fileName = path;
    if (!table) NewTable();
    if (!table) return;
    IQVXmlNode *embedded = ChildElement(element, u"table");
    table->ReadEmbedded(embedded);
    if (embedded) embedded->Release();
  }
}

void iQVPlugIn::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  WriteString(document, element, u"filename", fileName.c_str());
  WriteInt(document, element, u"occures", minimalOccurrences);
  WriteInt(document, element, u"extfile", static_cast<LONG>(externalFile));
  if (hwnd) {
    KeepPanelState();
    if (panelState.Count()) WriteBinary(document, element, u"blind_state", panelState.Items(), panelState.Count());
  }
  if (!table) return;
  // The rows of an external table go to its file, and the "table" element is neither written nor
  // removed. A failed write is reported, but the values written above stay.
  if (IsExternal()) {
    const HRESULT hr = PruneAndFlush();
    if (FAILED(hr)) ReportValuesFailure(hr);
    return;
  }
  // The old element has to go first, because ChildElement takes the first "table" it meets and
  // would read the outdated rows at the next load.
  if (IQVXmlNode *old = ChildElement(element, u"table")) {
    document->RemoveNode(element, old);
    old->Release();
  }
  table->Prune();
  IQVXmlNode *made = nullptr;
  if (document->CreateElement(u"table", element, &made) == S_OK && made) {
    table->WriteEmbedded(document, made);
    made->Release();
  }
}

// ---- the page ----

int iQVPlugIn::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  const WCHAR *title = TermLearnerTexts().GetString(101, u"Terminology tutora");
  int n = 0;
  while (title[n]) ++n;
  // Without a buffer the full length is returned, so a caller can ask for the size. With one, a
  // capacity of 8 takes at most 7 characters and the ending zero.
  if (!buffer || capacity <= 0) return n;
  const int copied = std::min(n, capacity - 1);
  std::copy(title, title + copied, buffer);
  buffer[copied] = 0;
  return copied;
}

int iQVPlugIn::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

// ---- scripting ----

HRESULT iQVPlugIn::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iQVPlugIn::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                            IServiceProvider *caller) {
  const int member = IndexFromDispId(id);
  if (member < kDoModal || member > kBottom) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    const UINT given = params ? params->cArgs : 0;
    std::u16string text;
    switch (member) {
      // The page has no window of its own yet: nothing to run modally.
      case kDoModal: return result ? VariantSetInt(result, GetTemplate(nullptr) ? DoModal(nullptr) : 0) : S_OK;
      case kPathBinaries:
        if (given && GetDispArgString(0, params, text)) SetLearnBinariesFolder(text.c_str());
        return S_OK;
      case kLanguage: {
        LONG language = 0;
        if (given && GetDispArgLong(0, params, language) && language) SetLanguage(static_cast<LANGID>(language));
        return result ? VariantSetUInt(result, static_cast<UINT>(TermLearnerTexts().InterfaceLanguage())) : S_OK;
      }
      case kLoad:
        // The load is not forced, so a script naming the current file does not cause it to be read
        // again.
        if (given && GetDispArgString(0, params, text)) LoadTableFile(text.c_str(), false);
        if (result) {
          result->vt = VT_BOOL;
          result->boolVal = VARIANT_FALSE;
        }
        return S_OK;
      case kSave:
        if (given && GetDispArgString(0, params, text))
          SaveTableFile(text.c_str());
        else
          SaveTableFile(nullptr);
        if (result) {
          result->vt = VT_BOOL;
          result->boolVal = VARIANT_FALSE;
        }
        return S_OK;
      case kPageState: {
        if (given && GetDispArgString(0, params, text)) {
          // Whole 32-bit groups only: the state is a tag and 32-bit words.
          UINT signs = 0;
          for (WCHAR c : text) signs += c == u'+' || c == u'-';
          tArr<BYTE> state;
          // Each group carries a sign and one of them is not counted as data: three signs give 8
          // bytes. Fewer than two signs give an empty state.
          state.SetSize(signs > 1 ? (signs - 1) * 4 : 0);
          if (state.Count())
            Radix64Number::GetBlock(text.c_str(), 0, static_cast<int>(text.size()), state.Items(), state.Count());
          panelState.Swap(state);
          if (hwnd) ApplyPanelState();
        }
        // With the page open, the state is read back from the panels, so the answer is what they
        // really took over and not merely the text that was passed in.
        if (hwnd) KeepPanelState();
        String encoded;
        Radix64Number::PutBlock(panelState.Items(), panelState.Count(), encoded, 0);
        return result ? VariantSetString(result, encoded.Text()) : S_OK;
      }
      case kFileName:
        // The answer is the name after the attempt, so it is empty when the file could not be
        // read.
        if (given && GetDispArgString(0, params, text)) LoadTableFile(text.c_str(), false);
        return result ? VariantSetString(result, fileName.c_str()) : S_OK;
      case kFileExtension: return result ? VariantSetString(result, u"tlearn") : S_OK;
      case kSelect:
        if (given && GetDispArgString(0, params, text)) {
          // The text is kept even when no row has that word. OnInitDialog looks for it again when
          // the page opens, by which time another table may contain it.
          selectText = text;
          if (table) selectedRow = table->FindWord(selectText.c_str());
        }
        return result ? VariantSetString(result, selectText.c_str()) : S_OK;
      default: {  // Left, Top, Right, Bottom
        const int index = member - kLeft;
        int value = UserValue(index, 0, false);
        LONG wanted = 0;
        // The value is written only when an argument is given and differs from the present one;
        // reading the property changes nothing.
        if (given && GetDispArgLong(0, params, wanted) && wanted != value) value = UserValue(index, wanted, true);
        return result ? VariantSetInt(result, value) : S_OK;
      }
    }
  });
}
