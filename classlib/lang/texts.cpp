// bMultiLangModule texts by number, locale texts, and resources with the own module as
// fallback.
#include "lang/multilang.h"

#include <win32/icon.h>
#include <win32/menu.h>
#include <win32/resource.h>

namespace {
// A locale with sort bits above the low 16, such as 0x10407, fails this test, and so does 0.
bool IsValidLanguageId(LCID locale) { return locale >= 1 && locale <= 0xFFFF; }

// The text into a caller's buffer, bounded and closed; its length.
int CopyOut(const WCHAR *text, int n, WCHAR *buffer, int capacity) {
  if (capacity <= 0) return 0;
  // Keeps one place for the closing zero: 300 characters into a room of 256 are cut to 255.
  if (n >= capacity) n = capacity - 1;
  for (int i = 0; i < n; ++i) buffer[i] = text[i];
  buffer[n] = 0;
  return n;
}
}  // namespace

// Asks the sources in a fixed order and stops at the first text: "resource.ini", the language
// module, then the own string table, whose text may still be translated. 0 means that none has the
// number.
int bMultiLangModule::LoadString(UINT number, WCHAR *buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  String value;
  int n = textFile.Read(number, value);
  if (n > 0) return CopyOut(value.Text(), n, buffer, capacity);
  if (resources && resources != own) {
    n = LoadStringW(resources, number, buffer, capacity);
    if (n > 0) return n;
  }
  n = LoadStringW(own, number, buffer, capacity);
  if (n <= 0) return 0;
  // Source and target are the same memory here. That works because TranslateOwnText has QVUiText
  // write to a separate array and copies back only afterwards.
  int translated = TranslateOwnText(buffer, buffer, capacity);
  return translated > 0 ? translated : n;
}

// The own module's text in the interface language, when QVUiText has a translation.
int bMultiLangModule::TranslateOwnText(const WCHAR *text, WCHAR *buffer, int capacity) {
  // With the own resources in use there is no language module to stand in for, so the own text
  // stays as it is.
  if (!qvTranslate || resources == own) return 0;
  WCHAR translation[kTextRoom] = {};
  int size = kTextRoom;
  int n = qvTranslate(nativeLanguage, interfaceLanguage, text, translation, &size);
  if (n <= 0) return 0;
  // The other module's length is not trusted beyond its buffer and its closing zero.
  int length = 0;
  while (length < n && length < kTextRoom - 1 && translation[length]) ++length;
  return CopyOut(translation, length, buffer, capacity);
}

const WCHAR *bMultiLangModule::GetString(UINT number, const WCHAR *defaultText) {
  WCHAR text[kTextRoom];
  const WCHAR *chosen = text;
  // An empty text counts as missing. Without a default the number itself is shown, so 57 gives
  // "#57".
  if (LoadString(number, text, kTextRoom) <= 0) {
    if (defaultText)
      chosen = defaultText;
    else
      WcsFormat(text, kTextRoom, u"#%i", static_cast<int>(number));
  }
  // Held for the pool only; reading the file and calling QVUiText are done by now. The pooled text
  // is valid until ResetLanguage clears the pool.
  std::lock_guard<std::mutex> hold(textsLock);
  return texts.Add(chosen);
}

int bMultiLangModule::Translate(DWORD sourceLanguage, const WCHAR *text, WCHAR *out, int *size) {
  if (!qvTranslate) return 0;
  // A source language of 0 stands for the module's native language; the target is always the
  // current interface language.
  return qvTranslate(sourceLanguage ? sourceLanguage : nativeLanguage, interfaceLanguage, text, out, size);
}

