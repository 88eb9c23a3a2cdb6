// The project settings as seen by the pages it hosts.
#pragma once
#include <win32/com.h>

QV_DEFINE_GUID(IID_IQVProjectSettings, 0x89331EBE, 0x4554, 0xF707, 0x91, 0xA7, 0x23, 0x80, 0x2E, 0xC5, 0x58, 0x75);

// Asked through the host services of a page: whether the host edits a configuration file.
struct IQVProjectSettings : IUnknown {
  // S_OK while a configuration is edited, S_FALSE for a project.
  virtual HRESULT IsConfiguration() = 0;
};
