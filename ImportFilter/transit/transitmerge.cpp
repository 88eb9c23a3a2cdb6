// The Transit filter's review copy made and merged back into the language files.
#include <win32/error.h>
#include <win32/file.h>
#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "corrections.h"
#include "objects/guarded.h"
#include "streams/streamfile.h"
#include "textbytes.h"
#include "transitplugin.h"
#include "transitresult.h"
#include "transitreview.h"

namespace transit {

std::u16string iQVPlugIn::MakeReviewCopy() {
  if (!pairOpen) return {};
  std::u16string path;
  if (!tempNames.MakeTempName(u"rtf", path)) return {};
  // Earlier names may have been deleted with the others.
  reviewCopy.clear();
  rtfkit::CCorrectionSet corrections;
  corrections.Collect(static_cast<IHostDepends *>(this), openSource.c_str(), openTarget.c_str());
  rtfkit::CRTFSegmentOut writer;
  WriteReviewCopy(writer, source, target, segmentCount, corrections);
  auto *stream = new iStreamFile(nullptr, false);
  HRESULT hr = stream->Create(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0 ? S_OK : E_FAIL;
  if (SUCCEEDED(hr)) hr = writer.Save(static_cast<IStream *>(stream));
  stream->Release();
  if (FAILED(hr)) return {};
  reviewCopy = path;
  return path;
}

HRESULT iQVPlugIn::MergeBack(const WCHAR *copy, const SYSTEMTIME *now) {
  ReleaseAndNull(errorInfo);
  if (!pairOpen || !copy || !*copy) return E_FAIL;
  if (source.runs.empty() || target.runs.empty()) return S_FALSE;
  auto *stream = new iStreamFile(nullptr, false);
  if (stream->Open(copy, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) != 0) {
    stream->Release();
    return E_FAIL;
  }
  CRTFUnMerge receiver(source, target);
  rtfkit::CRTFSegmentOut writer;
  HRESULT hr = rtfkit::UnMerge(writer, static_cast<IStream *>(stream), receiver, &PairTexts());
  stream->Release();
  if (FAILED(hr)) return hr;
  receiver.Finish();
  // A copy without a segment that came back leaves the files alone (no backup either).
  if (receiver.Found() == 0) return S_FALSE;
  std::string sourceBytes, targetBytes;
  std::u16string missing, missingInTarget;
  const HRESULT builtSource = receiver.Rebuild(0, sourceBytes, &missing);
  const HRESULT builtTarget = receiver.Rebuild(1, targetBytes, &missingInTarget);
  AddCharacters(missing, missingInTarget);
  // Neither file is written unless both can be.
  if (!missing.empty()) {
    errorInfo = new bErrorInfo;
    errorInfo->SetGUID(CLSID_QVPairFilter);
    errorInfo->SetSource(PairTexts().GetString(1012, u"The file's encoding cannot hold every character of the text"));
    errorInfo->SetDescription(NameCharacters(missing).c_str());
    return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
  }
  if (FAILED(builtSource)) return builtSource;
  if (FAILED(builtTarget)) return builtTarget;
  hr = ReplaceFileBytes(openSource.c_str(), sourceBytes, true, now);
  if (SUCCEEDED(hr)) hr = ReplaceFileBytes(openTarget.c_str(), targetBytes, true, now);
  // The files as read stay the base: a later merge-back of the same copy (it holds every
  // segment) rebuilds them from it again, its tag numbers still naming the runs read.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT iQVPlugIn::MemberResultPage(WORD, DISPPARAMS *, VARIANT *result) {
  if (!result) return E_POINTER;
  return VariantSetDispatch(result, resultPage ? resultPage->AsDispatch() : nullptr);
}

HRESULT iQVPlugIn::MemberCleanFile(WORD, DISPPARAMS *, VARIANT *result) {
  if (!resultPage) return E_FAIL;
  const HRESULT hr = resultPage->CleanFile();
  if (FAILED(hr)) return hr;
  return result ? VariantSetInt(result, 0) : S_OK;
}

}  // namespace transit
