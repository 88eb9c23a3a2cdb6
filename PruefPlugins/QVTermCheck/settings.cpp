// The terminology check's settings in its node "qvterm3": the option keys, the repeated-
// word values, the term books ("wordbooks") and the tag list ("taglist"), and the
// user-mode limits applied on saving.
#include <string>
#include "objects/guarded.h"
#include "pluginshell/settingsstring.h"
#include "settings/settingstext.h"
#include "plugin.h"
#include "termxml.h"

namespace {
// Moves the check's settings between its XML node and the object's fields. One table pairs each
// flag key with its bit; loading walks that table, while saving walks a separate key list and
// looks the bits up in the same table. Loading fills the flags, repeated-word values, books and
// tags, passes them to the inverse object and then applies the user-mode limits. Saving applies
// the limits first, so a flag the mode withholds is stored as 0.
struct OPTION_KEY {
  const WCHAR *name;
  DWORD bit;
  bool setWhenMissing;
};
// In the order of loading.
const OPTION_KEY kLoadKeys[] = {
    {u"auto_correct", TO_AUTO_CORRECT, false},       {u"examine_tagged", TO_EXAMINE_TAGGED, false},
    {u"report_recurring", TO_RECURRING, false},      {u"recurring_case", TO_RECURRING_CASE, false},
    {u"recurring_utseparate", TO_RECURRING_UTSEPARATE, false}, {u"include_ut", TO_INCLUDE_UT, false},
    {u"find_unique", TO_FIND_UNIQUE, false},         {u"limitmessage", TO_LIMITMESSAGE, true},
    {u"use_morphing", TO_MORPHING, false},           {u"dropcompare", TO_DROPCOMPARE, false},
    {u"termmatch", TO_TERMMATCH, false},             {u"showallerrors", TO_SHOWALLERRORS, false},
    {u"termtext", TO_TERMTEXT, true},                {u"ignoregroups", TO_IGNOREGROUPS, false},
    {u"singleconfigbooks", TO_SINGLECONFIG, false},  {u"show_found", TO_SHOW_FOUND, false},
    {u"matchshowfield", TO_MATCHSHOWFIELD, false},   {u"use_untranslatable_list", TO_USE_WORDLIST, false},
    {u"tutora_refused", TO_TUTORA_REFUSED, false},
};
// Saved in this order (the three repeated-word and list keys come later).
const WCHAR *const kSaveKeys[] = {u"auto_correct",  u"examine_tagged", u"report_recurring", u"recurring_case",
                                  u"include_ut",    u"find_unique",    u"limitmessage",     u"use_morphing",
                                  u"dropcompare",   u"termmatch",      u"showallerrors",    u"termtext",
                                  u"ignoregroups",  u"singleconfigbooks", u"show_found",    u"matchshowfield",
                                  u"tutora_refused"};

// An unknown name gives 0, so a key in kSaveKeys must also stand in kLoadKeys; otherwise saving
// would write 0 for it whatever the flags hold.
DWORD BitOf(const WCHAR *name) {
  for (const OPTION_KEY &k : kLoadKeys)
    if (SameText(k.name, name)) return k.bit;
  return 0;
}

// The caller owns the returned reference and must release it. The result is null when the element
// is absent and was not to be created, when there is no document, or when creation fails.
IQVXmlNode *Child(IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *name, bool create) {
  IQVXmlNode *child = FindChildElement(node, nullptr, name, nullptr, nullptr, nullptr);
  if (!child && create && document && FAILED(document->CreateElement(name, node, &child))) child = nullptr;
  return child;
}

// An absent element and an empty one both give an empty string; only present tells them apart, and
// the tag list depends on that difference.
std::u16string ChildText(IQVXmlNode *node, const WCHAR *name, IMalloc *heap, bool *present) {
  IQVXmlNode *child = FindChildElement(node, nullptr, name, nullptr, nullptr, nullptr);
  *present = child != nullptr;
  if (!child) return std::u16string();
  std::u16string text = termxml::Text(child, heap);
  child->Release();
  return text;
}

void AddMissing(std::u16string &text, WCHAR c) {
  if (text.find(c) == std::u16string::npos) text.push_back(c);
}
}  // namespace

