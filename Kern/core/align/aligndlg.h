// CDlgAlignment: the dialog "Alignment import" (template 132). The user picks a source
// document and its translation with their languages; OK starts the external aligner, which
// writes a bilingual TMX file beside the source document, and the dialog watches the
// aligner's process until it ends. The aligner is started directly with an argument vector
// (no command processor, no batch file) and runs in its own folder.
#pragma once
#include <string>
#include <vector>
#include <interfaces/profile.h>
#include "windows/cmdui.h"
#include "windows/colors.h"
#include "windows/dlg.h"
#include "windows/wndutil.h"

class bMultiLangModule;

// The aligner's program, class path and main class: profile section "Alignment", entries
// "Program", "ClassPath" and "MainClass". The class path's jar files are relative to the
// aligner folder, in which the aligner runs.
struct AlignerSettings {
  static constexpr const WCHAR *kSection = u"Alignment";
  static constexpr const WCHAR *kDefaultProgram = u"java";
  static constexpr const WCHAR *kDefaultClassPath = u"lib/aligner.jar:lib/segmenter.jar:lib/tmxwriter.jar";
  static constexpr const WCHAR *kDefaultMainClass = u"aligner.AlignmentTool";

  std::u16string program = kDefaultProgram;
  std::u16string classPath = kDefaultClassPath;
  std::u16string mainClass = kDefaultMainClass;

  // Every entry the profile holds replaces its default; a missing or empty one keeps it.
  void Read(IProfileW *profile);
};

// The language choice: every language the locale data names (primary 1..511, sub-language
// 1..31), with its identifier as item data; the item of lcid selected.
void FillLanguageCombo(HWND combo, LCID lcid, bMultiLangModule &texts);
// The selected item's data; 0 for no selection or no window.
LPARAM GetComboSelDataSafe(HWND combo);
// "EN-US": two letters of the abbreviated language name, two of the abbreviated country
// name; empty when the locale has no language name or none is chosen (0).
std::u16string AlignerLanguageCode(LCID lcid, bMultiLangModule &texts);
// "UTF-8" for DOC and DOCX files; else the language's ANSI code page by the name the
// interface-text module gives it, or its number.
std::u16string AlignerCharset(const std::u16string &path, LCID lcid, bMultiLangModule &texts);

class CDlgAlignment : public bDlg, public bColoredDialog, public vUIwnd {
 public:
  enum : UINT {
    kTemplate = 132,
    kSourceEdit = 102,
    kSourceOpen = 103,
    kTargetEdit = 105,
    kTargetOpen = 106,
    kSourceCombo = 107,
    kTargetCombo = 108,
    kCreateBatchBox = 110,
    kErrorText = 111,
    kHideBox = 112,
    kDeleteBatchBox = 113,
    kPauseBox = 114,
    kTimer = 122,
  };
  // The stored option bits; only "Hide process window" changes what happens.
  enum : DWORD { kCreateBatch = 1, kHideWindow = 2, kDeleteBatch = 4, kPause = 8, kDefaultFlags = 6 };
  enum : UINT { IDS_FILTER = 1633, IDS_EXIT_CODE = 1690, IDS_NO_OUTPUT = 1691, IDS_NOT_STARTED = 1692 };

  // The owner (one reference held) gives the user mode and, through its host, the language
  // module; the caller then sets the profile and the two languages.
  explicit CDlgAlignment(IUnknown *owner);
  ~CDlgAlignment() override;

  void SetProfile(IProfileW *profile);
  IProfileW *Profile() const { return profile; }
  DWORD *UserMode() { return &userMode; }
  void SetLanguages(LCID source, LCID target) {
    sourceLcid = source;
    targetLcid = target;
  }
  LCID SourceLanguage() const { return sourceLcid; }
  LCID TargetLanguage() const { return targetLcid; }
  void SetFiles(const std::u16string &source, const std::u16string &target) {
    sourcePath = source;
    targetPath = target;
  }
  const std::u16string &SourcePath() const { return sourcePath; }
  const std::u16string &TargetPath() const { return targetPath; }
  // The TMX file the aligner writes: the source path and ".TMX".
  const std::u16string &OutputPath() const { return outputPath; }
  const std::u16string &AlignerFolder() const { return alignerFolder; }
  const AlignerSettings &Settings() const { return settings; }
  DWORD Flags() const { return flags; }
  void SetFlags(DWORD value) { flags = value; }
  bool IsRunning() const { return process != nullptr; }

