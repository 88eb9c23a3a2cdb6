// The user-error plug-in object: identity, interfaces, the run and its findings, and the
// error identifiers it declares.
#include "plugin.h"

#include <algorithm>
#include <new>
#include <interfaces/drawframe.h>
#include <interfaces/frame.h>
#include "annotate.h"
#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "texts.h"

// Turns the annotations users attach to segments into findings of a check run, and answers for the
// identifiers and texts of their error types. BeginRun, or BeginFile when no copy exists yet,
// copies the annotations under the model's lock. CheckSegment then reads just that copy and adds
// findings to the error list obtained in BeginFile; without a copy or a list it reports nothing.
// EndFile gives the list back and EndRun also drops the copy. Edits, loading and saving go through
// small wrappers that hold the same lock, so they can go on beside a run.
iQVPlugIn::iQVPlugIn() : biPropertyPage(u"usererror") { LinkMessageMap(map_, entries_); }

iQVPlugIn::~iQVPlugIn() {
  ReleaseAndNull(errorList);
  if (listView) {
    // The data is detached before the release: a list view that someone else still holds would
    // otherwise keep a pointer to data that is going away.
    listView->SetData(nullptr);
    ReleaseAndNull(listView);
  }
  ReleaseAndNull(drawFrame);
  if (listFont) DeleteObject(listFont);
}

HRESULT iQVPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Each interface base has its own address inside the object, so the cast must happen before the
  // pointer becomes a void pointer. Interfaces not listed here, IUnknown among them, are left to
  // the page base and then to the dispatch base, whose answer is final.
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_IProcessSegments))
    part = static_cast<IProcessSegments *>(this);
  else if (IsEqualGuid(riid, IID_IPlugIn))
    part = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_IPluginInfo) || IsEqualGuid(riid, IID_IPluginInfoEx))
    part = static_cast<IPluginInfoEx *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    part = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_ISegmentAnnotation))
    part = static_cast<ISegmentAnnotation *>(this);
  else if (IsEqualGuid(riid, IID_ITreeListData))
    part = static_cast<ITreeListDataW *>(this);
  if (part) {
    *ppv = part;
    AddRef();
    return S_OK;
  }
  if (biPropertyPage::QueryInterface(riid, ppv) == S_OK) return S_OK;
  return bDispatch::QueryInterface(riid, ppv);
}

// ---- IPlugIn ----

HRESULT iQVPlugIn::SetHost(IUnknown *newHost) {
  return Guarded([&] {
    // The texts are switched before the page base learns of the host. A language of 0 means the
    // host named none, and the current texts stay.
    if (LANGID language = QueryHostLanguage(newHost)) SetLanguage(language);
    return biPropertyPage::SetHost(newHost);
  });
}

HRESULT iQVPlugIn::SetLanguage(LANGID language) {
  return Guarded([&] {
    UserErrorTexts().SetLanguageBesideModule(language);
    return S_OK;
  });
}

HRESULT iQVPlugIn::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = kOrder;
  return S_OK;
}

// The header defines two class identifiers; the one reported here is CLSID_QVUserErrorPlugIn, not
// CLSID_QVCustomErrorCheck.
HRESULT iQVPlugIn::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVUserErrorPlugIn;
  return S_OK;
}

// ---- the model ----

int iQVPlugIn::AddType(const std::u16string &name) {
  // The wrappers take the lock on behalf of the model. It is a plain std::mutex, so a caller that
  // already holds it must use the model directly instead of calling them.
  std::lock_guard<std::mutex> hold(model.Lock());
  return model.AddType(name);
}

int iQVPlugIn::AddItem(int type, const std::u16string &message, int segment, int start, int length) {
  std::lock_guard<std::mutex> hold(model.Lock());
  return model.AddItem(type, message, segment, start, length);
}

void iQVPlugIn::RemoveItem(int item) {
  std::lock_guard<std::mutex> hold(model.Lock());
  model.RemoveItem(item);
}

void iQVPlugIn::RemoveType(int type) {
  std::lock_guard<std::mutex> hold(model.Lock());
  model.RemoveType(type);
}

void iQVPlugIn::LoadAnnotations(IQVXmlDocument *document, IQVXmlNode *node) {
  std::lock_guard<std::mutex> hold(model.Lock());
  model.Load(document, node);
}

HRESULT iQVPlugIn::SaveAnnotations(IQVXmlDocument *document, IQVXmlNode *node) {
  // Held for the whole save, so that no type or item changes halfway through the writing.
  std::lock_guard<std::mutex> hold(model.Lock());
  return model.Save(document, node);
}

// ---- IProcessSegments ----

HRESULT iQVPlugIn::SetLanguages(IParseTable *, IParseTable *) { return S_OK; }

HRESULT iQVPlugIn::ProcessSegment(SEGMENT_DATA *data) {
  if (!data) return E_POINTER;
  return CheckSegment(data, nullptr, nullptr);
}