// Works on the value alone and changes no member. Mode 0 also forces TO_FIND_UNIQUE on, modes
// other than 0 and 1 remove nothing, and TO_LEARNING is set in every mode.
DWORD iQVP_Term3::LimitOptions(DWORD o, int mode) {
  if (mode == 0) {
    o &= ~DWORD(TO_SHOW_FOUND | TO_TERMMATCH | TO_SHOWALLERRORS | TO_IGNOREGROUPS | TO_TUTORA_REFUSED);
    o |= TO_FIND_UNIQUE;
  } else if (mode == 1) {
    o &= ~DWORD(TO_IGNOREGROUPS | TO_TUTORA_REFUSED);
  }
  return o | TO_LEARNING;
}

int iQVP_Term3::UserMode() {
  DWORD mode = 2;  // no profile: every option is offered
  if (host) RefreshUserMode(&mode, host);
  return static_cast<int>(mode);
}

void iQVP_Term3::ApplyOptions() {
  optionFlags = LimitOptions(optionFlags, UserMode());
  // Dropped after the limits, and only here: SaveSettings calls LimitOptions directly and does not
  // take this step.
  if (inverse) optionFlags &= ~DWORD(TO_AUTO_CORRECT);
}

// The page's hooks run inside IPropertyValidate's calls: nothing thrown leaves them.
void iQVP_Term3::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) {
  Guarded([&] {
    LoadSettings(document, element);
    return S_OK;
  });
}

void iQVP_Term3::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  Guarded([&] { return SaveSettings(document, element); });
}

