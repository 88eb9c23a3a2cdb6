// iEditView part, editing: clipboard, typing, edit checks, replacements, context menu.
// The segment grid's editing: cut, copy and paste, typing, the checks a change must pass
// (the host's edit settings and the run's segment filter), the items that replace a target
// range executed and reversed by the undo stack, and the context menu with the learned
// translations of an empty target.
#include "grid/editing.h"

#include <climits>
#include <string>
#include <vector>
#include <win32/win32.h>
#include <interfaces/checkrun.h>
#include <interfaces/importfilter.h>
#include <interfaces/learning.h>
#include <interfaces/undo.h>
#include "document/segrecord.h"
#include "grid/commands.h"
#include "grid/editview.h"
#include "mainwnd/cliptext.h"
#include "objects/factory.h"
#include "objects/guarded.h"
#include "texts.h"
#include "windows/cmdui.h"
#include "objects/ask.h"

namespace {

void TellTextChanged(IEditorBroadcast *broadcast) {
  uint32_t none[8] = {};
  broadcast->Broadcast(nullptr, EDITEVENT_TEXTCHANGED, none);
}

// Edit kinds asked of the host's edit settings.
enum : LONG { kEditCopy = 1, kEditPaste = 2, kEditCut = 3 };

// The first and last command ids of the learned translations in the context menu.
constexpr UINT kFirstSuggestion = 3001, kLastSuggestion = 3021;

}  // namespace

// ---- the items ----

iUndoPaste::iUndoPaste(iEditView *given, const WCHAR *chars, int count)
    : bGridUndoAction(given, chars, count, kTextFlags) {
  // With its file position the item finds its segment again when the rows changed since.
  if (view && view->SelectionObject()) {
    TEXT_POSITION caret{};
    caret.size = sizeof caret;
    caret.flags = kTextFlags;
    if (view->SelectionObject()->GetPosition(&caret) == S_OK) {
      caret.flags &= ~uint32_t(TEXTPOS_FILTER);
      caret.filter = nullptr;
      caret.parser = nullptr;
      positions.first = caret;
    }
  }
}

HRESULT iUndoPaste::Execute(IUnknown *context) {
  return Guarded([&]() -> HRESULT { return ExecuteTextChange(view, &positions.first, &text, context, false); });
}

HRESULT ExecuteTextChange(iEditView *view, TEXT_POSITION *record, UNDO_TEXT *text, IUnknown *context, bool collapse) {
  if (!view || !view->SelectionObject() || !record || !text) return E_FAIL;
  if (!view->CanEditSegment(*record)) return E_FAIL;
  TEXT_POSITION range = *record;
  UNDO_TEXT displaced;
  if (view->SetText(*record, *text, &range, &displaced) != S_OK) {
    view->SelectionObject()->SetPosition(record);
    return E_FAIL;
  }
  // From now on the item puts back what it took out, over what it put in.
  *record = range;
  *text = std::move(displaced);
  TEXT_POSITION after = range;
  if (collapse) after.anchor = after.caret = range.caret;
  view->SelectionObject()->SetPosition(&after);
  IEditorBroadcast *broadcast = nullptr;
  if (context && SUCCEEDED(context->QueryInterface(IID_IEditorBroadcast, reinterpret_cast<void **>(&broadcast))) &&
      broadcast) {
    TellTextChanged(broadcast);
    broadcast->Release();
  }
  return S_OK;
}

// ---- the edit checks ----

