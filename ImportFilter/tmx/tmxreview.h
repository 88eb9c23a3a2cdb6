// The TMX file in Word: every row's source and target written between bookmarks (QVAS_/QVZS_
// with the row number, each inline tag's text between QVAL_/QVZL_ with its number) with the
// error list's corrections applied, shown in Word, a row's side selected, and Word's saved
// document read back by its bookmarks into a copy of the document: only segs whose text
// changed are written, a seg with inline elements through the editor's write-back with its
// tags where Word left them; the old file is kept as a dated backup.
#pragma once
#include <string>
#include <vector>
#include <win32/com.h>
#include <win32/systime.h>
#include "helpers.h"
#include "resultpage.h"
#include "worddoc.h"

class iQVPlugInTMX;
namespace rtfkit {
class CRTFOut;
}

namespace tmx {

// Word's document read by its bookmarks. The pieces between them go to the receiver as text
// (converted from 8-bit RTF), except the text of a tag (between QVAL_/QVZL_ start and end),
// for which the receiver gets the tag's number.
class vTmxUnMerge {
 public:
  virtual ~vTmxUnMerge() = default;
  virtual void StartSource(int row) = 0;
  virtual void EndSource() = 0;
  virtual void StartTarget(int row) = 0;
  virtual void EndTarget() = 0;
  virtual void Tag(int number) = 0;
  virtual void Text(const WCHAR *text, size_t length) = 0;
};
void UnMergeRtf(const std::string &bytes, vTmxUnMerge &receiver);

class CTmxReview final : public vReviewInWord {
 public:
  enum : DISPID { kOpenFile = 3, kSetSelection, kCleanFile };

  explicit CTmxReview(iQVPlugInTMX *filter) : filter(filter) {}
  ~CTmxReview() { word.End(); }
  CTmxReview(const CTmxReview &) = delete;
  CTmxReview &operator=(const CTmxReview &) = delete;

  HRESULT ReviewMember(DISPID id, DISPPARAMS *params, VARIANT *result) override;

  HRESULT OpenFile();
  HRESULT SetSelection(int side, int index);
  // S_OK merged, S_FALSE nothing to merge, else the merge's failure.
  HRESULT CleanFile(const SYSTEMTIME *now = nullptr);
  // Run by Close: when Word's document changed, ask (unless silent) and clean.
  void OfferCleanFile(bool silent);

  // A new temporary RTF file with the document written into it; "" when writing failed.
  std::u16string PrepareRtfFile();
  // The review document into the stream: S_OK when it was written whole.
  HRESULT WriteRtf(IStream *stream);
  // The body of the review document (after the header), for tests.
  std::string RtfBody();
  // The copy of the open document with Word's document merged, saved as bytes: S_OK with at
  // least one seg written, S_FALSE nothing changed (the bytes are the copy unchanged), E_FAIL
  // the document unreadable or no TMX document open.
  HRESULT MergedBytes(const WCHAR *rtfPath, std::string &bytes);
  // The merge written over the TMX file (the new file beside it first, then the old one kept
  // as the backup): S_OK merged, S_FALSE nothing to write, E_FAIL the file left as it was.
  HRESULT MergeBack(const WCHAR *rtfPath, const SYSTEMTIME *now = nullptr);

  const std::u16string &Current() const { return current; }
  rtfkit::CWordLink &Word() { return word; }
  int QuestionsAsked() const { return questions; }
  // Segs of the last merge that Word changed but whose tags did not come back in order.
  int KeptBroken() const { return keptBroken; }
  void Detach() { filter = nullptr; }

 private:
  void Body(rtfkit::CRTFOut &writer);
  iQVPlugInTMX *filter;
  rtfkit::CWordLink word;
  CTempNames tempNames;
  std::u16string current;
  int questions = 0;
  int keptBroken = 0;
};

}  // namespace tmx
