// The XML report's settings page: its sections (levels and save folder only while no
// settings provider is in charge; output options and opener only for advanced users), the
// switches, the encoding and the common keys it edits itself.
#include "lang/multilang.h"
#include "plugin.h"
#include "texts.h"

namespace {

// Builds the settings page from panel sections and moves values between its controls and the
// plug-in's fields. OnInitDialog picks the sections and builds the panels; the message map then
// sends each listed control to ExchangeControl. That one method works in both directions:
// CMDUI_WRITE fills the control from the field, and without it the field is taken from the
// control. Common report keys go through BindKeyControl, switches through the bits of options, and
// the rest through fields of their own.
constexpr int kPanelIndent = 12;
constexpr DWORD kStretch = 3;  // section anchors: the width follows the section

// The miss value is -1 because ExchangeControl accepts keys from 0 upwards.
int KeyOf(UINT control) {
  switch (control) {
    case iQVPlugIn::kGood: return ReportKey::LevelGood;
    case iQVPlugIn::kAccept: return ReportKey::LevelAccept;
    case iQVPlugIn::kSaveDir: return ReportKey::SaveDir;
    case iQVPlugIn::kOpenAfter: return ReportKey::OpenAfterCreate;
    default: return -1;
  }
}

// 0 means that the control has no switch bit, and ExchangeControl goes on to the texts and the
// encoding.
DWORD OptionOf(UINT control) {
  switch (control) {
    case iQVPlugIn::kDefaultXsl: return XMLOPT_DEFAULTXSL;
    case iQVPlugIn::kRelativeXsl: return XMLOPT_RELATIVEXSL;
    case iQVPlugIn::kLumora: return XMLOPT_LUMORA;
    case iQVPlugIn::kNoHeader: return XMLOPT_NOHEADER;
    case iQVPlugIn::kNoFileId: return XMLOPT_NOFILEID;
    case iQVPlugIn::kHideInactive: return XMLOPT_HIDEINACTIVE;
    case iQVPlugIn::kWordCount: return XMLOPT_WORDCOUNT;
    default: return 0;
  }
}

}  // namespace

MessageMap iQVPlugIn::map_{};
// The placeholder entry and 18 controls make 19; a new control needs both a line here and a larger
// array bound.
MessageMapEntry iQVPlugIn::entries_[19] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
#define QV_CONTROL(id) MapEntry(MessageKey(iQVPlugIn::id, kCmdUIPlaceholder), &iQVPlugIn::ExchangeControl)
    QV_CONTROL(kStyleSheet), QV_CONTROL(kDefaultXsl), QV_CONTROL(kRelativeXsl), QV_CONTROL(kGood),
    QV_CONTROL(kAccept),     QV_CONTROL(kOpenWith),   QV_CONTROL(kOpenParam),   QV_CONTROL(kSaveLabel),
    QV_CONTROL(kSaveDir),    QV_CONTROL(kOpenAfter),  QV_CONTROL(kLumora),      QV_CONTROL(kNoHeader),
    QV_CONTROL(kNoFileId),   QV_CONTROL(kUnicode),    QV_CONTROL(kUtf8),        QV_CONTROL(kAnsi),
    QV_CONTROL(kHideInactive), QV_CONTROL(kWordCount),
#undef QV_CONTROL
};

const DLGTEMPLATE *iQVPlugIn::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = XmlTexts().LoadDialogTemplate(kPage, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

void iQVPlugIn::OnInitDialog() {
  InitPage();
  DropPanels();
  // Whether a provider is in charge decides the first sections.
  LoadFromProvider();
  if (MakePanels(kPage, kPanelIndent)) {
    std::vector<UINT> sections;
    // FromProvider is asked only after LoadFromProvider has run, as the answer depends on that
    // load.
    if (!FromProvider()) sections = {kLevels, kSaveFolder};
    sections.push_back(kGeneral);
    if (UserModeLevel(&userMode)) sections.insert(sections.end(), {kOutput, kOpener});
    for (UINT number : sections) {
      DWORD size = 0;
      panels->AddPanelFromTemplate(bWnd::Instance(), XmlTexts().LoadDialogTemplate(number, &size));
    }
    for (UINT id : {kStyleSheet, kSaveDir, kOpenWith, kOpenParam, kOpenAfter, kDefaultXsl})
      panels->SetPanelItemState(id, kStretch);
    ShowPanels();
  }
  FinishInit();
}

void iQVPlugIn::ReadControls(HWND window) {
  KeepPanelState();
  // Flags of 0 lack CMDUI_WRITE, so ExchangeControl reads the controls into the fields before
  // SaveToProvider stores them.
  UpdateCmdUI(window, 0);
  SaveToProvider();
}

void iQVPlugIn::ExchangeControl(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  UINT id = ui->GetId();
  bool write = (ui->flags & CMDUI_WRITE) != 0;
  if (int key = KeyOf(id); key >= 0) return BindKeyControl(ui, key);
  if (DWORD bit = OptionOf(id)) {
    if (write)
      ui->SetCheck(options & bit ? 1 : 0);
    else
      options = ui->GetCheck() ? options | bit : options & ~bit;
    return;
  }
  auto exchangeText = [&](std::u16string &value) {
    if (write) {
      ui->SetText(value.c_str());
      return;
    }
    std::u16string typed = ui->GetText() ? ui->GetText() : u"";
    // Longer input is cut to kTextRoom - 1 units, which leaves room for a terminator in a buffer
    // of kTextRoom.
    if (typed.size() > static_cast<size_t>(kTextRoom - 1)) typed.resize(kTextRoom - 1);
    value = typed;
  };
  switch (id) {
    case kStyleSheet: return exchangeText(styleSheet);
    case kOpenWith: return exchangeText(openWith);
    case kOpenParam: return exchangeText(openParam);
    case kSaveLabel: ui->Enable(!FromProvider()); return;
    case kUnicode:
    case kUtf8:
    case kAnsi: {
      // The three encoding ids must be consecutive in this order: kUtf8 is then kUnicode + 1 and
      // gives format 1.
      int mine = static_cast<int>(id - kUnicode);
      if (write)
        ui->SetCheck(format == mine ? 1 : 0);
      else if (ui->GetCheck())
        format = mine;
      return;
    }
    default: return;
  }
}
