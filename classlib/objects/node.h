// Node trees: biNode (the library's INodeEx), biOptional (switchable entries) and the
// interface-pointer helpers of walks and walkers.
#pragma once
#include <interfaces/node.h>
#include "objects/arr.h"

// Tells a node its parent when it answers INodeEx; silent otherwise.
void SetNodeParent(INode *node, INode *parent);
void SetOptionalState(IUnknown *object, BOOL available, BOOL checked, BOOL enabled);
void GetOptionalState(IUnknown *object, BOOL *available, BOOL *checked, BOOL *enabled);
HRESULT SetOptionalValue(IUnknown *object, int kind, const void *data, ULONG size);
HRESULT GetOptionalValue(IUnknown *object, int kind, void *data, ULONG size);

// Takes a reference to the new object before releasing the old one, so that assigning
// the held object to itself is safe.
template <class I>
void AssignInterface(I *&holder, I *object) {
  if (object) object->AddRef();
  I *old = holder;
  holder = object;
  if (old) old->Release();
}
template <class I>
void ReleaseInterface(I *&holder) {
  I *old = holder;
  holder = nullptr;
  if (old) old->Release();
}
template <class I>
HRESULT ReturnInterface(I **out, I *object, HRESULT error) {
  if (object) {
    object->AddRef();
    *out = object;
    return S_OK;
  }
  *out = nullptr;
  return error;
}

// A node that holds its next sibling and its first child; no parent, previous or root
// links. The derived class supplies IUnknown and answers INode and INodeEx with this part.
class biNode : public INodeEx {
 public:
  biNode() = default;
  biNode(const biNode &) = delete;
  biNode &operator=(const biNode &) = delete;
  virtual ~biNode();

  HRESULT GetRoot(INode **node) override;
  HRESULT GetParent(INode **node) override;
  HRESULT GetNext(INode **node) override;
  HRESULT GetPrevious(INode **node) override;
  HRESULT GetFirstChild(INode **node) override;
  HRESULT RemoveNext(INode **node) override;
  HRESULT RemoveChildren(INode **node) override;
  HRESULT AddChild(INode *node) override;
  HRESULT AddNext(INode *node) override;
  HRESULT Walk(INodeWalk *walker) override;
  HRESULT SetParent(INode *parent) override;

 protected:
  INode *next = nullptr;
  INode *firstChild = nullptr;
};

// Releases a chain node by node (each node first hands over the rest of the chain), so
// that a long chain never recurses. The holder is cleared first.
void ReleaseNodeChain(INode *&head);

// The on/off state and texts of a switchable entry.
class biOptional : public IOptionalElement, public IOptionalElementInfo {
 public:
  enum : DWORD {
    kMandatory = 1, kFixed = 2, kEnabled = 4, kChecked = 8, kAvailable = 0x10,
    kSwitch2 = 0x20, kSwitch3 = 0x40,
  };
  biOptional() = default;
  biOptional(const biOptional &) = delete;
  biOptional &operator=(const biOptional &) = delete;
  virtual ~biOptional() = default;

  HRESULT GetName(IMalloc *allocator, WCHAR **name) override;
  HRESULT GetFileName(IMalloc *allocator, WCHAR **name) override;
  HRESULT IsEnabled() override { return Has(kEnabled); }
  HRESULT Enable(BOOL on) override;
  HRESULT IsChecked() override { return Has(kChecked); }
  HRESULT Check(BOOL on) override;
  HRESULT IsAvailable() override { return Has(kAvailable); }
  HRESULT SetAvailable(BOOL on) override;

  HRESULT SetText(int kind, const WCHAR *text, int length) override;
  HRESULT GetText(int kind, WCHAR *buffer, ULONG *size) override;
  HRESULT SetValue(int kind, const void *data, ULONG size) override;
  HRESULT GetValue(int kind, void *data, ULONG *size) override;

  HRESULT SetMandatory(BOOL on) { return SetFlag(kMandatory, on), S_OK; }
  HRESULT SetFixed(BOOL on) { return SetFlag(kFixed, on), S_OK; }
  void SetElementName(const WCHAR *text, int length = -1) { StoreText(name, text, length); }
  DWORD Flags() const { return flags; }

 protected:
  HRESULT Has(DWORD flag) const { return (flags & flag) ? S_OK : S_FALSE; }
  void SetFlag(DWORD flag, BOOL on) { flags = on ? (flags | flag) : (flags & ~flag); }
  String *TextOfKind(int kind);
  // The text with its closing zero (the count includes it); length -1: up to the zero.
  static void StoreText(String &target, const WCHAR *text, int length);

  String name;
  String caption;
  String hint;
  LONG number = 0;
  DWORD flags = kEnabled | kChecked | kAvailable | kSwitch3;
};