int iEditView::CanEditSegment(const TEXT_POSITION &record) {
  IProcessFilter *filter = AskHost<IProcessFilter>(this, IID_IProcessFilter);
  if (!filter) return 1;
  // The record completed: its row and file position, and the row's import filter.
  TEXT_POSITION position = record;
  position.size = sizeof position;
  position.filter = nullptr;
  position.flags &= ~uint32_t(TEXTPOS_FILTER);
  lock.Lock();
  IEditDocumentIndex *index = nullptr;
  if (document && FAILED(document->QueryInterface(IID_IEditDocumentIndex, reinterpret_cast<void **>(&index))))
    index = nullptr;
  const bool hasFile = (position.flags & (TEXTPOS_FILE | TEXTPOS_INDEX)) == (TEXTPOS_FILE | TEXTPOS_INDEX);
  if (index && hasFile) {
    UINT row = UINT(-1);
    if (index->FileToRow(static_cast<UINT>(position.file), static_cast<UINT>(position.indexInFile), &row) == S_OK &&
        row != UINT(-1)) {
      position.row = static_cast<int32_t>(row);
      position.flags |= TEXTPOS_ROW;
    }
  } else if (index && position.row >= 0) {
    UINT file = 0, inFile = 0;
    if (index->RowToFile(static_cast<UINT>(position.row), &file, &inFile) == S_OK) {
      position.file = static_cast<int32_t>(file);
      position.indexInFile = static_cast<int32_t>(inFile);
      position.flags |= TEXTPOS_FILE | TEXTPOS_INDEX;
    }
  }
  if (index) index->Release();
  if (document && position.row >= 0 && static_cast<UINT>(position.row) < RowCount()) {
    IImportFilter *importFilter = nullptr;
    int inFile = 0;
    if (document->GetSegmentInterface(static_cast<UINT>(position.row), &inFile, IID_IImportFilter,
                                      reinterpret_cast<void **>(&importFilter)) == S_OK &&
        importFilter) {
      position.filter = importFilter;
      position.flags |= TEXTPOS_FILTER;
    }
  }
  SEGMENT_DATA data{};
  if (BuildSegmentData(position, records, &data) != S_OK) {
    // Without the segment's texts the filter still decides by the segment's place.
    FreeSegmentData(records, &data);
    data.size = sizeof data;
    data.index = position.indexInFile >= 0 ? static_cast<uint32_t>(position.indexInFile) : 0;
  }
  const HRESULT answer = filter->SkipSegmentRecord(&data);
  FreeSegmentData(records, &data);
  lock.Unlock();
  if (position.filter) position.filter->Release();
  filter->Release();
  return SegmentMayChange(answer) ? 1 : 0;
}

// ---- running an item ----

void iEditView::RunUndoItem(IUndoItem *item) {
  if (!item) return;
  if (!RowSelectMode()) {
    if (IUndo *undo = AskHost<IUndo>(this, IID_IUndo)) {
      // A change the stack took has told the editor through its context; a refused one
      // (the stack has dropped it again) is told here, once.
      const HRESULT hr = undo->Do(item);
      undo->Release();
      if (hr != S_OK) {
        if (IEditorBroadcast *broadcast = AskHost<IEditorBroadcast>(this, IID_IEditorBroadcast)) {
          TellTextChanged(broadcast);
          broadcast->Release();
        }
      }
    }
  }
  item->Release();
  BroadcastPosition();
}

// ---- typing ----

void iEditView::OnChar(WCHAR character, LPARAM) {
  if (RowSelectMode()) return;
  if (character == 8) {
    HandleCommand(207, nullptr);
  } else if (character == 13) {
    InsertText(u"\r\n", 2);
  } else if (character >= 32) {
    InsertChar(character);
  }
}

void iEditView::InsertChar(WCHAR character) { RunUndoItem(new iUndoText(this, &character, 1)); }

// ---- cut, copy and paste ----

HRESULT iEditView::ClipboardCommand(UINT command, ICommandState2 *state) {
  const TEXT_POSITION &caret = selection->Caret();
  const bool inRows = caret.row >= 0 && static_cast<UINT>(caret.row) < RowCount();
  const bool selected = caret.anchor != caret.caret;
  const bool target = caret.column == TEXTPOS_TARGET;
  bool enabled = false;
  switch (command) {
    case 203:
      // A cut puts plain text on the clipboard: a range holding tags stays where it is.
      enabled = IsEditAllowed(kEditCut) && !RowSelectMode() && inRows && target && selected &&
                !TargetRangeHoldsTags(static_cast<UINT>(caret.row), caret.anchor, caret.caret);
      break;
    case 204:
      enabled = IsEditAllowed(kEditCopy) && !RowSelectMode() && inRows &&
                (caret.column == TEXTPOS_SOURCE || target) && selected;
      break;
    case 205: enabled = IsEditAllowed(kEditPaste) && !RowSelectMode() && inRows && target; break;
    default: return E_INVALIDARG;
  }
  if (state) {
    state->Enable(enabled ? TRUE : FALSE);
    state->SetText(EditorText(217 + (command - 203)));
    return S_OK;
  }
  if (!enabled) return S_OK;
  if (command == 205) {
    std::u16string text;
    if (GetClipboardText(&text) == S_OK && !text.empty())
      RunUndoItem(new iUndoPaste(this, text.c_str(), static_cast<int>(text.size())));
    return S_OK;
  }
  const std::u16string text =
      GetRangeText(static_cast<UINT>(caret.row), caret.column == TEXTPOS_SOURCE, caret.anchor, caret.caret);
  // A cut whose text the clipboard did not take deletes nothing.
  if (PutClipboardText(text.c_str(), static_cast<UINT>(text.size())) != S_OK) return S_OK;
  if (command == 203 && !RowSelectMode()) TextChange(u"", 0);
  return S_OK;
}

