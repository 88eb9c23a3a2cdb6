// The project settings dialog's rules without its window.
#include "settings/projectdialog.h"

#include <cstdio>
#include <cstring>
#include <interfaces/checkrun.h>
#include <win32/menu.h>
#include <win32/systime.h>
#include "coretexts.h"
#include "lang/multilang.h"

namespace {

// Answers the dialog's questions from plain arguments and keeps no state between calls. Pages are
// told apart by COM identity and by the interfaces they answer, while user mode and wizard decide
// between buttons and context menu. Closing is only planned here: the caller gets a set of flags
// and carries them out. The menu and the wizard's mode cap are the two places that change
// something of the caller's.
bool Answers(IUnknown *object, REFIID riid) {
  IUnknown *face = nullptr;
  if (FAILED(object->QueryInterface(riid, reinterpret_cast<void **>(&face))) || !face) return false;
  face->Release();
  return true;
}

// COM promises a stable pointer per object for IUnknown alone, so two different interface pointers
// are compared through it. Null matches nothing, not even another null, so an absent templates
// page excludes no page.
bool SameObject(IUnknown *a, IUnknown *b) {
  if (!a || !b) return false;
  if (a == b) return true;
  IUnknown *ua = nullptr;
  IUnknown *ub = nullptr;
  bool same = false;
  if (SUCCEEDED(a->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&ua))) && ua &&
      SUCCEEDED(b->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&ub))) && ub)
    same = ua == ub;
  if (ua) ua->Release();
  if (ub) ub->Release();
  return same;
}

}  // namespace

bool PageAllowsConfigFiles(IUnknown *page, bool wizard, IUnknown *templatesPage, IUnknown *documentsPage) {
  if (wizard || !page) return false;
  if (SameObject(page, templatesPage) || SameObject(page, documentsPage)) return false;
  return !Answers(page, IID_IProcessFilter);
}

bool ConfigButtonsVisible(DWORD userMode, bool wizard, IUnknown *currentPage, IUnknown *templatesPage,
                          IUnknown *documentsPage) {
  if (!wizard) return !IsAdvancedUserMode(userMode);
  if (!currentPage) return true;
  return PageAllowsConfigFiles(currentPage, wizard, templatesPage, documentsPage);
}

// With first = 100 the items get 101 to 104 and 105 is returned; the separator uses no id, and 100
// itself stays unassigned.
UINT AddProjectSettingsMenu(HMENU menu, UINT first, DWORD userMode, UINT ids[4]) {
  for (int i = 0; i < 4; ++i) ids[i] = 0;
  if (!menu || !IsAdvancedUserMode(userMode)) return first;
  HMENU popup = CreatePopupMenu();
  if (!popup) return first;
  bMultiLangModule &texts = CoreTexts();
  AppendMenuW(popup, MF_STRING, first + 1, texts.GetString(1556, u""));
  AppendMenuW(popup, MF_STRING, first + 2, texts.GetString(1522, u""));
  AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(popup, MF_STRING, first + 3, texts.GetString(1210, u""));
  AppendMenuW(popup, MF_STRING, first + 4, texts.GetString(1211, u""));
  if (!InsertMenuW(menu, 0, MF_BYPOSITION | MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup),
                   texts.GetString(1209, u""))) {
    // A popup belongs to its parent menu only once it is inserted, so after a failure it must be
    // destroyed here.
    DestroyMenu(popup);
    return first;
  }
  for (UINT i = 0; i < 4; ++i) ids[i] = first + 1 + i;
  return first + 5;
}

HRESULT CapWizardUserMode(DWORD valueId, void *buffer, DWORD size, bool wizard) {
  if (valueId != 1) return E_INVALIDARG;
  if (wizard && buffer && size >= 4) {
    DWORD mode = 0;
    std::memcpy(&mode, buffer, sizeof mode);
    if (mode > 1) {
      mode = 1;
      std::memcpy(buffer, &mode, sizeof mode);
    }
  }
  return S_OK;
}

// OK with flags 0 and no path gives saveAs; with flag 1 neither save is planned, yet
// clearWizardOption and forgetNew are still set.
ProjectClosePlan PlanProjectClose(int code, DWORD userMode, bool ctrlHeld, DWORD projectFlags, bool hasPath) {
  ProjectClosePlan plan;
  if (code == 1) {
    if (IsAdvancedUserMode(userMode) && ctrlHeld) return plan;
    plan.clearWizardOption = true;
    if (!(projectFlags & 1)) {
      plan.saveToPath = hasPath;
      plan.saveAs = !hasPath;
    }
    plan.forgetNew = true;
  } else if (projectFlags & 8) {
    plan.resetAfterClose = true;
  }
  return plan;
}

std::u16string MakeDefaultProjectName(const SYSTEMTIME &time) {
  // The remainders bound the width of the numbers: "2024-03-05 0907.qvproject" takes 25
  // characters, well within the buffer.
  char text[64];
  std::snprintf(text, sizeof text, "%04i-%02i-%02i %02i%02i.%s", time.wYear % 10000, time.wMonth % 100,
                time.wDay % 100, time.wHour % 100, time.wMinute % 100, "qvproject");
  std::u16string out;
  for (const char *c = text; *c; ++c) out += static_cast<char16_t>(*c);
  return out;
}

std::u16string MakeDefaultProjectName() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return MakeDefaultProjectName(now);
}
