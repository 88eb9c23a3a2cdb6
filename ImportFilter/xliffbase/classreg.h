// The registration of an XLIFF-family filter class: an in-process server with its ProgID,
// whose "CLSID" subkey names the class; unregistration removes both keys.
#pragma once
#include "objects/module.h"

class CFilterClassReg : public bClassFactoryReg {
 public:
  CFilterClassReg(REFGUID clsid, const WCHAR *progId) : bClassFactoryReg(clsid), clsid(clsid), progId(progId) {}
  int Register(HINSTANCE instance) override;
  int Unregister(HINSTANCE instance) override;

 private:
  const GUID &clsid;
  const WCHAR *progId;
};
