// Interfaces of the two test modules built from the class library's module frame.
#pragma once
#include <win32/com.h>

// {5A3E0001-...}: a plain object of a test module.
QV_DEFINE_GUID(IID_ITestFrameObject, 0x5A3E0001, 0x1C2D, 0x4E5F, 0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7);
struct ITestFrameObject : IUnknown {
  // 'A', 'B' or 'C': which module made the object.
  virtual int Module() = 0;
  // Loads the other test module by name through the module's DependentModules and asks
  // it for an object; S_OK when that worked.
  virtual HRESULT LoadPeer(const WCHAR *name, ITestFrameObject **peer) = 0;
  // The handles that recorded themselves through DllDepends.
  virtual UINT DependantCount() = 0;
  virtual HMODULE Dependant(UINT i) = 0;
  // The handle last given to the factory's OnModuleClosing that named the peer module.
  virtual HMODULE ClosedPeer() = 0;
  // Makes (and lets go again) a tree-list view and a blind, whose constructions register the
  // class library's window classes for the process and for the module.
  virtual void MakeWindowObjects() = 0;
};

QV_DEFINE_GUID(kTestFrameAClsid, 0x5A3E00A0, 0x1C2D, 0x4E5F, 0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7);
QV_DEFINE_GUID(kTestFrameBClsid, 0x5A3E00B0, 0x1C2D, 0x4E5F, 0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7);
QV_DEFINE_GUID(kTestFrameCClsid, 0x5A3E00C0, 0x1C2D, 0x4E5F, 0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7);

// Extra export of the test modules: how often DllCleanUp's body ran.
typedef int (*PFN_TESTCLEANUPCOUNT)(void);