// Without an element nothing changes. The flags have to be read before the books, because
// TO_SINGLECONFIG decides whether the book configurations are read along with them.
void iQVP_Term3::LoadSettings(IQVXmlDocument *document, IQVXmlNode *element) {
  if (!element) return;
  // Taken before the key loop overwrites the flags; the last line compares against it to see
  // whether this load switched the option.
  const DWORD wasSingle = optionFlags & TO_SINGLECONFIG;
  IQVXmlNode *wordbooks = Child(document, element, u"wordbooks", true);
  IQVXmlNode *taglist = Child(document, element, u"taglist", true);
  WCHAR text[256];
  // Anything but S_OK counts as missing and returns 0, so a caller whose default is not 0 must
  // look at present. The text buffer is shared, so each call overwrites the text before it.
  auto read = [&](const WCHAR *key, bool *present) -> LONG {
    *present = ReadSettingString(*this, document, element, key, text, 256) == S_OK;
    return *present ? ParseDecimal(text) : 0;
  };
  bool present = false;
  LONG v = read(u"both_in_one", &present);
  runMode = present ? static_cast<int>(v) : 1;
  commonBehaviour.Load(element, nullptr);
  for (const OPTION_KEY &k : kLoadKeys) {
    v = read(k.name, &present);
    // This key holds a number from 0 to 3 in the two lowest flag bits, not an on/off value: with
    // flags 0x11 a stored 2 gives 0x12. If the key is missing the two bits keep their value,
    // unlike the other flags.
    if (k.bit == TO_EXAMINE_TAGGED) {
      if (present) optionFlags = (optionFlags & ~DWORD(3)) | (static_cast<DWORD>(v) & 3);
      continue;
    }
    // A missing key sets its default explicitly, so no flag is left over from an earlier load.
    const bool on = present ? v != 0 : k.setWhenMissing;
    optionFlags = on ? optionFlags | k.bit : optionFlags & ~k.bit;
  }
  // Reset comes first because most of the reads below change a value only if its key is present; a
  // missing key then means the reset value, not the one loaded before.
  recurring.Reset();
  v = read(u"recurring_minlen", &present);
  recurring.minLength = present ? static_cast<int>(v) : 3;
  v = read(u"recurring_show_dict", &present);
  if (present) recurring.showDict = static_cast<int>(v);
  if (ReadSettingString(*this, document, element, u"recurring_separators", text, 256) == S_OK)
    recurring.separators = text;
  v = read(u"recurring_separatorf", &present);
  // Bit 1 adds a line feed and bit 2 a tab, so 3 adds both. Saving writes the extended separators
  // back, so the character may already be there, and AddMissing keeps it from being added twice.
  if (present) recurring.separatorExtras = static_cast<int>(v) & 3;
  if (recurring.separatorExtras & 1) AddMissing(recurring.separators, u'\n');
  if (recurring.separatorExtras & 2) AddMissing(recurring.separators, u'\t');
  tArr<BYTE> blind;
  page.blindState.clear();
  if (ReadBinary(element, u"blind_state", blind) == S_OK && blind.Count())
    page.blindState.assign(blind.Items(), blind.Items() + blind.Count());
  v = read(u"recurring_hasdigits", &present);
  // The key has the opposite sense to bit 0x100: a stored 0 sets the bit, any other number clears
  // it. The next key works the same way on required, and SaveSettings inverts both again.
  if (present) recurring.excluded = v ? recurring.excluded & ~0x100u : recurring.excluded | 0x100u;
  v = read(u"recurring_noonlydigits", &present);
  if (present) recurring.required = v ? recurring.required & ~0x100u : recurring.required | 0x100u;

  dataSources.ReadBooks(wordbooks, (optionFlags & TO_SINGLECONFIG) ? &bookConfigurations : nullptr, nullptr, 0, 0);
  dataSources.SetBaseFolder(ProjectFolder());
  // Both indexes are emptied and lose their parser with each load, so nothing of the previous
  // books stays in them.
  sourceIndex.Clear();
  targetIndex.Clear();
  sourceIndex.SetParser(nullptr);
  targetIndex.SetParser(nullptr);

  ReleaseTagExpressions();
  taggedItems.clear();
  if (taglist) {
    IQVXmlNode *item = FindChildElement(taglist, nullptr, u"item", nullptr, nullptr, nullptr);
    while (item) {
      bool hasOpen = false, hasClose = false, hasFlags = false;
      TAGED_ITEM t;
      t.open = ChildText(item, u"open", heap, &hasOpen);
      t.close = ChildText(item, u"close", heap, &hasClose);
      std::u16string flags = ChildText(item, u"flags", heap, &hasFlags);
      t.flags = hasFlags ? static_cast<DWORD>(ParseDecimal(flags.c_str())) : 0;
      // The lengths must be taken before std::move hands the strings over to the list.
      t.openLength = static_cast<UINT>(t.open.size());
      t.closeLength = static_cast<UINT>(t.close.size());
      // Both elements must be present, but they may be empty. Missing flags do not drop the item;
      // they count as 0.
      if (hasOpen && hasClose) taggedItems.push_back(std::move(t));
      // The search for the next item starts from the current one, so that one is released only
      // afterwards.
      IQVXmlNode *next = FindChildElement(taglist, item, u"item", nullptr, nullptr, nullptr);
      item->Release();
      item = next;
    }
  }
  stateFlags = dataSources.Count() ? 1 : 0;
  RefreshLearnFlags();
  // The copy runs before ApplyOptions, so it sees the flags without the limits of the user mode.
  if (inverseObject) inverseObject->CopyFrom(static_cast<ITerminologyDataExchange *>(this));
  ApplyOptions();
  if (inverseObject) {
    inverseObject->runMode = 1;
    inverseObject->recurring = recurring;
    // Flags are matched by position; the second bound covers an inverse list that is shorter than
    // this one.
    for (size_t i = 0; i < taggedItems.size() && i < inverseObject->taggedItems.size(); ++i)
      inverseObject->taggedItems[i].flags = taggedItems[i].flags;
  }
  if (wordbooks) wordbooks->Release();
  if (taglist) taglist->Release();
  // A load that switches "Single configuration" switches the book configuration over.
  if ((optionFlags & TO_SINGLECONFIG) != wasSingle) SwitchSingleConfiguration((optionFlags & TO_SINGLECONFIG) != 0);
}

