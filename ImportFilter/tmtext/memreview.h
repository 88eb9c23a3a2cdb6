// The memory in Word: the open memory written as a review document (a section per segment
// pair, the source and the target paragraph in their segment styles, every code piece a tag
// field, the error list's corrections applied), shown in Word, a segment's side selected, and
// Word's saved document merged back into the memory file: code pieces from the memory
// itself, only changed texts taken from Word, the old file kept as a dated backup.
#pragma once
#include <string>
#include <interfaces/errorlist.h>
#include <win32/com.h>
#include <win32/systime.h>
#include <vector>
#include "helpers.h"
#include "memtext.h"
#include "resultpage.h"
#include "worddoc.h"

class iQVPlugIn;
class bMultiLangModule;

namespace tmtext {

class CMemoryReview final : public vReviewInWord {
 public:
  enum : DISPID { kOpenFile = 3, kSetSelection, kCleanFile };

  explicit CMemoryReview(iQVPlugIn *filter) : filter(filter) {}
  ~CMemoryReview() { word.End(); }
  CMemoryReview(const CMemoryReview &) = delete;
  CMemoryReview &operator=(const CMemoryReview &) = delete;

  HRESULT ReviewMember(DISPID id, DISPPARAMS *params, VARIANT *result) override;

  // Shows the memory in Word: a new document unless Word shows the current one.
  HRESULT OpenFile();
  // kind 2 the target paragraph of the segment pair, any other the source.
  HRESULT SetSelection(int kind, int index);
  // Saves Word's changes; when the document was written since it was shown or last merged,
  // merges it: S_OK merged, S_FALSE nothing to merge, else the merge's failure.
  HRESULT CleanFile(const SYSTEMTIME *now = nullptr);
  // Before the memory closes: when the document changed, ask whether to merge it.
  void AskOnClose();

  // The review document of the open memory into the stream.
  HRESULT WriteMemoryDocument(IStream *stream);
  // Word's document merged into the memory file: S_OK merged, S_FALSE no segment came back
  // or nothing changed (the file stays), E_FAIL the document unreadable or the file not
  // replaced (it stays as it was).
  HRESULT UnMergeAndSave(const WCHAR *rtfPath, const SYSTEMTIME *now = nullptr);

  // The document currently shown (the first temporary name), "" when none.
  const std::u16string &Current() const { return current; }
  rtfkit::CWordLink &Word() { return word; }
  int QuestionsAsked() const { return questions; }
  void Detach() { filter = nullptr; }

 private:
  iQVPlugIn *filter;
  rtfkit::CWordLink word;
  CTempNames tempNames;
  std::u16string current;
  int questions = 0;
};

// Word's review document (rtf) merged into the memory text: the new text in out. S_OK with a
// change, S_FALSE nothing came back or nothing changed, E_FAIL the document unreadable.
HRESULT MergeMemoryDocument(IStream *rtf, const std::u16string &text, const std::vector<rtfkit::TAG_RECORD> &segs,
                            const std::vector<rtfkit::SEG_PAIR> &pairs, std::u16string &out,
                            bMultiLangModule *texts = nullptr);

// The memory text in the file's encoding by its marker, the mark first (a file without a mark
// that was read as UTF-8: UTF-8 without one); false when it cannot be encoded.
bool EncodeMemoryText(const std::u16string &text, DWORD marker, std::string &bytes, bool utf8WithoutMark = false);

}  // namespace tmtext
