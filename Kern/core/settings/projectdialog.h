// The project settings dialog's rules that do not need its window: which pages offer the
// configuration buttons, the "Settings" context menu, the profile hook's user-mode cap in
// the wizard, what OK and Cancel do with the project, and the proposed project file name.
#pragma once
#include <string>
#include <interfaces/plugin.h>

// User modes 4 to 99 are the advanced ones (they have the context menu instead of the
// configuration buttons).
inline bool IsAdvancedUserMode(DWORD mode) { return mode >= 4 && mode <= 99; }

// A page may be saved to and loaded from configuration files: never in the wizard, never
// for no page, the templates page, the documents page or a segment filter's page.
bool PageAllowsConfigFiles(IUnknown *page, bool wizard, IUnknown *templatesPage, IUnknown *documentsPage);

// The command-state answer of buttons 104 and 105: outside the wizard hidden for the
// advanced user modes; in the wizard the current page decides, shown without one.
bool ConfigButtonsVisible(DWORD userMode, bool wizard, IUnknown *currentPage, IUnknown *templatesPage,
                          IUnknown *documentsPage);

// The context menu's "Settings" popup inserted at position 0 of menu for the advanced user
// modes: first + 1 "Load configuration", first + 2 "Save configuration", a separator,
// first + 3 and first + 4 the page configuration items; ids receives the four ids (all 0
// when nothing was added). The next free id: first + 5, or first when nothing was added.
UINT AddProjectSettingsMenu(HMENU menu, UINT first, DWORD userMode, UINT ids[4]);

// The profile hook on reading a value: E_INVALIDARG but for value 1 (the user mode); in the
// wizard a mode above 1 in a buffer of at least 4 bytes becomes 1.
HRESULT CapWizardUserMode(DWORD valueId, void *buffer, DWORD size, bool wizard);

// What closing the dialog does with the project.
struct ProjectClosePlan {
  bool clearWizardOption = false;  // option 0x80 "Start program with wizard" cleared
  bool saveToPath = false;         // the project saved to its path
  bool saveAs = false;             // the "Save project" file dialog asked first
  bool forgetNew = false;          // reset-after-close 0 and the new-project flag cleared
  bool resetAfterClose = false;    // the new project thrown away after the modal run
};

// code 1 is OK, anything else Cancel; projectFlags as the dialog's (1 no save on close,
// 8 new project). An advanced user mode with Ctrl held closes on OK without saving.
ProjectClosePlan PlanProjectClose(int code, DWORD userMode, bool ctrlHeld, DWORD projectFlags, bool hasPath);

// "YYYY-MM-DD hhmm.qvproject" for the given local time.
std::u16string MakeDefaultProjectName(const SYSTEMTIME &time);
std::u16string MakeDefaultProjectName();