// A failing step does not end the save: the remaining settings are still written and the first
// failure is returned.
HRESULT iQVP_Term3::SaveSettings(IQVXmlDocument *document, IQVXmlNode *element) {
  if (!document || !element) return E_POINTER;
  HRESULT result = S_OK;
  auto check = [&](HRESULT hr) {
    // Success codes other than S_OK count as failures too: S_FALSE is recorded as E_FAIL, and a
    // later error does not replace it.
    if (hr != S_OK && result == S_OK) result = FAILED(hr) ? hr : E_FAIL;
  };
  auto write = [&](const WCHAR *key, LONG value) {
    std::u16string t = DecimalText(value);
    check(WriteSettingString(*this, document, element, key, t.c_str()));
  };
  // The limited flags go back into the member, so after a save the object holds the same flags as
  // the stored settings.
  optionFlags = LimitOptions(optionFlags, UserMode());
  write(u"both_in_one", runMode);
  IQVXmlNode *wordbooks = Child(document, element, u"wordbooks", true);
  if (wordbooks) {
    // A book named relative to the project opens from the project's folder: a book that
    // does not open would give the module's empty field names in place of the book's own.
    dataSources.SetBaseFolder(ProjectFolder());
    check(dataSources.WriteBooks(document, wordbooks, exchangeModules,
                                 (optionFlags & TO_SINGLECONFIG) ? &bookConfigurations : nullptr));
    wordbooks->Release();
  } else {
    check(E_FAIL);
  }
  IQVXmlNode *taglist = Child(document, element, u"taglist", true);
  if (taglist) {
    while (IQVXmlNode *old = FindChildElement(taglist, nullptr, u"item", nullptr, nullptr, nullptr)) {
      HRESULT hr = document->RemoveNode(taglist, old);
      old->Release();
      // The search begins at the top of the list each time, so without the break an item that
      // cannot be removed would be found again forever.
      if (FAILED(hr)) {
        check(hr);
        break;
      }
    }
    for (const TAGED_ITEM &t : taggedItems) {
      IQVXmlNode *item = nullptr;
      check(document->CreateElement(u"item", taglist, &item));
      if (!item) continue;
      // Only the lowest bit is stored: flags 3 are written as 1, flags 2 as 0.
      const std::u16string flags = DecimalText(t.flags & 1);
      const std::pair<const WCHAR *, const std::u16string *> parts[] = {
          {u"open", &t.open}, {u"close", &t.close}, {u"flags", &flags}};
      for (const auto &[name, value] : parts) {
        IQVXmlNode *child = nullptr;
        check(document->CreateElement(name, item, &child));
        if (child) {
          check(child->SetText(value->c_str(), static_cast<int>(value->size())));
          child->Release();
        }
      }
      item->Release();
    }
    taglist->Release();
  } else {
    check(E_FAIL);
  }
  check(commonBehaviour.Save(document, element));
  for (const WCHAR *key : kSaveKeys) {
    const DWORD bit = BitOf(key);
    // The masked bit itself is written, not 1: a set flag whose bit is 0x40 is stored as 64.
    // Loading accepts that, as any non-zero number turns a plain flag on.
    write(key, static_cast<LONG>(optionFlags & bit));
  }
  write(u"recurring_minlen", recurring.minLength);
  check(WriteSettingString(*this, document, element, u"recurring_separators", recurring.separators.c_str()));
  write(u"recurring_separatorf", recurring.separatorExtras);
  write(u"recurring_hasdigits", (recurring.excluded & 0x100) ? 0 : 1);
  write(u"recurring_noonlydigits", (recurring.required & 0x100) ? 0 : 1);
  write(u"recurring_utseparate", static_cast<LONG>(optionFlags & TO_RECURRING_UTSEPARATE));
  write(u"use_untranslatable_list", static_cast<LONG>(optionFlags & TO_USE_WORDLIST));
  write(u"recurring_show_dict", recurring.showDict);
  if (!page.blindState.empty())
    check(WriteBinary(document, element, u"blind_state", page.blindState.data(),
                      static_cast<ULONG>(page.blindState.size())));
  stateFlags = dataSources.Count() ? 1 : 0;
  // Here the copy follows the limits, unlike in LoadSettings.
  if (inverseObject) inverseObject->CopyFrom(static_cast<ITerminologyDataExchange *>(this));
  return result;
}
