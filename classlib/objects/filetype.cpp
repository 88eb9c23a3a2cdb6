// File-type keys under HKEY_CLASSES_ROOT.
#include "objects/filetype.h"

#include <string>
#include <win32/error.h>
#include <win32/shellapi.h>
#include <win32/wstring.h>
#include "objects/comreg.h"
#include "objects/strings.h"

namespace {
std::u16string DotKey(const WCHAR *extension) { return std::u16string(u".") + extension; }

bool DeleteTree(const std::u16string &path) {
  std::u16string buffer(path.size() + 1024, u'\0');
  buffer.replace(0, path.size(), path);
  return RegDeleteKeyRecursive(HKEY_CLASSES_ROOT, buffer.data(), static_cast<int>(buffer.size())) != 0;
}

// Changed file associations are announced to the desktop.
void NotifyAssociationsChanged() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

void Register(const FILE_TYPE_INFO &info) {
  std::u16string dot = DotKey(info.extension);
  CRegKey existing;
  if (existing.Open(HKEY_CLASSES_ROOT, dot.c_str(), KEY_READ)) return;  // another owner's, or ours already

  CRegKey ext;
  if (ext.OpenOrCreate(HKEY_CLASSES_ROOT, dot.c_str())) {
    ext.SetText(nullptr, info.typeName);
    if (info.contentType) ext.SetText(u"Content Type", info.contentType);
  }
  CRegKey type;
  if (type.OpenOrCreate(HKEY_CLASSES_ROOT, info.typeName)) {
    if (info.description) type.SetText(nullptr, info.description);
    if (info.flags & FTI_NEVER_SHOW_EXT) type.SetText(u"NeverShowExt", u"");
    CRegKey icon;
    if (info.iconFile && icon.OpenOrCreate(type.Get(), u"DefaultIcon"))
      icon.SetText(nullptr, qv::Format(u"%s,%i", info.iconFile, info.iconIndex).c_str());
    CRegKey command;
    if (info.openCommand && *info.openCommand && command.OpenOrCreate(type.Get(), u"shell\\open\\command"))
      command.SetText(nullptr, info.openCommand);
  }
  NotifyAssociationsChanged();
}

void Unregister(const FILE_TYPE_INFO &info) {
  std::u16string dot = DotKey(info.extension);
  bool removed = false;
  CRegKey ext;
  if (ext.Open(HKEY_CLASSES_ROOT, dot.c_str(), KEY_READ)) {
    WCHAR owner[260];
    // An extension that names another type (or cannot be read) is not ours to remove.
    bool ours = ext.GetText(nullptr, owner, 260) && _wcsicmp(owner, info.typeName) == 0;
    ext.Close();
    if (ours) removed = DeleteTree(dot);
  }
  // The type-name key is ours by its name: it goes also when another program has since
  // claimed the extension.
  CRegKey type;
  if (type.Open(HKEY_CLASSES_ROOT, info.typeName, KEY_READ)) {
    type.Close();
    removed = DeleteTree(info.typeName) || removed;
  }
  if (removed) NotifyAssociationsChanged();  // nothing of ours was there: nothing changed
}
}  // namespace

void RegisterFileType(BOOL reg, const FILE_TYPE_INFO *info) {
  if (!info || info->size < sizeof(FILE_TYPE_INFO)) return;
  if (!info->extension || !*info->extension || !info->typeName || !*info->typeName) return;
  if (reg) Register(*info);
  else Unregister(*info);
}

int IsExtensionRegistered(const WCHAR *extension) {
  if (!extension) return 0;
  CRegKey key;
  return key.Open(HKEY_CLASSES_ROOT, DotKey(extension).c_str(), KEY_READ) ? 1 : 0;
}
