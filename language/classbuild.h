// The language module's build of the class library: the settings its copy of the library
// runs with. The module applies them at attach; tests apply them to run its pages in-process.
#pragma once

// Page texts as their templates give them, WM_UNICHAR handed to a page in the modal frame,
// a page area that shows its page, the markup label with margins 6 and 8, no font of its
// own and no clipping, and the settings dialogs of LanguageSettingsBuild.
void ApplyLanguageModuleBuild();
// Back to the core's build (tests).
void ApplyCoreBuild();

struct SettingsDialogBuild;
// The settings dialogs as this module builds them (ApplyLanguageModuleBuild makes it the
// module's): the shared framework's language build with the module's broker as the look-up
// for what the host does not give.
const SettingsDialogBuild &LanguageSettingsBuild();