  // 1 when the aligner ran to its end and wrote its file (OutputPath names it), 2 when the
  // user cancelled, 0 when the dialog could not be made.
  int DoModal(HWND owner);

  // The aligner's arguments (behind the program), in order.
  std::vector<std::u16string> BuildArguments() const;
  std::u16string SourceLanguageCode() const;
  std::u16string TargetLanguageCode() const;
  std::u16string SourceCharset() const;
  std::u16string TargetCharset() const;
  // The language the file's text is written in, asked of the language module; the current
  // one when that cannot tell.
  LCID DetectLanguage(const std::u16string &path, LCID current);

  // Starts the aligner (nothing while one runs); false when it could not be started (the
  // reason in text 111).
  bool Run();
  // The aligner's process ended: the dialog ends with 1 when it succeeded, else it stays
  // open with the reason in text 111.
  void OnProcessEnded();

  // ---- the dialog part ----
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override;
  void OnInitDialog() override;
  void OnNcDestroy() override;

  // ---- handlers of the map ----
  void OnOK(WPARAM *, LPARAM *);
  void OnOpenSource(WPARAM *, LPARAM *) { OpenFile(true); }
  void OnOpenTarget(WPARAM *, LPARAM *) { OpenFile(false); }
  void OnEditChange(WPARAM *wParam, LPARAM *lParam);
  void OnHideWindowClicked(WPARAM *, LPARAM *);
  void OnTimer(WPARAM *, LPARAM *);
  void OnSetCursor(WPARAM *wParam, LPARAM *lParam);
  void UpdateOK(WPARAM *, LPARAM *lParam);
  void UpdateSourceFile(WPARAM *, LPARAM *lParam);
  void UpdateTargetFile(WPARAM *, LPARAM *lParam);
  void UpdateSourceLanguage(WPARAM *, LPARAM *lParam);
  void UpdateTargetLanguage(WPARAM *, LPARAM *lParam);
  void UpdateBatchFile(WPARAM *, LPARAM *lParam) { UpdateFlagBox(lParam, kCreateBatch); }
  void UpdateHideWindow(WPARAM *, LPARAM *lParam) { UpdateFlagBox(lParam, kHideWindow); }
  void UpdateDeleteBatch(WPARAM *, LPARAM *lParam) { UpdateFlagBox(lParam, kDeleteBatch); }
  void UpdatePause(WPARAM *, LPARAM *lParam);

  // Writes the data into the controls (CMDUI_WRITE) or reads them back (0).
  void UpdateControls(DWORD direction);

 private:
  void OpenFile(bool source);
  void UpdateFlagBox(LPARAM *lParam, DWORD bit);
  void UpdateLanguage(LPARAM *lParam, LCID &lcid);
  void ShowError(const std::u16string &text);
  void StopWatching();
  // Whether the output file exists and was written by this run.
  bool OutputWritten() const;

  IUnknown *owner;
  IProfileW *profile = nullptr;
  DWORD userMode = 0;
  std::u16string documentsFolder;
  std::u16string alignerFolder;
  std::u16string sourcePath;
  std::u16string targetPath;
  std::u16string outputPath;
  DWORD flags = kDefaultFlags;
  LCID sourceLcid = 0;
  LCID targetLcid = 0;
  HANDLE process = nullptr;
  HCURSOR cursor = nullptr;
  AlignerSettings settings;
  // The output file as it was before the run: whether it existed and when it was written.
  bool outputExisted = false;
  FILETIME outputBefore{};

  static MessageMap map_;
  static MessageMapEntry entries_[18];
};
