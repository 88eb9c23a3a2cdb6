// biTermPage: what the term editing pages of the term-source modules share. Such a page edits
// the terms of one entry of a termbase, a source and a target half, and is scripted through
// one member list; its modal frame is the module's dialog 1001 (the resource fragment
// windows/termframe.rc, which both modules include in their resources).
#pragma once
#include <win32/oleauto.h>

#include "windows/textspage.h"

struct IExchangeDataCommand;

enum : UINT { IDD_TERM_PAGE_FRAME = 1001 };

class biTermPage : public biTextsPage {
 public:
  // The scripting members of a term page; member i has DISPID i + 3.
  static constexpr const WCHAR *kMembers =
      u"DoModal,Left,Top,Right,Bottom,SourceTerm,TargetTerm,Apply,SourceFont,TargetFont,UserLevel";
  enum Member {
    kDoModal,
    kLeft,
    kTop,
    kRight,
    kBottom,
    kSourceTerm,
    kTargetTerm,
    kApply,
    kSourceFont,
    kTargetFont,
    kUserLevel
  };

  using biTextsPage::biTextsPage;

  // The page's interfaces (IPropertyPage, IPropertyValidate, IHostDepends, IWindow, IOleWindow
  // and the given IExchangeDataCommand part), with a reference; E_NOINTERFACE for any other,
  // which the page leaves to its scripting part.
  HRESULT TermPageInterface(REFIID riid, void **ppv, IExchangeDataCommand *commands);
  // The DISPID of a member name (exact unless the flags ask otherwise); DISP_E_UNKNOWNNAME.
  static HRESULT MemberId(const WCHAR *name, DWORD flags, DISPID *id);
  // The member of a DISPID, or -1.
  static int MemberOf(DISPID id);

  // Dialog 1001 of the page's module.
  const DLGTEMPLATE *GetFrameTemplate(DWORD *size) override;
};
