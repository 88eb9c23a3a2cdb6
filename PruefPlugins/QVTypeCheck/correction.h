// iTypoCorrection: the correction page of a typography finding. It shows the text
// selected in the target segment display, takes a replacement (typed, or the text
// selected in the source display) and hands the error list a replacement of the target,
// or puts the shown target text back over the finding ("Undo").
#pragma once
#include <string>
#include "quickoptions.h"

class iTypoCorrection : public iQuickOptions {
 public:
  enum : UINT { kToReplace = 101, kReplacement = 102, kReplace = 103, kUndo = 104, kGroup = 106, kTimer = 100 };
  // Modes: which display's selection was taken last (nothing since the binding).
  enum : int { kNothing = 0, kSource = 1, kTarget = 2 };
  static constexpr UINT kFieldLength = 256;

  iTypoCorrection();

  // A finding handed over: the records copied, mode 0; the fields keep their content.
  void Bind(const SEGMENT_DATA &segment, const ERROR_INFO &info);
  int Mode() const { return mode; }
  // The fields' contents (the controls' when the page is shown).
  std::u16string ToReplace() const { return Field(kToReplace); }
  std::u16string Replacement() const { return Field(kReplacement); }
  // The user's replacement text, as if typed into the field.
  void SetReplacement(const std::u16string &text);

  void OnInitDialog() override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;

  // The timer's reading of both displays' selections into the fields.
  void ReadSelections();
  void Replace();
  void Undo();

  void OnButton(WPARAM *wParam, LPARAM *lParam);
  void OnTick(WPARAM *wParam, LPARAM *lParam);

 private:
  REPLACEMENT Record(LONG start, LONG end, const WCHAR *text) const;
  std::u16string Field(UINT id) const;
  void SetField(UINT id, const std::u16string &text);
  void Hand(LONG start, LONG end, const std::u16string &text);

  LONG targetStart = 0, targetEnd = 0, sourceStart = 0, sourceEnd = 0;
  int mode = kNothing;
  std::u16string toReplace, replacement;

  static MessageMap map_;
  static MessageMapEntry entries_[3];
};
