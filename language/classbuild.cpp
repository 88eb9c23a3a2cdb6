// The language module's build of the class library.
#include "classbuild.h"

#include <win32/win32.h>
#include "broker.h"
#include "settings/dlgsettings.h"
#include "windows/mmlstatic.h"
#include "windows/proppage.h"

// Switches the class library's shared settings in place between the language values and the core
// ones, with the language dialog settings copied once from a constant and given their fallback on
// first use.
const SettingsDialogBuild &LanguageSettingsBuild() {
  static const SettingsDialogBuild build = [] {
    SettingsDialogBuild own = kLanguageSettingsBuild;
    own.hostFallback = ModuleQueryInterface;
    return own;
  }();
  return build;
}

void ApplyLanguageModuleBuild() {
  // Any page setting not assigned here keeps its value, whereas ApplyCoreBuild replaces the whole
  // struct.
  PageSettings().translateControlTexts = false;
  PageSettings().lastFrameKey = WM_UNICHAR;
  PageSettings().staticPagesShowPage = true;
  MarkupLabels() = MarkupLabelSettings{6, 8, false, false};
  SettingsBuild() = LanguageSettingsBuild();
}

void ApplyCoreBuild() {
  PageSettings() = PageBuildSettings{};
  MarkupLabels() = MarkupLabelSettings{};
  SettingsBuild() = kCoreSettingsBuild;
}
