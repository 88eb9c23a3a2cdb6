// The look-up record set object's script members, its scripting constructor and toString.
#include <new>

#include "automation/dispargs.h"
#include "objects/guarded.h"
#include "exdatapage.h"
#include "recordset.h"
#include "windows/pagedispatch.h"

namespace {
bool IsMethod(WORD flags) { return (flags & DISPATCH_METHOD) != 0; }
// A call without the method flag that brings arguments counts as a put even if it is flagged as a
// get. So DISPATCH_PROPERTYGET with one argument writes, while DISPATCH_METHOD with
// DISPATCH_PROPERTYGET and one argument does not.
bool Puts(WORD flags, DISPPARAMS *params) {
  return (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) || (!IsMethod(flags) && params && params->cArgs > 0);
}
HRESULT SetNull(VARIANT *result) {
  if (result) result->vt = VT_NULL;
  return S_OK;
}
}  // namespace

HRESULT iExchangeData::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!name || !id) return E_POINTER;
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

// Writes when there is an argument and reads otherwise. Callers that have decided on a read
// therefore pass null parameters, so that stray arguments of a method call are not stored.
HRESULT iExchangeData::TextMember(CLookUpConnection::Field field, DISPPARAMS *params, VARIANT *result) {
  if (params && params->cArgs > 0) {
    std::u16string text;
    if (!GetDispArgString(0, params, text)) return DISP_E_TYPEMISMATCH;
    descriptor.SetText(field, text.c_str());
    return S_OK;
  }
  return result ? VariantSetString(result, descriptor.Text(field).c_str()) : S_OK;
}

