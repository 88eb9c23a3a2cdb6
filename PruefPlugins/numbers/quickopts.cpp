// The page of one numbers finding and its suggestion.
#include "quickopts.h"

#include <cstring>
#include "lang/multilang.h"
#include "texts.h"

// Builds the page for one numbers finding and works out the corrected text it offers. PageKindOf
// turns a finding kind into the page kind SetFinding expects, and that page kind decides which
// sides are kept, which dialog is loaded and whether there is a suggestion. SetFinding empties the
// page first, so LookUpCorrection has to come after it: it searches with the link code stored
// there. Suggestion evaluates a kept item with its own validator and has a validator write the
// value again; carrying a source number over needs the target validators from SetValidators.
int iFigureOptions::PageKindOf(int findingKind) {
  switch (findingKind) {
    case 1:
      return kIdentical;
    case 2:
    case 3:
      return kMismatch;
    case 4:
      return kSourceFormat;
    case 5:
      return kTargetFormat;
    case 6:
      return kSourceMissing;
    case 7:
      return kTargetMissing;
    default:
      return 0;
  }
}

iFigureOptions::iFigureOptions() : iQuickOptions(&NumberTexts(), u"figopt", IDS_NUM_GROUP) {}

iFigureOptions::~iFigureOptions() {
  Clear();
  for (INumValidate *v : sources) v->Release();
  for (INumValidate *v : targets) v->Release();
  if (sourceFlags) sourceFlags->Release();
  if (targetFlags) targetFlags->Release();
}

HRESULT iFigureOptions::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IEnumSuggest)) {
    *ppv = static_cast<IEnumSuggest *>(this);
    AddRef();
    return S_OK;
  }
  return iQuickOptions::QueryInterface(riid, ppv);
}

void iFigureOptions::SetValidators(INumValidate *const *newSources, INumValidate *const *newTargets, unsigned count,
                                   iNumberFlags *newSourceFlags, iNumberFlags *newTargetFlags) {
  std::vector<INumValidate *> s, t;
  s.reserve(8);
  t.reserve(8);
  for (unsigned i = 0; i < count; ++i) {
    // A pair with a null on either side is dropped whole, so sources[i] and targets[i] stay
    // partners and both lists keep the same length.
    if (!newSources[i] || !newTargets[i]) continue;
    newSources[i]->AddRef();
    newTargets[i]->AddRef();
    s.push_back(newSources[i]);
    t.push_back(newTargets[i]);
  }
  for (INumValidate *v : sources) v->Release();
  for (INumValidate *v : targets) v->Release();
  sources.swap(s);
  targets.swap(t);
  if (newSourceFlags) newSourceFlags->AddRef();
  if (newTargetFlags) newTargetFlags->AddRef();
  if (sourceFlags) sourceFlags->Release();
  if (targetFlags) targetFlags->Release();
  sourceFlags = newSourceFlags;
  targetFlags = newTargetFlags;
}

void iFigureOptions::Clear() {
  for (int side = 0; side < 2; ++side) {
    if (items[side].validator) items[side].validator->Release();
    items[side] = _NUMBER_ITEM{};
    values[side] = NUMBER_VALUE{};
    itemTexts[side].clear();
    itemClasses[side].clear();
    valueTexts[side][0].clear();
    valueTexts[side][1].clear();
  }
  correction = REPLACEMENT{};
  correctionText.clear();
  pageKind = 0;
  link = -1;
}

void iFigureOptions::KeepSide(int side, const CEmitErrorProcessSegment &finder, bool withValue) {
  const _NUMBER_ITEM &item = finder.Item(side);
  if (withValue) {
    values[side] = finder.Value(side);
    // Texts of the value are the page's own; objects are not kept.
    auto own = [&](const WCHAR *&text, std::u16string &copy) {
      copy = text ? text : u"";
      text = text ? copy.c_str() : nullptr;
    };
    switch (values[side].kind) {
      case NK_TEXT:
        own(values[side].text, valueTexts[side][0]);
        break;
      case NK_PAIR:
      case NK_TEXTVALUE:
      case NK_TEXTVALUE2:
        own(values[side].tv.text, valueTexts[side][0]);
        own(values[side].tv.text2, valueTexts[side][1]);
        values[side].tv.object = nullptr;
        break;
      default:
        break;
    }
  }
  // Without a validator the side keeps its value but no item, and Rewrite later yields an empty
  // text for it.
  if (!item.validator) return;
  items[side] = item;
  itemTexts[side].assign(item.text ? item.text : u"", item.text ? static_cast<size_t>(std::max(0, item.textLength)) : 0);
  // Text and classes are pointed at the page's own copies, so they no longer depend on the
  // finder's buffers; one class is copied per character of the text.
  items[side].text = itemTexts[side].c_str();
  if (item.classes && !itemTexts[side].empty()) {
    itemClasses[side].assign(item.classes, item.classes + itemTexts[side].size());
    items[side].classes = itemClasses[side].data();
  } else {
    items[side].classes = nullptr;
  }
  items[side].validator->AddRef();
}

