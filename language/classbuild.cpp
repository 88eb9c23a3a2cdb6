// The language module's build of the class library.
#include "classbuild.h"

#include <win32/win32.h>
#include "windows/mmlstatic.h"
#include "windows/proppage.h"

void ApplyLanguageModuleBuild() {
  PageSettings().translateControlTexts = false;
  PageSettings().lastFrameKey = WM_UNICHAR;
  PageSettings().staticPagesShowPage = true;
  MarkupLabels() = MarkupLabelSettings{6, 8, false, false};
}

void ApplyCoreBuild() {
  PageSettings() = PageBuildSettings{};
  MarkupLabels() = MarkupLabelSettings{};
}
