// Key names and accelerator texts: how an accelerator key is written into a menu item
// (after a tab, modifier and key names joined by "+").
#pragma once
#include <win32/win32.h>

// Turns a text key such as "Key.Ctrl" into the text shown; writes at most size characters
// (terminator included) into out. An empty result means "keep the untranslated text".
typedef void (*PFN_KEYTRANSLATE)(const WCHAR *text, WCHAR *out, int size);

// "F<n>" for VK_F1..VK_F24; "Key.<name>" for a named key (translated when a function is
// given); else the key code itself as one character.
void KeyName(UINT virtualKey, WCHAR *out, int size, PFN_KEYTRANSLATE translate);
// Digits and capitals as themselves, "Num <d>" for the number pad digits, "F<n>" for the
// function keys; any other key by its translated name.
void KeyCharName(UINT key, WCHAR *out, int size, PFN_KEYTRANSLATE translate);
// The names of the modifiers in fVirt (shift, ctrl, alt), joined by "+".
void ModifierNames(BYTE fVirt, WCHAR *out, int size, PFN_KEYTRANSLATE translate);
// Cuts the menu text at its first tab and appends a tab and the accelerator's key text.
void AccelText(const ACCEL *accel, WCHAR *menuText, int size, PFN_KEYTRANSLATE translate);
// Writes the key texts of the table's commands into the items of the menu and, one level
// deeper each, of its submenus; the items of depth 0 (a menu bar's own items), separators,
// owner-drawn and bitmap items are left alone. An item whose command has an entry gets the
// first entry's text; any other item loses an old key text.
void ApplyAccelTexts(HMENU menu, const ACCEL *table, int count, int depth, PFN_KEYTRANSLATE translate);
// ApplyAccelTexts with the entries of the table, from depth 1 when topLevel is set, else 0.
void AddAccelTextsToMenu(HACCEL table, HMENU menu, BOOL topLevel, PFN_KEYTRANSLATE translate);
