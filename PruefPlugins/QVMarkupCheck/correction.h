// iTagCorrection: the correction page of one tag finding: the tag text to replace in the
// target, its replacement (by default the source tag), and "Replace" and "Undo", which
// hand a replacement of the target to the error list.
#pragma once
#include <string>
#include <interfaces/frame.h>
#include "quickoptions.h"

class iTagCorrection : public iQuickOptions {
 public:
  static constexpr UINT kReplaceCode = 5;
  enum : UINT { kToReplace = 101, kReplacement = 102, kReplace = 103, kUndo = 104, kGroup = 106, kTimer = 100 };
  // Modes: which display's selection was taken last.
  enum : int { kNothing = 0, kSource = 1, kTarget = 2 };

  explicit iTagCorrection(bMultiLangModule *texts);

  // The finding's texts and the segment's whole texts, after HandOver.
  void SetTexts(const std::u16string &toReplace, const std::u16string &replacement);
  const std::u16string &ToReplace() const { return toReplace; }
  const std::u16string &Replacement() const { return replacement; }
  int Mode() const { return mode; }

  void OnInitDialog() override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;

  // The timer's reading of both displays' selections into the edits.
  void ReadSelections();
  void Replace();
  void Undo();

  void OnButton(WPARAM *wParam, LPARAM *lParam);
  void OnTick(WPARAM *wParam, LPARAM *lParam);

 private:
  REPLACEMENT Record(LONG start, LONG end, const WCHAR *text) const;

  LONG targetStart = 0, targetEnd = 0, sourceStart = 0, sourceEnd = 0;
  int mode = kNothing;
  std::u16string toReplace, replacement;

  static MessageMap map_;
  static MessageMapEntry entries_[3];
};
