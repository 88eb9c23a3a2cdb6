// The language, numbers, currency, date and time, phone and most-used-words pages, each
// bound to one language object.
#pragma once
#include "parsetable_page.h"

// Short codes, the display font and the valid characters.
class iParseTable_PageCommon : public iParseTable_Page {
 public:
  enum : int { kFontLabel = 101, kFontButton = 102, kShortcut = 104, kAltShortcut = 105, kValidChars = 106 };
  explicit iParseTable_PageCommon(iParseTable *language);
  HRESULT SaveSettings(IParseTable *given) override;
  HRESULT LoadSettings(IParseTable *given) override;
  void InitControls() override;
  // Kept as every page keeps it; S_OK also for the host it already has.
  HRESULT SetHost(IUnknown *newHost) override {
    biPropertyPage::SetHost(newHost);
    return S_OK;
  }
  // The font dialog over the page; a confirmed font becomes the language's.
  void ChooseFont(WPARAM *, LPARAM *);
  bool FontSet() const { return fontSet != 0; }

 private:
  // "<label> (<face name>)" in the font label, the font given to it and the valid characters.
  void ShowFont(const WCHAR *label);
  DWORD fontSet = 0;
  static MessageMap map_;
  static MessageMapEntry entries_[1];
};

class iParseTable_PageNumbers : public iParseTable_Page {
 public:
  enum : int {
    kDecimal = 101, kThousand = 102, kNegative = 103, kGrouping = 104, kGroupingSpin = 105, kDigits = 106,
    kDigitsSpin = 107, kNativeDigits = 108, kRoman = 109, kReset = 112, kSpace = 113, kAltThousand = 114,
    kAltSpace = 115
  };
  explicit iParseTable_PageNumbers(iParseTable *language);
  HRESULT SaveSettings(IParseTable *given) override;
  HRESULT LoadSettings(IParseTable *given) override;
  void InitControls() override;
  void StoreValues(HWND window) override;
  void ResetAll(WPARAM *, LPARAM *);
  void SpaceClicked(WPARAM *, LPARAM *);
  void AltSpaceClicked(WPARAM *, LPARAM *);

 private:
  // The separator edit is enabled exactly when its box is unchecked; a checked box cuts
  // the edit to its first character (when cut is set).
  void ApplySpaceRule(int box, int edit, bool cut);
  static MessageMap map_;
  static MessageMapEntry entries_[3];
};

class iParseTable_PageCurrency : public iParseTable_Page {
 public:
  enum : int {
    kDecimal = 101, kThousand = 102, kNegative = 103, kPositive = 104, kSymbol = 105, kGrouping = 106,
    kGroupingSpin = 107, kDigits = 108, kDigitsSpin = 109, kReset = 112, kNegativePreview = 153,
    kPositivePreview = 154
  };
  explicit iParseTable_PageCurrency(iParseTable *language);
  HRESULT SaveSettings(IParseTable *given) override;
  HRESULT LoadSettings(IParseTable *given) override;
  void InitControls() override;
  void FillControls(HWND window) override;
  void StoreValues(HWND window) override;
  void ResetAll(WPARAM *, LPARAM *);

 private:
  void FillPatterns();
  void UpdatePreviews();
  static MessageMap map_;
  static MessageMapEntry entries_[1];
};

class iParseTable_PageTimeDate : public iParseTable_Page {
 public:
  enum : int {
    kDateSeparator = 101, kTimeSeparator = 102, kShortDate = 103, kTimeFormat = 104, kLongDate = 105,
    kClock24 = 106, kMorning = 107, kAfternoon = 108, kReset = 112
  };
  explicit iParseTable_PageTimeDate(iParseTable *language);
  HRESULT SaveSettings(IParseTable *given) override;
  HRESULT LoadSettings(IParseTable *given) override;
  void InitControls() override;
  void StoreValues(HWND window) override;
  void ResetAll(WPARAM *, LPARAM *);
  void ClockClicked(WPARAM *, LPARAM *);

 private:
  void EnableDesignators(bool enable);
  static MessageMap map_;
  static MessageMapEntry entries_[2];
};

class iParseTable_PagePhone : public iParseTable_Page {
 public:
  enum : int {
    kPlus = 101, kIntlPrefix = 102, kIntlMinDigits = 103, kIntlSpin = 104, kAccessCode = 105,
    kAccessMinDigits = 106, kAccessSpin = 107, kLocalMinDigits = 108, kLocalSpin = 109
  };
  // Gives the language the phone defaults it does not hold yet.
  explicit iParseTable_PagePhone(iParseTable *language);
  HRESULT SaveSettings(IParseTable *given) override;
  HRESULT LoadSettings(IParseTable *given) override;
  void InitControls() override;
};

class iParseTable_MostWords : public iParseTable_Page {
 public:
  enum : int { kWords = 101 };
  explicit iParseTable_MostWords(iParseTable *language);
  HRESULT SaveSettings(IParseTable *given) override;
  HRESULT LoadSettings(IParseTable *given) override;
  void InitControls() override;
  // S_FALSE when no icon could be loaded.
  HRESULT Extract(LPCWSTR file, UINT iconIndex, HICON *large, HICON *small, UINT iconSize) override;
};

// ---- the word lists and dictionary pages' file names ----

// The folder of the language settings files ("LanguageSettings" of the host's profile);
// empty without one.
std::u16string LanguageSettingsFolder(IUnknown *host);
// The file a file dialog opens on for the text of an edit: the text itself when it names an
// existing folder or file, else the text inside the folder (joined with the platform's
// separator; either separator counts as one); empty when that is no file.
std::u16string InitialDialogFile(const std::u16string &text, const std::u16string &folder);
// What a page keeps of a chosen file: the part after the folder and its separator when the
// file lies in the folder (compared without case), else the full path.
std::u16string StoredFileName(const std::u16string &chosen, const std::u16string &folder);