HRESULT iExchangeData::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                EXCEPINFO *excep, IServiceProvider *caller) {
  using C = CLookUpConnection;
  const bool put = Puts(flags, params);
  return Guarded([&]() -> HRESULT {
    switch (IndexFromDispId(id)) {
      case kUUID: {
        WCHAR text[40] = {};
        // The text form of a GUID takes 38 characters and a zero, so 40 units are enough;
        // StringFromGUID2 returns 0 when the buffer is too small.
        if (!StringFromGUID2(CLSID_LookUpRecordSet, text, 40)) return E_FAIL;
        return result ? VariantSetString(result, text) : S_OK;
      }
      case kPropertyPage: {
        const LONG which = GetDispArgInt(0, params, 0);
        if (which != 0 && which != 1) return SetNull(result);
        if (!MakePages()) return E_FAIL;
        if (!result) return S_OK;
        // One wrapper is kept per page, so repeated reads give the script the same object.
        // ReleasePages detaches and releases it together with the pages.
        iPropertyPageDispatch *&kept = pageScripts[which];
        if (!kept) {
          // The two pages have different classes, so both branches are cast to the common base
          // that the wrapper takes.
          vPropertyPage *page = which == 0 ? static_cast<vPropertyPage *>(page1) : static_cast<vPropertyPage *>(page2);
          kept = new (std::nothrow) iPropertyPageDispatch(page);
          if (!kept) return E_OUTOFMEMORY;
        }
        return VariantSetDispatch(result, kept->AsDispatch());
      }
      case kCanConnect: {
        // Waits only for a term-base job that is already pending. This member starts none, so
        // without a finished list the answer is 0.
        if (worker.IsPending(CLookUpWorker::kTermBases)) worker.WaitForJob(CLookUpWorker::kTermBases);
        WaitAndReport(0);
        // A term-base list that failed for good does not connect.
        const bool connects =
            worker.IsDone(CLookUpWorker::kTermBases) && SUCCEEDED(worker.Result(CLookUpWorker::kTermBases));
        return result ? VariantSetInt(result, connects ? 1 : 0) : S_OK;
      }
      case kHost: return TextMember(C::kHost, put ? params : nullptr, result);
      case kUser: return TextMember(C::kUser, put ? params : nullptr, result);
      case kPassword:
        // The password can be written, but reading this member gives an empty text.
        if (put) return TextMember(C::kPassword, params, result);
        return result ? VariantSetString(result, u"") : S_OK;
      case kPwdMD5:
        // The hash is read-only, so any argument is refused.
        if (params && params->cArgs > 0) return DISP_E_BADPARAMCOUNT;
        return result ? VariantSetString(result, descriptor.PasswordHash(0)) : S_OK;
      case kDataBaseID:
      case kDataBaseName: {
        const C::Field field = IndexFromDispId(id) == kDataBaseID ? C::kTermBaseId : C::kTermBaseName;
        if (!put) return TextMember(field, nullptr, result);
        HRESULT hr = TextMember(field, params, result);
        // A new term base takes effect at once, unlike host and user, which are only stored.
        if (SUCCEEDED(hr)) Apply(kApplyAll, 0);
        return hr;
      }
      case kLogFile:
        if (put) {
          IUnknown *given = nullptr;
          // Anything that is not an object clears the log. The reference obtained here becomes the
          // one this object holds; it is taken before the old one is released, so assigning the
          // current log again does not destroy it. The factory takes its own reference in SetLog.
          if (FAILED(QueryDispArg(0, params, IID_IUnknown, reinterpret_cast<void **>(&given)))) given = nullptr;
          if (log) log->Release();
          log = given;
          if (factory) factory->SetLog(log);
          return S_OK;
        }
        return result ? VariantSetUnknown(result, log) : S_OK;
      // Connects synchronously: the jobs are prepared, waited for without a time limit and the
      // result refreshed before the joined set is read. The worker stays locked while the set is
      // put into the result. If there is no set, the result is a null object.
      case kConnect: {
        if (!IsMethod(flags)) return DISP_E_BADCALLEE;
        PrepareConnection();
        WaitAndReport(INFINITE);
        RefreshBeforeReading();
        auto held = worker.Lock();
        iRecordSetCombined *set = worker.Combined();
        return result ? VariantSetDispatch(result, set ? set->AsDispatch() : nullptr) : S_OK;
      }
      case kSourceLanguage:
      case kTargetLanguage: {
        const C::Lcid which = IndexFromDispId(id) == kSourceLanguage ? C::kSourceLcid : C::kTargetLcid;
        if (put) {
          LONG value = 0;
          if (!GetDispArgLong(0, params, value)) return DISP_E_TYPEMISMATCH;
          // Only stored here; no job is started by a change of language.
          descriptor.SetInt(which, value);
          return S_OK;
        }
        return result ? VariantSetUInt(result, UINT(descriptor.Int(which))) : S_OK;
      }
      case kIndividualValues:
      case kFieldValues: {
        // 0 is the source language and 1 the target language, and the same number selects the
        // worker's table.
        const LONG language = GetDispArgInt(0, params, 0);
        if (language != 0 && language != 1) return DISP_E_BADINDEX;
        PrepareConnection();
        if (!worker.IsDone(CLookUpWorker::kFieldValues)) worker.Request(CLookUpWorker::kFieldValues);
        WaitAndReport(INFINITE);
        auto held = worker.Lock();
        if (IndexFromDispId(id) == kIndividualValues) return VariantSetUnknown(result, worker.IndividualValues(language));
        if (!result) return S_OK;
        // The view is built over the worker's own table rather than a copy, so it is given this
        // object as its owner. Its first reference passes to the result, which is why it is not
        // released here.
        auto *view = new (std::nothrow) iTable<RECORD_FIELDVALUES>(&worker.FieldValues(language), false);
        if (!view) return E_OUTOFMEMORY;
        view->KeepOwner(static_cast<IExchangeDataInfo *>(this));
        result->vt = VT_UNKNOWN;
        result->punkVal = static_cast<bUnk *>(view);
        return S_OK;
      }
      case kEdit: {
        if (!result) return DISP_E_BADCALLEE;
        IUnknown *page = nullptr;
        if (FAILED(GetObject(1, IID_IUnknown, reinterpret_cast<void **>(&page)))) page = nullptr;
        HRESULT hr = page ? VariantSetUnknown(result, page) : SetNull(result);
        // The result holds its own reference, so the one from GetObject is given back.
        if (page) page->Release();
        return hr;
      }
      case kConnectString: {
        if (!put) return result ? VariantSetString(result, descriptor.Format().c_str()) : S_OK;
        std::u16string text;
        if (!GetDispArgString(0, params, text)) return DISP_E_TYPEMISMATCH;
        // Writing the current text back is not a change and leaves the connection and its lists
        // alone.
        if (text == descriptor.Format()) return S_OK;
        if (descriptor.Parse(text)) {
          // The running jobs belong to the old settings. They are stopped and waited for before
          // their lists are dropped, so that no job still works on a list being discarded, and
          // only then are the new settings applied.
          worker.Stop(u"rebuild");
          WaitAndReport(INFINITE);
          worker.DropTermList();
          worker.DropFieldValues();
          if (page1) page1->MarkChanged();
          ApplyLookUpSettings();
        }
        return S_OK;
      }
      case kCondition: {
        C::Field field = C::kSourceCondition;
        UINT textArgument = 0;
        // As a method the first argument picks the side and an optional second one sets its text:
        // Condition(1, text) stores the target condition and then returns it. As a property the
        // member is the source condition.
        if (IsMethod(flags) && params && params->cArgs > 0) {
          LONG index = 0;
          if (!GetDispArgLong(0, params, index)) return DISP_E_TYPEMISMATCH;
          if (index != 0 && index != 1) return DISP_E_BADINDEX;
          field = index == 0 ? C::kSourceCondition : C::kTargetCondition;
          textArgument = 1;
          if (params->cArgs > 1) {
            std::u16string text;
            if (!GetDispArgString(1, params, text)) return DISP_E_TYPEMISMATCH;
            descriptor.SetText(field, text.c_str());
          }
        } else if (put) {
          std::u16string text;
          if (!GetDispArgString(textArgument, params, text)) return DISP_E_TYPEMISMATCH;
          descriptor.SetText(field, text.c_str());
          return S_OK;
        }
        return result ? VariantSetString(result, descriptor.Text(field).c_str()) : S_OK;
      }
      case kEncodeString:
        if (put) {
          // The stored flag is the opposite of the member: a nonzero argument clears kPlain, and a
          // read gives 1 while kPlain is clear.
          const LONG encode = GetDispArgInt(0, params, 1);
          if (encode)
            descriptor.flags &= ~C::kPlain;
          else
            descriptor.flags |= C::kPlain;
          return S_OK;
        }
        return result ? VariantSetInt(result, (descriptor.flags & C::kPlain) ? 0 : 1) : S_OK;
      default: return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
  });
}

// The new object starts from this one's provider, log, host object, login, term base and encoding,
// with the script's arguments passed along. The result takes its own reference, so without a
// result the new object is let go again at the Release.
HRESULT iExchangeData::Construct(DISPPARAMS *params, VARIANT *result) {
  return Guarded([&]() -> HRESULT {
    using C = CLookUpConnection;
    LOOKUP_CREATE record;
    record.provider = provider;
    record.log = log;
    record.hostObject = host;
    record.flags = (descriptor.flags & C::kPlain) ? 0 : 1;
    record.host = descriptor.Text(C::kHost);
    record.termBaseId = descriptor.Text(C::kTermBaseId);
    record.termBaseName = descriptor.Text(C::kTermBaseName);
    record.user = descriptor.Text(C::kUser);
    record.password = descriptor.Text(C::kPassword);
    record.scriptArguments = params;
    iExchangeData *made = Create(record);
    if (!made) return E_OUTOFMEMORY;
    HRESULT hr = result ? VariantSetDispatch(result, made->AsDispatch()) : S_OK;
    made->Release();
    return hr;
  });
}

// Gives the same text as reading the connect string member.
HRESULT iExchangeData::ToString(DISPPARAMS *, VARIANT *result) {
  return Guarded([&]() -> HRESULT { return result ? VariantSetString(result, descriptor.Format().c_str()) : S_OK; });
}