// ---- the context menu ----

int iEditView::GetSuggestions(std::vector<std::u16string> *list) {
  if (!list || !selection) return 0;
  ILearnWordsPlugins *lexicon = AskHost<ILearnWordsPlugins>(this, IID_ILearnWordsPlugins);
  if (!lexicon) return 0;
  ILearnWordsEnum *words = nullptr;
  if (FAILED(lexicon->QueryInterface(IID_ILearnWordsEnum, reinterpret_cast<void **>(&words)))) words = nullptr;
  lexicon->Release();
  if (!words) return 0;
  int added = 0;
  TEXT_POSITION position{};
  position.size = sizeof position;
  if (selection->GetPosition(&position) == S_OK && position.row >= 0) {
    const UINT row = static_cast<UINT>(position.row);
    const std::u16string target = GetRangeText(row, false, 0, INT_MAX);
    const std::u16string source = GetRangeText(row, true, 0, INT_MAX);
    ILearnMatchingEnum *matches = nullptr;
    if (target.empty() && !source.empty() && SUCCEEDED(words->FindMatches(source.c_str(), &matches)) && matches) {
      ULONG count = 0;
      if (FAILED(matches->GetCount(&count))) count = 0;
      for (ULONG i = 0; i < count; ++i) {
        WORD_PAIR item{};
        item.size = sizeof item;
        item.flags = WORD_PAIR_TARGET;
        const HRESULT hr = matches->GetItem(i, records, &item);
        if (SUCCEEDED(hr) && (item.flags & WORD_PAIR_TARGET) && item.target && item.target[0]) {
          list->emplace_back(item.target);
          ++added;
        }
        if (item.target) records->Free(item.target);
        if (item.source) records->Free(item.source);
      }
      matches->Release();
    }
  }
  words->Release();
  return added;
}

void iEditView::AppendMenuItems(HMENU menu, const std::vector<std::u16string> &texts, UINT firstId, UINT lastId) {
  if (!menu || texts.empty()) return;
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  for (size_t i = 0; i < texts.size() && firstId + UINT(i) <= lastId; ++i)
    AppendMenuW(menu, MF_STRING, firstId + UINT(i), texts[i].c_str());
}

void iEditView::OnContextMenu(POINT point) {
  HMENU loaded = LoadMenuW(GetModuleInstance(), MAKEINTRESOURCEW(2));
  if (!loaded) return;
  HMENU menu = GetSubMenu(loaded, 2);
  if (!menu) {
    DestroyMenu(loaded);
    return;
  }
  std::vector<std::u16string> texts;
  const int count = GetSuggestions(&texts);
  if (count > 0) AppendMenuItems(menu, texts, kFirstSuggestion, kLastSuggestion);
  if (hwnd) UpdateMenuItems(hwnd, menu, nullptr);
  const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, point.x, point.y, 0, hwnd, nullptr));
  DestroyMenu(loaded);
  if (chosen >= kFirstSuggestion && chosen <= kLastSuggestion) {
    const size_t i = chosen - kFirstSuggestion;
    if (i < texts.size()) InsertText(texts[i].c_str(), static_cast<int>(texts[i].size()));
    return;
  }
  if (hwnd && IsWindow(hwnd)) PostMessageW(hwnd, WM_COMMAND, chosen, 0);
}