void iFigureOptions::SetFinding(int kind, int linkCode, const CEmitErrorProcessSegment &finder) {
  Clear();
  pageKind = kind;
  link = linkCode;
  switch (kind) {
    case kIdentical:
    case kMismatch:
      KeepSide(0, finder, true);
      KeepSide(1, finder, true);
      break;
    case kSourceFormat:
    case kTargetMissing:
      KeepSide(0, finder, true);
      break;
    case kTargetFormat:
      KeepSide(0, finder, false);
      KeepSide(1, finder, true);
      break;
    case kSourceMissing:
      KeepSide(1, finder, true);
      break;
    default:
      break;
  }
}

void iFigureOptions::LookUpCorrection(const ERROR_INFO &record) {
  correction = REPLACEMENT{};
  correctionText.clear();
  IErrorList *list = HostErrorList();
  if (!list) return;
  REPLACEMENT query{};
  query.size = sizeof(REPLACEMENT);
  query.kind = REPLACE_TARGET;
  query.segment = record.segment;
  // A correction is stored under the target stretch of its finding.
  if (record.size >= ERRINFO_SIZE_FULL && (record.flags & ERRINFO_TARGETRANGE)) {
    // The stretch is read only from a record long enough to hold it and flagged as carrying it;
    // otherwise both keys stay zero.
    query.key1 = record.targetStart;
    query.key2 = record.targetEnd;
  }
  query.key3 = link;
  query.keyId = CLSID_QVNumbers;
  if (list->FindReplacement(&query) == S_OK) {
    correctionText = query.text ? query.text : u"";
    correction = query;
    correction.text = correctionText.c_str();
    // The file names belong to the list.
    correction.sourceFile = correction.targetFile = nullptr;
  }
  list->Release();
}

std::u16string iFigureOptions::Rewrite(const _NUMBER_ITEM &item, iNumberFlags *flags, INumValidate *writer) {
  if (!item.validator || !writer) return std::u16string();
  NUMBER_SPAN span;
  span.text = item.text;
  // The span ends at the match, so the classes go along only if the item's text reaches that far:
  // with a textLength of 5 and a match ending at 7 they are left out.
  span.classes = item.textLength >= item.match.End() ? item.classes : nullptr;
  span.length = item.match.End();
  span.numberFlags = flags;
  span.match = item.match;
  _RESULT_NUMBER value;
  std::u16string text;
  if (item.validator->Evaluate(&span, &value, const_cast<_NUMBER_ITEM *>(&item)) == S_OK) {
    WCHAR buffer[256];
    int length = 256;
    // length goes in as the capacity and comes back as the number of characters written; a zero,
    // as for a Roman value below 1, leaves the text empty.
    if (writer->FormatValue(&value, buffer, &length) == S_OK && length > 0 && length <= 256)
      text.assign(buffer, static_cast<size_t>(length));
  }
  // Runs on failure too, since Evaluate may have given the value an owner; without one it does
  // nothing.
  ReleaseResultCopy(&value);
  return text;
}

std::u16string iFigureOptions::Suggestion() {
  if (pageKind == kMismatch || pageKind == kTargetMissing) {
    const _NUMBER_ITEM &item = items[0];
    if (!item.validator) return std::u16string();
    // The source number is written by the first target validator of the same type id, which gives
    // it the target side's notation; with no such validator the suggestion is empty.
    const int type = item.validator->GetTypeId();
    for (size_t i = 0; i < targets.size(); ++i)
      if (targets[i]->GetTypeId() == type) return Rewrite(item, sourceFlags, targets[i]);
    return std::u16string();
  }
  // The target number is read and written by the same validator, which normalises it: a Roman
  // XIIII is valued 14 and comes back as XIV.
  if (pageKind == kTargetFormat) return Rewrite(items[1], targetFlags, items[1].validator);
  return std::u16string();
}

HRESULT iFigureOptions::GetCount(ULONG *count) {
  if (!count) return E_POINTER;
  if (pageKind != kMismatch && pageKind != kTargetFormat && pageKind != kTargetMissing) return E_FAIL;
  *count = 1;
  return S_OK;
}

HRESULT iFigureOptions::GetSuggestion(ULONG index, IMalloc *allocator, WCHAR **text) {
  if (!allocator || !text) return E_POINTER;
  *text = nullptr;
  if (index != 0) return QV_S_NOMOREITEMS;
  if (pageKind != kMismatch && pageKind != kTargetFormat && pageKind != kTargetMissing) return E_FAIL;
  try {
    std::u16string suggestion = Suggestion();
    // Two zeroed characters follow the text, so XIV takes 5 characters, or 10 bytes, and ends in a
    // zero. The memory comes from the caller's allocator.
    const size_t bytes = (suggestion.size() + 2) * sizeof(WCHAR);
    auto *out = static_cast<WCHAR *>(allocator->Alloc(bytes));
    if (!out) return E_OUTOFMEMORY;
    std::memset(out, 0, bytes);
    std::memcpy(out, suggestion.data(), suggestion.size() * sizeof(WCHAR));
    *text = out;
    return S_OK;
  } catch (...) {
    // No exception may leave through the COM interface, so each one is reported as lack of memory.
    return E_OUTOFMEMORY;
  }
}

const DLGTEMPLATE *iFigureOptions::GetTemplate(DWORD *size) {
  DWORD n = 0;
  // A page kind of 0 has no dialog: the result is null with size 0, and Create then returns false.
  const void *resource = pageKind ? NumberTexts().LoadDialogTemplate(static_cast<UINT>(pageKind), &n) : nullptr;
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iFigureOptions::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

void iFigureOptions::OnInitDialog() {
  InitPage();
  FinishInit();
}
