// iProfile_PageGeneral: the top page of the program settings: the user mode, the interface
// language, the automatic save interval and the program options the user mode lists.
#pragma once
#include "errlist/hintedit.h"
#include "settings/profilepage.h"

// The program options of the option word, by bit: text and the lowest user mode listing it.
struct ProgramOption {
  UINT text;
  const WCHAR *builtIn;
  DWORD lowestMode;
};
constexpr int kProgramOptionCount = 15;
extern const ProgramOption kProgramOptions[kProgramOptionCount];

class iProfile_PageGeneral final : public bProfilePage {
 public:
  enum : UINT {
    kTemplate = 11703,
    kModeLabel = 100,
    kModeBox = 101,
    kOptions = 102,
    kLanguageBox = 103,
    kInterval = 104,
    kIntervalArrows = 105,
    kWidenModes = 110,
    kHiddenKey = 111,
    kAccelerators = 130,
  };
  static constexpr int kHiddenPresses = 4;
  static constexpr DWORD kHiddenGap = 200;  // milliseconds

  iProfile_PageGeneral();
  ~iProfile_PageGeneral() override;

  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  HRESULT TranslateAccelerator(MSG *msg) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  void OnNcDestroy() override;

  // Fills the user-mode list: level 0 "Default" and "Normal", 1 up to "Administrator",
  // 2 also "admin+"; the page's mode selected.
  void FillModeList(int level);
  // One press of the hidden-level key (F4): four within the gap widen the list to level 2.
  void HiddenKeyPressed();

  // ---- the values ----
  int userModeValue = 0;
  int saveInterval = 0;
  DWORD language = 0;
  DWORD flags[kProgramOptionCount] = {};
  const tArr<int> &RowOptions() const { return rowOption; }
  CEdMinuten &MinutesHint() { return minutes; }

  void OnListNotify(WPARAM *wParam, LPARAM *lParam);
  void OnPageSize(WPARAM *wParam, LPARAM *lParam);

 private:
  void FillLanguages(HWND box);

  CEdMinuten minutes;
  tArr<int> rowOption;
  HACCEL table = nullptr;
  int presses = 0;
  DWORD lastPress = 0;

  static MessageMap map_;
  static MessageMapEntry entries_[2];
};

HRESULT CreateGeneralPage(IPropertyPage **page);
