// The quick options page of a finding.
#include "quickoptions.h"

#include <algorithm>
#include "lang/multilang.h"
#include "objects/strings.h"

// A page object is filled for one finding and then shown by the host. HandOver copies the segment
// and error records and has to come before the page is created, as OnInitDialog asks the error
// list about the stored segment. Title, template and help location come from the module's texts
// object, which is borrowed and may be null. The protected helpers let derived pages reach the
// host's error list and segment displays, with each interface obtained anew for every call.
iQuickOptions::iQuickOptions(bMultiLangModule *texts, const WCHAR *pageName, UINT titleText, const WCHAR *helpAnchor)
    : biPropertyPage(pageName), texts(texts), titleText(titleText), helpAnchor(helpAnchor) {}

HRESULT iQuickOptions::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_IPropertyPage))
    part = static_cast<IPropertyPage *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    part = static_cast<IExtractIconW *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    part = static_cast<IHostDepends *>(this);
  // IUnknown and whatever else is not named above is left to the base.
  if (!part) return bUnk::QueryInterface(riid, ppv);
  *ppv = part;
  AddRef();
  return S_OK;
}

void iQuickOptions::HandOver(const SEGMENT_DATA &from, const ERROR_INFO &info) {
  segment = from;
  segment.size = sizeof(SEGMENT_DATA);
  // Copied by the given length, not up to a terminator; a null text becomes an empty one whatever
  // its length says.
  source.assign(from.source ? from.source : u"", from.source ? from.sourceLength : 0);
  target.assign(from.target ? from.target : u"", from.target ? from.targetLength : 0);
  // The record's texts belong to the caller's call: the copy points at the kept ones.
  segment.source = source.c_str();
  segment.target = target.c_str();
  // The character classes are not copied, so the pointers are cleared instead of being left on the
  // caller's arrays.
  segment.sourceClasses = nullptr;
  segment.targetClasses = nullptr;
  error = ERROR_INFO{};
  // The caller's record may have another size than this structure. A shorter one fills just its
  // own part and the rest stays zero; a longer one is cut.
  uint32_t size = info.size < sizeof(ERROR_INFO) ? info.size : static_cast<uint32_t>(sizeof(ERROR_INFO));
  std::memcpy(&error, &info, size);
  error.size = sizeof(ERROR_INFO);
  // Texts, objects and mark arrays stay with their owner; the copy keeps none of them.
  error.errorType = error.message = error.value = error.displayValue = error.errorId = nullptr;
  error.sourceFile = error.targetFile = nullptr;
  error.plugIn = error.importFilter = nullptr;
  error.allocator = nullptr;
  error.sourceMarks = error.targetMarks = nullptr;
  error.list = nullptr;
  extra1.clear();
  extra2.clear();
  // FillControls sets it again, so Shown tells whether the page has been filled since the last
  // finding was handed over.
  shown = false;
}

const DLGTEMPLATE *iQuickOptions::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = texts ? texts->LoadDialogTemplate(kDialog, &n) : nullptr;
  // The size is written even on failure, as 0, so the caller does not read an unset value.
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iQuickOptions::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int iQuickOptions::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  return texts ? texts->LoadString(titleText, buffer, capacity) : 0;
}

int iQuickOptions::GetHelpFile(WCHAR *buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  WCHAR module[MAX_PATH] = {};
  if (texts && texts->OwnModule()) GetModuleFileNameW(texts->OwnModule(), module, MAX_PATH);
  int n = WcsPutText(buffer, capacity, 0, u"res://", -1);
  n = WcsPutText(buffer, capacity, n, module, -1);
  return WcsPutText(buffer, capacity, n, helpAnchor, -1);
}

void iQuickOptions::OnInitDialog() {
  InitPage();
  AddResizeItem(GetDlgItem(hwnd, static_cast<int>(kStatic)), 15);
  // Asks the error list for the segment's correction; the answer is not used here.
  IErrorList *list = nullptr;
  if (SUCCEEDED(QueryHostInterface(IID_IErrorList, reinterpret_cast<void **>(&list))) && list) {
    REPLACEMENT replacement{};
    replacement.size = sizeof(REPLACEMENT);
    replacement.kind = REPLACE_TARGET;
    replacement.segment = static_cast<int32_t>(segment.index);
    replacement.key1 = replacement.key2 = replacement.key3 = replacement.key4 = -1;
    list->FindReplacement(&replacement);
    list->Release();
  }
  FinishInit();
}

void iQuickOptions::FillControls(HWND window) {
  shown = true;
  if (HWND text = GetDlgItem(window, static_cast<int>(kStatic))) EnableWindow(text, FALSE);
}

IErrorList *iQuickOptions::HostErrorList() {
  IErrorList *list = nullptr;
  if (FAILED(QueryHostInterface(IID_IErrorList, reinterpret_cast<void **>(&list)))) list = nullptr;
  return list;
}

IFrameSegmentDisplay *iQuickOptions::Display(bool target) {
  IFrameHost *frame = nullptr;
  if (FAILED(QueryHostInterface(IID_IFrameHost, reinterpret_cast<void **>(&frame))) || !frame) return nullptr;
  IFrameSegmentDisplay *display = nullptr;
  // The target and source displays are asked for by different calls and identifiers but are used
  // through one interface type.
  HRESULT hr = target ? frame->QueryTargetDisplay(IID_IFrameTargetDisplay, reinterpret_cast<void **>(&display))
                      : frame->QuerySourceDisplay(IID_IFrameSourceDisplay, reinterpret_cast<void **>(&display));
  // The frame host was needed just to reach the display, which carries its own reference for the
  // caller to release.
  frame->Release();
  return SUCCEEDED(hr) ? display : nullptr;
}

bool iQuickOptions::ReadSelection(bool target, LONG &start, LONG &end) {
  IFrameSegmentDisplay *display = Display(target);
  if (!display) return false;
  LONG s = 0, e = 0;
  bool read = SUCCEEDED(display->GetSelection(&s, &e));
  display->Release();
  // The caller's positions are left as they were when the selection cannot be read.
  if (read) start = s, end = e;
  return read;
}

// Both ends are forced into the text, so "abcd" from 2 to 9 gives "cd". Negative positions count
// as 0, and an end at or before the start gives an empty text.
std::u16string iQuickOptions::Part(const std::u16string &text, LONG start, LONG end) {
  size_t from = static_cast<size_t>(std::max<LONG>(start, 0)), to = static_cast<size_t>(std::max<LONG>(end, 0));
  from = std::min(from, text.size());
  to = std::min(to, text.size());
  return to > from ? text.substr(from, to - from) : std::u16string();
}
