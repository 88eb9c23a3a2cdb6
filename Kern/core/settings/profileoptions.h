// Three small pages of the program settings: the replacement options (profile value 6),
// the log file and its level (values 7 and 8) and the editor that opens documents
// (value 11).
#pragma once
#include <string>
#include "settings/profilepage.h"

QV_DEFINE_GUID(CLSID_iProfile_ReplaceOptions, 0xF5F46130, 0x9F97, 0x430B, 0x99, 0x27, 0xDD, 0x3B, 0xAC, 0x10, 0x56,
               0x74);
QV_DEFINE_GUID(CLSID_iProfile_LogFile, 0x8C091EE1, 0x62B6, 0x4E11, 0x97, 0x68, 0x2A, 0x3F, 0x55, 0x75, 0x66, 0x70);
QV_DEFINE_GUID(CLSID_iProfile_Editor, 0xF414E691, 0xE22A, 0x4D60, 0xAD, 0xEB, 0x02, 0xCE, 0x67, 0xE2, 0xA4, 0x26);

// Bit 0: every finding gets the status "error"; bit 1: replacements only in segments whose
// status is "undefined" (offered while bit 0 is set, kept while it is not).
class iProfile_ReplaceOptions final : public bProfilePage {
 public:
  enum : UINT { kTemplate = 11706, kAllErrors = 101, kOnlyUndefined = 102 };
  enum : DWORD { kDefault = 3 };

  iProfile_ReplaceOptions();

  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND) override {}
  void StoreValues(HWND window) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;

  DWORD Flags() const { return flags; }

 private:
  void ReadChecks(HWND window);
  void ShowChecks(HWND window);

  DWORD flags = kDefault;
};

// The log file (empty: none) and the level of what goes into it.
class iProfile_LogFile final : public bProfilePage {
 public:
  enum : UINT { kTemplate = 11707, kLogErrors = 101, kFileName = 102, kBrowse = 103, kContent = 104 };
  enum : UINT { kFilterText = 1618, kDefaultNameText = 1619 };
  static constexpr size_t kNameRoom = 516;  // characters, the closing zero included

  iProfile_LogFile();

  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;

  const std::u16string &FileName() const { return fileName; }
  int Level() const { return level; }

 private:
  void Browse();

  std::u16string fileName;
  int level = 0;
};

// 2 the editor as a tab page, 1 the editor in a window of its own, anything else the
// import filter's editor (kept as stored until the user chooses).
class iProfile_Editor final : public bProfilePage {
 public:
  enum : UINT { kTemplate = 11709, kWindow = 101, kImportEditor = 102, kTabPage = 103 };

  iProfile_Editor();

  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND) override { ClearResizeItems(); }
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;

  int Choice() const { return choice; }

 private:
  int choice = 0;
};

HRESULT CreateReplaceOptionsPage(IPropertyPage **page);
HRESULT CreateLoggingPage(IPropertyPage **page);
HRESULT CreateEditorPage(IPropertyPage **page);
