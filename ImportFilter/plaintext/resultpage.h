// CResultPage: the plain-text filter's result page. It writes a corrected copy of the open
// document (the accepted corrections applied) into a temporary UTF-16 file, shows it in
// Word, selects a pair's side there, and at the clean-up splits Word's copy again and
// writes the changed texts back into the opened file, keeping everything else of it.
#pragma once
#include <string>
#include "filterpage.h"
#include "worddoc.h"

namespace plaintext {

class iQVPlugIn;

class CResultPage final : public bFilterResultPage {
 public:
  static constexpr WCHAR kMembers[] = u"OpenFile,SetSelection,CleanFile";
  enum : DISPID { kOpenFile = 3, kSetSelection, kCleanFile };
  enum : int { kFileEdit = 101, kOpenButton = 102 };

  explicit CResultPage(iQVPlugIn *filter);
  ~CResultPage() override;

  // ---- the page (dialog 102: the copy's name and the button that opens it) ----
  void FillControls(HWND window) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;

  // ---- scripting ----
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // ---- the operations behind the members ----
  // Shows the copy in Word, writing a new one unless Word shows it already.
  HRESULT OpenFile();
  // side 2 the target, any other the source.
  void SetSelection(int side, int segment);
  // True when the opened file was replaced.
  bool CleanFile();
  // Before the document closes: save Word's changes, and when the copy changed ask whether
  // to clean up (No: these changes are not asked about again).
  void FinishCopy();

  // The plug-in lets the page go: the file name emptied, the back pointer cleared.
  void Detach();
  void SetFileName(const WCHAR *path);
  const std::u16string &FileName() const { return fileName; }
  rtfkit::CWordDocument &Word() { return word; }
  // The questions asked on closing (for tests).
  int QuestionsAsked() const { return questions; }

 private:
  const WCHAR *Title() override;
  bool CopyShown() const;
  void RecordCopyTime();
  iQVPlugIn *filter;
  std::u16string fileName;
  rtfkit::CWordDocument word;
  int questions = 0;
};

}  // namespace plaintext
