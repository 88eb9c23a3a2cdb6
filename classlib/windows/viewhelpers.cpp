// Text style, property texts, text-view helpers and another process's command line.
#include "windows/viewhelpers.h"

#include <algorithm>

int CDefaultTextStyle::HasChanged(LONG known, LONG *current) {
  LONG now = counter ? __atomic_load_n(counter, __ATOMIC_SEQ_CST) : 0;
  if (now == known) return 0;
  if (current) *current = now;
  return 1;
}
COLORREF CDefaultTextStyle::GetBackColor() { return GetSysColor(COLOR_WINDOW); }
void CDefaultTextStyle::GetFont(LOGFONTW *out) {
  if (out) *out = font;
}
COLORREF CDefaultTextStyle::GetTextColor() { return GetSysColor(COLOR_WINDOWTEXT); }
COLORREF CDefaultTextStyle::GetSelectionColor() { return GetSysColor(COLOR_HIGHLIGHT) | 0xFF000000u; }
COLORREF CDefaultTextStyle::GetSelectionTextColor() { return GetSysColor(COLOR_HIGHLIGHTTEXT); }

CPropertyTexts::CPropertyTexts(const WCHAR *first, const WCHAR *second) {
  texts[0].WriteText(0, first ? first : u"", -1);
  texts[1].WriteText(0, second ? second : u"", -1);
}

HRESULT CPropertyTexts::GetPropertyText(int kind, WCHAR *buffer, ULONG *size) {
  if (kind != 1 && kind != 4) return E_INVALIDARG;
  if (!buffer || !size) return E_POINTER;
  const WCHAR *text = texts[kind == 1 ? 0 : 1].Text();
  ULONG length = static_cast<ULONG>(lstrlenW(text));
  if (length + 1 > *size) {
    *size = length + 1;
    return TYPE_E_BUFFERTOOSMALL;
  }
  std::copy(text, text + length + 1, buffer);
  *size = length;
  return S_OK;
}

void FindKindOneNeighbours(const TEXT_RUN *runs, int count, int position, int total, int *before, int *after) {
  int b = position, a = position;
  const TEXT_RUN *end = runs + (runs ? count : 0);
  const TEXT_RUN *at = std::lower_bound(runs, end, position, [](const TEXT_RUN &r, int p) { return r.start < p; });
  if (at != end && at->start == position) {
    b = 0;
    for (const TEXT_RUN *r = at; r-- != runs;)
      if (r->kind == 1) {
        b = r->start + r->length;
        break;
      }
    a = total;
    for (const TEXT_RUN *r = at + 1; r < end; ++r)
      if (r->kind == 1) {
        a = r->start;
        break;
      }
  }
  if (before) *before = b;
  if (after) *after = a;
}

int AdvanceRenderState(int state, void (*announce)(int step, void *data), void *data) {
  if (state != 1 && state != 3) return state;
  ++state;
  if (announce) announce(state, data);
  return state;
}

void ResizeHandleTable(std::vector<HANDLE_ENTRY> &table, size_t count) {
  for (size_t i = count; i < table.size(); ++i) {
    if (table[i].object) table[i].object->Release();
    if (table[i].handle) DeleteObject(table[i].handle);
  }
  table.resize(count, HANDLE_ENTRY{nullptr, nullptr});
}

int MeasureItems(const void *const *items, int count, int (*measure)(const void *item), int offset, int *results) {
  if (!items || !measure || count < 0) return 0;
  if (results)
    for (int i = 0; i < count; ++i) results[i] = measure(items[i]) + offset;
  return count;
}

const WCHAR *ReadProcessCommandLine(DWORD processId, String &out) {
  out.WriteText(0, u"", 0);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (!process) return out.Text();
  DWORD size = 260;
  for (int tries = 0; tries < 4; ++tries) {
    out.SetSize(size + 1);
    DWORD room = size;
    if (GetProcessCommandLineW(process, out.Items(), &room)) {
      out[room] = 0;
      break;
    }
    out[0] = 0;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    size = room;  // the room needed; the line may still grow meanwhile
  }
  CloseHandle(process);
  return out.Text();
}