HRESULT iQVPlugIn::CheckSegment(SEGMENT_DATA *data, IUnknown *, IUnknown **result) {
  if (!data) return E_POINTER;
  if (result) *result = nullptr;
  return Guarded([&] {
    // Success, not an error: a segment checked outside a run or without a list simply yields no
    // findings.
    if (!runCopyTaken || !errorList) return S_OK;
    // found receives positions in runCopy, not copies of the items; they are good only until the
    // copy is replaced or cleared.
    CUserErrors::FindRunItems(runCopy, static_cast<int>(data->index), found);
    const WCHAR *typeText = UserErrorText(IDS_USERERRORS);
    const LONG length = static_cast<LONG>(data->targetLength);
    for (size_t position : found) {
      const CUserErrors::RUNITEM &item = runCopy[position];
      ERROR_INFO info{};
      info.size = sizeof(ERROR_INFO);
      info.flags = ERRINFO_SEGMENT | ERRINFO_ERRORTYPE | ERRINFO_VALUE | ERRINFO_PARAM | ERRINFO_PLUGIN | ERRINFO_ERRORID;
      info.segment = static_cast<int32_t>(data->index);
      // A size of 0 means no range, and the finding then covers just the segment. A negative size
      // runs backwards from dseek: with dseek 8, dsize -3 and a target of 6 characters the ends 5
      // and 8 become the range 5 to 6.
      if (item.dsize != 0) {
        // A stored range may be stale or edited by hand: it is cut to the target.
        LONG start = std::clamp<LONG>(std::min(item.dseek, item.dseek + item.dsize), 0, length);
        LONG end = std::clamp<LONG>(std::max(item.dseek, item.dseek + item.dsize), 0, length);
        info.targetStart = start;
        info.targetEnd = end;
        info.flags |= ERRINFO_TARGETRANGE;
      }
      info.errorType = typeText;
      // An item without a type carries no message, and its identifier is built with 0 in place of
      // the type's eid.
      if (item.typed) {
        info.message = item.name.c_str();
        info.flags |= ERRINFO_MESSAGE;
      }
      info.value = item.value.c_str();
      // The position lets a receiver find the item again through RunCopy() while the copy lasts.
      info.param = static_cast<int32_t>(position);
      info.plugIn = static_cast<IPlugIn *>(this);
      // info holds only a pointer into this string, so it needs a name that lives until AddError
      // has returned.
      std::u16string id = CUserErrors::MakeId(item.typed ? item.eid : 0);
      info.errorId = id.c_str();
      errorList->AddError(&info);
    }
    return S_OK;
  });
}

void iQVPlugIn::TakeRunCopy() {
  std::lock_guard<std::mutex> hold(model.Lock());
  model.TakeRunCopy(runCopy);
  // A flag of its own, because an empty copy is valid too: it means there are no annotations.
  runCopyTaken = true;
}

HRESULT iQVPlugIn::BeginFile(IErrorList *list, IProgress *) {
  return Guarded([&] {
    // Lets go of a list left from an earlier file whose EndFile did not come.
    ReleaseAndNull(errorList);
    if (list && FAILED(list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&errorList)))) errorList = nullptr;
    // A copy taken by BeginRun is kept, so that all files of the run are checked against the same
    // annotations. One taken here also stays until EndRun.
    if (!runCopyTaken) TakeRunCopy();
    return S_OK;
  });
}

HRESULT iQVPlugIn::EndFile(IProgress *) {
  ReleaseAndNull(errorList);
  return S_OK;
}

HRESULT iQVPlugIn::BeginRun(IErrorList *, IProgress *) {
  return Guarded([&] {
    TakeRunCopy();
    return S_OK;
  });
}

HRESULT iQVPlugIn::EndRun(IProgress *) {
  ReleaseAndNull(errorList);
  // Ends the life of the strings and positions that findings refer to.
  runCopy.clear();
  runCopyTaken = false;
  return S_OK;
}

// ---- error identifiers ----

namespace {
// The text copied as far as it fits with its closing zero; size: the characters copied.
HRESULT CopyOut(const std::u16string &text, WCHAR *buffer, ULONG *size) {
  // On entry size is the room including the closing zero, on return the characters without it.
  // Five characters with room for 4 give three characters, a zero, size 3 and
  // TYPE_E_BUFFERTOOSMALL; room for 6 is just enough. With no room the buffer is not touched.
  ULONG room = *size;
  ULONG n = room ? std::min<ULONG>(static_cast<ULONG>(text.size()), room - 1) : 0;
  if (room) {
    std::copy(text.begin(), text.begin() + n, buffer);
    buffer[n] = 0;
  }
  *size = n;
  return text.size() + 1 > room ? TYPE_E_BUFFERTOOSMALL : S_OK;
}
}  // namespace