int bMultiLangModule::GetLocaleInfo(LCID locale, LCTYPE type, WCHAR *buffer, int capacity,
                                    const WCHAR *defaultText) {
  if (!buffer || capacity <= 0) return 0;
  // The default text serves only locales outside 1 to 0xFFFF. Without one, such a locale still
  // goes to QVUiText and then to the system.
  if (!IsValidLanguageId(locale) && defaultText) return WcsCopyLimit(buffer, defaultText, capacity);
  if (qvGetLocaleInfo) {
    int n = qvGetLocaleInfo(interfaceLanguage, locale, type, buffer, capacity);
    if (n > 0) return n;
  }
  return GetLocaleInfoW(locale, type, buffer, capacity);
}

int bMultiLangModule::CodePageInfo(DWORD first, DWORD second, WCHAR *buffer, int capacity) {
  return qvCodePageInfo ? qvCodePageInfo(first, second, buffer, capacity) : 0;
}

// LoadIconW hands out shared icons, which the caller must not destroy; an icon from LoadIconImage
// belongs to the caller unless the flags contain LR_SHARED.
HICON bMultiLangModule::LoadIcon(UINT number) {
  if (HICON icon = LoadIconW(resources, MAKEINTRESOURCEW(number))) return icon;
  return resources != own ? LoadIconW(own, MAKEINTRESOURCEW(number)) : nullptr;
}

HBITMAP bMultiLangModule::LoadBitmap(UINT number, UINT flags) {
  auto load = [&](HMODULE module) {
    // Width and height 0 keep the bitmap's own size unless the flags contain LR_DEFAULTSIZE.
    return static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(number), IMAGE_BITMAP, 0, 0, flags));
  };
  // A null module is skipped, because LoadImageW would take it as a request for a system image.
  if (HBITMAP bitmap = resources ? load(resources) : nullptr) return bitmap;
  return own && resources != own ? load(own) : nullptr;
}

HICON bMultiLangModule::LoadIconImage(UINT number, int width, int height, UINT flags) {
  auto load = [&](HMODULE module) {
    return static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(number), IMAGE_ICON, width, height, flags));
  };
  if (HICON icon = load(resources)) return icon;
  return resources != own ? load(own) : nullptr;
}

HMODULE bMultiLangModule::MenuModule(UINT number) {
  // Only looks the menu up and loads nothing, so the caller gets a module handle it does not own.
  if (resources && FindResourceW(resources, MAKEINTRESOURCEW(number), RT_MENU)) return resources;
  if (own && FindResourceW(own, MAKEINTRESOURCEW(number), RT_MENU)) return own;
  return nullptr;
}

HMENU bMultiLangModule::LoadMenu(UINT number) {
  HMODULE module = MenuModule(number);
  return module ? LoadMenuW(module, MAKEINTRESOURCEW(number)) : nullptr;
}

const void *bMultiLangModule::FindDialogResource(UINT number, HMODULE module, DWORD *size) {
  if (size) *size = 0;
  if (!module) return nullptr;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(number), RT_DIALOG);
  if (!found) return nullptr;
  // The data lies inside the mapped module: there is nothing to free, and the pointer ends with
  // the module, for a language module at the next ResetLanguage.
  const void *data = LockResource(LoadResource(module, found));
  if (data && size) *size = SizeofResource(module, found);
  return data;
}

const void *bMultiLangModule::LoadDialogTemplate(UINT number, DWORD *size) {
  if (const void *data = FindDialogResource(number, resources, size)) return data;
  // The second search sets the size anew, so it belongs to the template returned, or is 0 when
  // there is none.
  return resources != own ? FindDialogResource(number, own, size) : nullptr;
}

const void *bMultiLangModule::LoadResourceData(const WCHAR *type, const WCHAR *name, DWORD *size) {
  if (size) *size = 0;
  for (HMODULE module : {resources, own}) {
    if (!module) continue;
    HRSRC found = FindResourceW(module, name, type);
    if (!found) continue;
    const void *data = LockResource(LoadResource(module, found));
    // A resource that is found but cannot be loaded does not end the search; the own module still
    // gets its turn.
    if (!data) continue;
    if (size) *size = SizeofResource(module, found);
    return data;
  }
  return nullptr;
}
