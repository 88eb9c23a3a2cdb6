// Node trees and their visitors (INode, INodeEx, INodeWalk) and switchable entries
// (IOptionalElement, IOptionalElementInfo): the interfaces every tree of the system uses.
#pragma once
#include <win32/com.h>

#ifndef TYPE_E_BUFFERTOOSMALL
#define TYPE_E_BUFFERTOOSMALL _HRESULT_TYPEDEF_(0x80028016L)
#endif

QV_DEFINE_GUID(IID_INode, 0x9E56F1DD, 0x8C63, 0x4F5C, 0xA5, 0x82, 0x23, 0x2E, 0xE5, 0xF9, 0x99, 0x50);
QV_DEFINE_GUID(IID_INodeEx, 0x57098D39, 0x5FEE, 0x4E9D, 0xA3, 0x5C, 0xCF, 0x03, 0xE0, 0x04, 0x56, 0x41);
QV_DEFINE_GUID(IID_INodeWalk, 0x5772C211, 0xC27E, 0x41BD, 0xAB, 0x09, 0xDD, 0x64, 0x4B, 0x9E, 0x90, 0x05);
QV_DEFINE_GUID(IID_IOptionalElement, 0x6E72C230, 0x8D94, 0x499C, 0x99, 0xA0, 0xA4, 0x07, 0xB2, 0xC6, 0x55, 0x0B);
QV_DEFINE_GUID(IID_IOptionalElementInfo, 0x866FF5FE, 0x1E72, 0x4196, 0x8E, 0x9C, 0x95, 0x9B, 0x66, 0x58, 0x1C, 0x20);

struct INodeWalk;

struct INode : IUnknown {
  virtual HRESULT GetRoot(INode **node) = 0;
  virtual HRESULT GetParent(INode **node) = 0;
  virtual HRESULT GetNext(INode **node) = 0;
  virtual HRESULT GetPrevious(INode **node) = 0;
  virtual HRESULT GetFirstChild(INode **node) = 0;
  virtual HRESULT RemoveNext(INode **node) = 0;
  virtual HRESULT RemoveChildren(INode **node) = 0;
  virtual HRESULT AddChild(INode *node) = 0;
  virtual HRESULT AddNext(INode *node) = 0;
  virtual HRESULT Walk(INodeWalk *walker) = 0;
};

struct INodeEx : INode {
  virtual HRESULT SetParent(INode *parent) = 0;
};

// A visitor: a non-zero answer from Enter prunes the node (no children, no Leave).
struct INodeWalk : IUnknown {
  virtual HRESULT Enter(INode *node) = 0;
  virtual HRESULT Leave(INode *node) = 0;
};

struct IOptionalElement : IUnknown {
  virtual HRESULT GetName(IMalloc *allocator, WCHAR **name) = 0;
  virtual HRESULT GetFileName(IMalloc *allocator, WCHAR **name) = 0;
  virtual HRESULT IsEnabled() = 0;
  virtual HRESULT Enable(BOOL on) = 0;
  virtual HRESULT IsChecked() = 0;
  virtual HRESULT Check(BOOL on) = 0;
  virtual HRESULT IsAvailable() = 0;
  virtual HRESULT SetAvailable(BOOL on) = 0;
};

// Text kinds: 1 caption, 4 hint. Value kinds: 2 and 3 switches, 5 number.
struct IOptionalElementInfo : IUnknown {
  virtual HRESULT SetText(int kind, const WCHAR *text, int length) = 0;
  virtual HRESULT GetText(int kind, WCHAR *buffer, ULONG *size) = 0;
  virtual HRESULT SetValue(int kind, const void *data, ULONG size) = 0;
  virtual HRESULT GetValue(int kind, void *data, ULONG *size) = 0;
};