HRESULT iQVPlugIn::GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) {
  if (!id || !buffer || !size) return E_POINTER;
  return Guarded([&] {
    uint32_t parts[8] = {};
    int count = CUserErrors::SplitId(id, parts);
    if (count < 2) return E_FAIL;
    // Two or three parts name the whole group and get its title. From four parts on the fourth is
    // a type's eid: 1, 13, 1, 7 asks for the type with eid 7.
    if (count <= 3) {
      if (parts[0] != 1 || parts[1] != 13) return E_FAIL;
      return CopyOut(UserErrorText(IDS_USERERRORS), buffer, size);
    }
    if (parts[0] != 1 || parts[1] != 13 || parts[2] != 1) return E_FAIL;
    int type = model.FindEid(static_cast<int32_t>(parts[3]));
    // An eid that no type has any more is no failure; the caller gets the text for an unknown
    // error.
    return CopyOut(type >= 0 ? model.Types()[static_cast<size_t>(type)].name : std::u16string(UserErrorText(IDS_UNKNOWN)),
                   buffer, size);
  });
}

HRESULT iQVPlugIn::GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  return Guarded([&] {
    // A caller can count up from 0 until this failure to list all types. The identifier is built
    // from the type's eid, not from its index.
    if (index >= model.Types().size()) return E_FAIL;
    return CopyOut(CUserErrors::MakeId(model.Types()[index].eid), buffer, size);
  });
}

HRESULT iQVPlugIn::IsErrorEnabled(const WCHAR *id, int *enabled) {
  if (!id || !enabled) return E_POINTER;
  return Guarded([&] {
    uint32_t parts[8] = {};
    int count = CUserErrors::SplitId(id, parts);
    // A longer identifier is enabled only as long as a type with the eid in its fourth part
    // exists.
    if (count < 2) return E_FAIL;
    *enabled = count <= 3 ? 1 : model.FindEid(static_cast<int32_t>(parts[3])) >= 0 ? 1 : 0;
    return S_OK;
  });
}

// ---- ISegmentAnnotation ----

HRESULT iQVPlugIn::CreateAnnotation(SEGMENT_DATA *segment, REFIID riid, void **ppv) {
  if (!ppv || !segment) return E_POINTER;
  *ppv = nullptr;
  // The caller states the size of its structure; a shorter one would lack fields that are read
  // below.
  if (segment->size < sizeof(SEGMENT_DATA)) return E_INVALIDARG;
  return Guarded([&] {
    auto *page = new (std::nothrow) iSegmentAnnotation(this);
    if (!page) return E_OUTOFMEMORY;
    // These stay 0 when there is no frame, no target display or no selection, and the page then
    // starts without a range.
    LONG start = 0, length = 0;
    IFrameHost *frame = nullptr;
    if (SUCCEEDED(QueryHostInterface(IID_IFrameHost, reinterpret_cast<void **>(&frame))) && frame) {
      IFrameSegmentDisplay *display = nullptr;
      if (SUCCEEDED(frame->QueryTargetDisplay(IID_IFrameTargetDisplay, reinterpret_cast<void **>(&display))) &&
          display) {
        LONG from = 0, to = 0;
        if (SUCCEEDED(display->GetSelection(&from, &to))) {
          const LONG limit = static_cast<LONG>(segment->targetLength);
          // A selection may run backwards or past the target: from 9 to 4 with a limit of 7 gives
          // 7 and 4, hence start 4 and length 3.
          LONG s = std::clamp<LONG>(from, 0, limit), e = std::clamp<LONG>(to, 0, limit);
          start = std::min(s, e);
          length = std::max(s, e) - start;
        }
        display->Release();
      }
      frame->Release();
    }
    static_cast<IHostDepends *>(page)->SetHost(host);
    page->SetSegment(*segment, start, length);
    HRESULT hr = page->QueryInterface(riid, ppv);
    // Drops the reference from the creation. The caller's own comes from QueryInterface, so if
    // that fails the page is destroyed here.
    static_cast<IPropertyPage *>(page)->Release();
    return hr;
  });
}

// ---- scripting ----

HRESULT iQVPlugIn::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!name || !id) return E_POINTER;
  return FindDispIDInList(name, grfdex, id, 0, u"Name");
}

HRESULT iQVPlugIn::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                            IServiceProvider *caller) {
  return Guarded([&]() -> HRESULT {
    // Index 0 is the place of "Name" in the list given to FindDispIDInList in GetDispID; the two
    // must stay in step.
    if (IndexFromDispId(id) == 0) return VariantSetString(result, UserErrorText(IDS_USERERRORS));
    return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  });
}

HRESULT iQVPlugIn::Construct(DISPPARAMS *, VARIANT *result) {
  return Guarded([&]() -> HRESULT {
    auto *made = new (std::nothrow) iQVPlugIn;
    if (!made) return E_OUTOFMEMORY;
    HRESULT hr = VariantSetDispatch(result, made->AsDispatch());
    // Given up whether or not the result took the object, so a failure leaves nothing behind.
    made->Release();
    return hr;
  });
}
