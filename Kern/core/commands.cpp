// The application as the frame's client: the main menu and its completion, the command
// table with its handlers, the routing of commands and state queries, closing, start-up
// and the command line.
#include <algorithm>
#include <string>
#include <vector>
#include <interfaces/annotation.h>
#include <interfaces/errorlist.h>
#include <interfaces/importfilter.h>
#include <interfaces/learning.h>
#include <interfaces/profile.h>
#include <interfaces/proppage.h>
#include <interfaces/tools.h>
#include <interfaces/translate.h>
#include <win32/proppage.h>
#include <win32/shellapi.h>
#include "settings/pageuse.h"
#include "application.h"
#include "automation/dispcall.h"
#include "cmdstate.h"
#include "coretexts.h"
#include "errlist.h"
#include "filetypes.h"
#include "objects/alloc.h"
#include "objects/guarded.h"
#include "objects/paths.h"
#include "project/projsettings.h"
#include "project/title.h"
#include "settings/dlgplugin.h"
#include "settings/singledlg.h"
#include "walks.h"
#include "windows/menuwalk.h"
#include "windows/wndutil.h"

namespace {
// Bits of the options word stored under QVPROF_APPOPTIONS. Toggle flips single bits of it and
// Start and ApplySettings test them. The fallback word 0x401 in AppOptions is kOptOpenLast plus
// kOptCommonFontSize, so a value changed here changes the defaults too.
constexpr DWORD kOptOpenLast = 0x1;
constexpr DWORD kOptShowSpaces = 0x10;
constexpr DWORD kOptContextSegments = 0x200;
constexpr DWORD kOptHideUntranslatables = 0x4000;
constexpr DWORD kOptWizardAtStart = 0x80;
constexpr DWORD kOptCommonFontSize = 0x400;
constexpr CLSID kUniformCheck = {0x9062714A, 0xBC7E, 0x4F9C, {0x80, 0x96, 0x44, 0xAC, 0xF6, 0x1A, 0xEF, 0x9E}};

// Identifier ranges that Route handles before the table. The index of a plug-in or tool is the
// identifier minus the start of its range, so 403 is tool 3. The tool range holds 100 identifiers,
// which is why the loops that fill tool menus stop at 100. The extra tools have 32.
constexpr UINT kFirstRecent = 150;
constexpr UINT kFirstLearning = 250, kLastLearning = 299;
constexpr UINT kFirstTool = 400, kLastTool = 499;
constexpr UINT kFirstExtraTool = 500, kLastExtraTool = 531;

// Asks an object for its window through IWindow. The result is null for a null object, for one
// without the interface and for a failed GetWindow, so callers can pass on an optional window
// without a test. The reference taken here is given back before returning.
HWND WindowOf(IUnknown *window) {
  HWND handle = nullptr;
  IWindow *face = nullptr;
  if (window && SUCCEEDED(window->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&face))) && face) {
    if (FAILED(face->GetWindow(&handle))) handle = nullptr;
    face->Release();
  }
  return handle;
}

// Callers narrow the result to INT because the dialogs called by name take the owner window as an
// integer argument. Windows keeps window handles to 32 significant bits, so the narrowing loses
// nothing.
INT_PTR HandleArg(HWND window) { return reinterpret_cast<INT_PTR>(window); }

void SetStateText(ICommandState2 *state, UINT number) { state->SetText(CoreTexts().GetString(number)); }

// Tells whether a plug-in is to be used. The two questions are compared with S_OK itself, because
// S_FALSE also passes SUCCEEDED and means no here.
bool IsActive(IUnknown *plugIn) {
  IOptionalElement *element = nullptr;
  if (FAILED(plugIn->QueryInterface(IID_IOptionalElement, reinterpret_cast<void **>(&element))) || !element)
    return true;
  // Both answers are needed: a plug-in that is ticked but disabled counts as inactive. One without
  // IOptionalElement cannot be switched off and has already been reported as active above.
  bool active = element->IsChecked() == S_OK && element->IsEnabled() == S_OK;
  element->Release();
  return active;
}

// The text of a plug-in's page: the interface text numbered by its help context, else its title.
bool PageText(IUnknown *plugIn, std::u16string &text) {
  IPropertyPage *page = nullptr;
  if (FAILED(plugIn->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) || !page) return false;
  // Zeroed first, so that a text the page does not fill in stays null and is skipped when the
  // texts are freed below.
  PROPPAGEINFO info{};
  info.cb = sizeof(info);
  bool ok = page->GetPageInfo(&info) == S_OK;
  if (ok) {
    // A help context other than zero is used as a text number, and the page's own title serves
    // when it is zero. A page without a title gives an empty text with a true result, so a caller
    // that needs a visible name has to test for empty as well.
    if (info.dwHelpContext != 0)
      text = CoreTexts().GetString(info.dwHelpContext);
    else
      text = info.pszTitle ? info.pszTitle : u"";
  }
  // The page allocated these texts with the COM task allocator and the caller owns them. They are
  // freed even when GetPageInfo did not answer S_OK, and after the title has been copied into
  // text.
  for (LPOLESTR p : {info.pszTitle, info.pszDocString, info.pszHelpFile})
    if (p) CoTaskMemFree(p);
  page->Release();
  return ok;
}

// Finds the first item with an identifier, depth first: its menu and position, and the
// menu's parent with the menu's position in it.
class CWalkFindMenu final : public vWalkMenu {
 public:
  explicit CWalkFindMenu(UINT id) : id(id) {}
  int Enter(MENUITEMINFOW *item, HMENU menu, int position) override {
    // Once the item is found the walk changes nothing more, so menu, position and the parent
    // values keep describing the first match.
    if (found) return 0;
    // An item that opens a submenu is not taken as a match even if its identifier is equal, since
    // the search is for a command item.
    if (!item->hSubMenu && item->wID == id) {
      found = true;
      this->menu = menu;
      this->position = position;
      // The innermost open submenu is at the back of parents. For an item in the submenu at
      // position 3 of the root, parent is the root and parentPosition is 3. For an item directly
      // in the root, parent stays null and parentPosition is -1.
      parent = parents.empty() ? nullptr : parents.back().first;
      parentPosition = parents.empty() ? -1 : parents.back().second;
      return 0;
    }
    if (item->hSubMenu) {
      // Remembers where this submenu hangs before the walk goes into it. Leave takes the entry off
      // again, so parents holds just the path to the menu being walked.
      parents.emplace_back(menu, position);
      return 1;
    }
    return 0;
  }
  int Leave(MENUITEMINFOW *, HMENU, int) override {
    if (!found && !parents.empty()) parents.pop_back();
    return 1;
  }
  // One object serves one search: found and the path are not reset here, so a second search needs
  // a new object. The results are meaningful after a true answer; position is -1 until then.
  bool Find(HMENU root) {
    WCHAR text[256];
    Walk(root, text, 256);
    return found;
  }

  UINT id;
  bool found = false;
  HMENU menu = nullptr;
  int position = -1;
  HMENU parent = nullptr;
  int parentPosition = -1;

 private:
  std::vector<std::pair<HMENU, int>> parents;
};

// Inserts by position, not by identifier, and type is added to the string type, for example
// MFT_RADIOCHECK. Windows copies the text during the call, so it need not outlive it; the
// const_cast is there because the structure is also used for reading.
void InsertTextItem(HMENU menu, UINT position, UINT id, const std::u16string &text, UINT state, UINT type) {
  MENUITEMINFOW item{};
  item.cbSize = sizeof(item);
  item.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_FTYPE;
  item.fType = MFT_STRING | type;
  item.fState = state;
  item.wID = id;
  item.dwTypeData = const_cast<WCHAR *>(text.c_str());
  InsertMenuItemW(menu, position, TRUE, &item);
}

void RemoveAllItems(HMENU menu) {
  while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
}
}  // namespace

// The command table and its handlers: with a state object a handler describes its command,
// without one it carries it out.
class AppCommands {
 public:
  using Handler = HRESULT (*)(iApplication &, IUnknown *, UINT, ICommandState2 *);
  struct Entry {
    UINT id;
    Handler handler;
  };

  // tookRange comes back true when one of the range stages or the recent files answered, and false
  // when the table did. OnCommand uses it to decide on refreshing the command states, and
  // InsertExtraTools to tell a real tool from the table's default answer.
  static HRESULT Route(iApplication &app, IUnknown *window, UINT id, ICommandState2 *state, bool *tookRange);
  static HRESULT LearningStage(iApplication &app, IUnknown *window, UINT id, ICommandState2 *state);
  static HRESULT ToolStage(iApplication &app, UINT id, ICommandState2 *state);
  static HRESULT ExtraToolStage(iApplication &app, IUnknown *window, UINT id, ICommandState2 *state);
  static void CompleteMenu(iApplication &app, HMENU menu);
  // The shown extra tools (500 to 531) as items from the position on; their number.
  static UINT InsertExtraTools(iApplication &app, HMENU menu, UINT position);
  static const Entry *Find(UINT id);

  // Answers for identifier 0 and for identifiers the table does not know. Carrying such a command
  // out does nothing and still reports S_OK.
  static HRESULT OnDisabledCommand(iApplication &, IUnknown *, UINT, ICommandState2 *state) {
    if (state) state->Enable(FALSE);
    return S_OK;
  }
  static HRESULT OnNotBuilt(iApplication &app, IUnknown *w, UINT id, ICommandState2 *state) {
    // Commands whose part of the core is not in this build: disabled, and refused.
    if (state) return OnDisabledCommand(app, w, id, state);
    return E_NOTIMPL;
  }
  // Disabled with their text, and refused: the single check and the program and language
  // settings (settings dialogs) and user-defined error pages are parts of the core not in
  // this build.
  template <UINT kText>
  static HRESULT NotBuiltWithText(iApplication &app, IUnknown *w, UINT id, ICommandState2 *state) {
    if (!state) return E_NOTIMPL;
    OnNotBuilt(app, w, id, state);
    // SetStateText returns nothing, so the comma operator runs it first and then yields S_OK. The
    // state branches of the other handlers use the same form.
    return SetStateText(state, kText), S_OK;
  }
  // ---- the single check ----
  // Which single checks a run admits: all, all but the entire-text consistency check, or
  // only that check.
  enum class SingleAdmit { kAll, kNotConsistency, kOnlyConsistency };
  // Recognises the entire-text consistency check by its class identifier. A plug-in without
  // IPersist cannot name its class and counts as a different one.
  static bool IsConsistencyCheck(IUnknown *plugIn) {
    IPersist *persist = nullptr;
    if (FAILED(plugIn->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) || !persist) return false;
    CLSID clsid{};
    bool same = SUCCEEDED(persist->GetClassID(&clsid)) && IsEqualGuid(clsid, kUniformCheck);
    persist->Release();
    return same;
  }
  // A plug-in is a single check when it offers ISingleProcessSegments; the interface is requested
  // just to learn this and given back at once.
  static bool IsSingleCheck(IUnknown *plugIn) {
    ISingleProcessSegments *single = nullptr;
    if (FAILED(plugIn->QueryInterface(IID_ISingleProcessSegments, reinterpret_cast<void **>(&single))) || !single)
      return false;
    single->Release();
    return true;
  }
  // Calls visit for every plug-in of the application's collection (until it answers false).
  template <class F>
  static void ForEachPlugIn(iApplication &app, F visit) {
    // The visitor borrows the plug-in: the reference is released right after the visit, so a
    // visitor that keeps the pointer has to add its own. Without a plug-in collection nothing is
    // visited and no error is reported.
    IPlugInCollection *collection = nullptr;
    if (!app.plugIns ||
        FAILED(app.plugIns->QueryInterface(IID_IPlugInCollection, reinterpret_cast<void **>(&collection))) ||
        !collection)
      return;
    IEnumShareData *items = nullptr;
    if (SUCCEEDED(collection->EnumShareData(&items)) && items) {
      // The bound ends the loop if an enumerator keeps delivering items without ever reporting its
      // end.
      for (int guard = 0; guard < 100000; ++guard) {
        IPlugIn *plugIn = nullptr;
        ULONG fetched = 0;
        if (items->Next(1, IID_IPlugIn, reinterpret_cast<void **>(&plugIn), &fetched) != S_OK || !plugIn) break;
        bool more = visit(static_cast<IUnknown *>(plugIn));
        plugIn->Release();
        if (!more) break;
      }
      items->Release();
    }
    collection->Release();
  }
  // Builds a collection of the admitted plug-ins, shows the single check dialog over it and, after
  // OK, hands the result to the error list and rebuilds the pages and bars. It returns S_OK also
  // when the user cancels.
  static HRESULT RunSingleCheck(iApplication &app, HWND owner, SingleAdmit admit) {
    IPlugInCollection *chosen = nullptr;
    if (FAILED(CreatePlugInCollection(nullptr, IID_IPlugInCollection, reinterpret_cast<void **>(&chosen))) || !chosen)
      return E_OUTOFMEMORY;
    UINT added = 0;
    ForEachPlugIn(app, [&](IUnknown *plugIn) {
      // Plug-ins that are not single checks are taken whatever admit says; the choice applies to
      // the single checks. With kOnlyConsistency the consistency check is taken and other single
      // checks are left out, with kNotConsistency it is the reverse.
      bool take = true;
      if (IsSingleCheck(plugIn)) {
        bool consistency = IsConsistencyCheck(plugIn);
        take = admit == SingleAdmit::kAll || (admit == SingleAdmit::kNotConsistency ? !consistency : consistency);
      }
      if (take && SUCCEEDED(chosen->AddPlugIn(plugIn, app.connector))) ++added;
      return true;
    });
    // With nothing added there is nothing to show, so no dialog opens and the command still counts
    // as done.
    if (!added) {
      chosen->Release();
      return S_OK;
    }
    auto *dialog = new (std::nothrow) iDlgSingleProcess;
    if (!dialog) {
      chosen->Release();
      return E_OUTOFMEMORY;
    }
    // The cast goes through bDlgSettings to name the base whose IHostDepends is meant. The same
    // pointer takes the host away again at the end.
    IHostDepends *depends = static_cast<IHostDepends *>(static_cast<bDlgSettings *>(dialog));
    depends->SetHost(app.connector);
    dialog->SetSinglePlugins(chosen);
    dialog->SetProject(app.project ? static_cast<IDispatch *>(static_cast<IDispatchEx *>(app.project)) : nullptr);
    IErrorListAccumulate *accumulate = nullptr;
    if (!app.errorList ||
        FAILED(app.errorList->QueryInterface(IID_IErrorListAccumulate, reinterpret_cast<void **>(&accumulate))))
      accumulate = nullptr;
    if (accumulate) accumulate->Collect(chosen);
    if (dialog->DoModal(owner) == IDOK) {
      IUnknown *table = nullptr;
      DWORD code = 0;
      if (dialog->GetResult(&table, &code) == S_OK && table) {
        // The collection announced with Collect before the dialog opened is dropped before the
        // result table is added. This happens just when the dialog delivered a table; the
        // rebuilding below follows any OK.
        if (accumulate) {
          accumulate->Drop(chosen);
          accumulate->AddList(table, code);
        }
        table->Release();
      }
      // The pages are cleared before new ones are taken from the error list, and the bars are
      // rebuilt after that. In another order the bars would be built from the old pages, or the
      // new pages would be cleared again.
      app.ClearPages();
      if (app.usePlugins) {
        IHostDepends *page = nullptr;
        if (SUCCEEDED(app.usePlugins->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&page))) && page) {
          page->SetHost(app.connector);
          page->Release();
        }
      }
      app.TakeErrorListPages();
      app.RebuildBars(false);
      app.UpdateCommandStates();
    }
    if (accumulate) accumulate->Release();
    // Project and host are taken back before the dialog is released, so that a dialog object
    // somebody still holds no longer refers to them.
    dialog->SetProject(nullptr);
    depends->SetHost(nullptr);
    dialog->Release();
    chosen->Release();
    return S_OK;
  }
  static HRESULT OnSingleCheck(iApplication &app, IUnknown *window, UINT, ICommandState2 *state) {
    if (state) {
      state->Enable(app.ProjectHas(u"ImportFiles") && app.ImportFilesCount() != 0);
      return SetStateText(state, 1542), S_OK;
    }
    // User mode 3 and above admits the consistency check together with the others. A lower mode,
    // or one that cannot be read, leaves it out: mode 2 gives kNotConsistency, mode 3 gives kAll.
    DWORD mode = 0;
    IProfileW *profile = app.NewProfile();
    bool read = profile && profile->GetValue(QVPROF_USERMODE, &mode, 4) == S_OK;
    if (profile) profile->Release();
    return RunSingleCheck(app, WindowOf(window),
                          !read || mode < 3 ? SingleAdmit::kNotConsistency : SingleAdmit::kAll);
  }
  static HRESULT OnConsistencyCheck(iApplication &app, IUnknown *window, UINT, ICommandState2 *state) {
    if (state) {
      bool present = false;
      ForEachPlugIn(app, [&](IUnknown *plugIn) {
        // The visitor overwrites present for each plug-in and stops the loop at the first match.
        // Without the stop, a later plug-in that does not match would turn the answer back to
        // false.
        present = IsSingleCheck(plugIn) && IsConsistencyCheck(plugIn) && IsActive(plugIn);
        return !present;
      });
      state->Enable(present && app.ImportFilesCount() != 0);
      return S_OK;
    }
    return RunSingleCheck(app, WindowOf(window), SingleAdmit::kOnlyConsistency);
  }
  // The member "SingleConsistency": command 115 without owner window.
  static HRESULT RunConsistencyCheck(iApplication &app) {
    return RunSingleCheck(app, nullptr, SingleAdmit::kOnlyConsistency);
  }
  // A switch: the present registration is read anew on each call, and the command carried out sets
  // the opposite of what the check mark shows.
  static HRESULT OnRegisterFileTypes(iApplication &, IUnknown *, UINT, ICommandState2 *state) {
    bool registered = FileTypesRegistered();
    if (state) {
      state->SetCheck(registered);
      return SetStateText(state, 1531), S_OK;
    }
    RegisterFileTypes(!registered);
    return S_OK;
  }
  static HRESULT OnEditDocuments(iApplication &app, IUnknown *, UINT, ICommandState2 *state) {
    // Only for the editor in a window of its own, and only when there is an editor.
    bool available = app.EnsureEditor(app.EditorPlacement()) == 1;
    if (state) {
      state->Enable(available);
      if (available) state->SetCheck(app.IsEditorWindowOpen() == 1);
      return S_OK;
    }
    if (!available) return S_OK;
    // The argument is true when the window is reported closed (0), and false for other answers.
    return app.ToggleEditorWindow(app.IsEditorWindowOpen() == 0);
  }
  static HRESULT OnExit(iApplication &app, IUnknown *window, UINT, ICommandState2 *state) {
    if (state) return SetStateText(state, 1523), S_OK;
    HWND target = WindowOf(window);
    if (!target) target = app.MainWindow();
    if (!target) return E_FAIL;
    // WM_CLOSE is posted, not sent, so this handler returns before the window begins to close. It
    // goes to the top-level window, since the window passed in may be a child of it.
    return PostMessageW(GetTopLevelWindow(target), WM_CLOSE, 0, 0) ? S_OK : E_FAIL;
  }
  static HRESULT OnProjectSettings(iApplication &app, IUnknown *window, UINT, ICommandState2 *state) {
    // The call is prepared before the state branch because its validity decides whether the
    // command is enabled. The handlers below that call a method by name follow the same pattern.
    CDispCall call(app.ProjectDispatch(), u"DoModal");
    if (state) {
      state->Enable(call.IsValid());
      return SetStateText(state, 1524), S_OK;
    }
    if (!call.IsValid()) return E_NOTIMPL;
    call.AddInt(static_cast<INT>(HandleArg(WindowOf(window))));
    HRESULT hr = call.Call();
    app.GiveEditorHost(app.Editor());  // the editor follows changed settings through its host
    // The title is refreshed whatever the dialog returned, as is the editor's host above.
    app.ShowProjectTitle();
    return hr;
  }
  // The program settings: the table's layout is put aside while the dialog runs and taken
  // up again afterwards, the menu is rebuilt and the auto-save timer follows the settings.
  static HRESULT OnProgramSettings(iApplication &app, IUnknown *window, UINT, ICommandState2 *state) {
    CDispCall call(app.AppSettingsDispatch(), u"DoModal");
    if (state) {
      state->Enable(call.IsValid());
      return SetStateText(state, 1526), S_OK;
    }
    if (!call.IsValid()) return E_NOTIMPL;
    IFrameHost *frame = app.FrameHost();
    IUnknown *table = nullptr;
    // Frame, table and error list are each optional. A failed query sets its pointer back to null,
    // so the steps below and the releases at the end can rely on a simple null test.
    if (frame && FAILED(frame->QueryTableView(IID_IFrameTable, reinterpret_cast<void **>(&table)))) table = nullptr;
    viErrorList *list = nullptr;
    if (app.ErrorList() &&
        FAILED(app.ErrorList()->QueryInterface(IID_viErrorList, reinterpret_cast<void **>(&list))))
      list = nullptr;
    if (list) list->SaveLayout(table);
    call.AddInt(static_cast<INT>(HandleArg(WindowOf(window))));
    HRESULT hr = call.Call();
    // Compared with S_OK itself: a dialog that ends with S_FALSE has not failed, but it leaves
    // menu, layout and timer as they were.
    if (hr == S_OK) {
      if (frame) frame->RebuildMenu();
      if (list) list->LoadLayout(table);
      app.RestartAutoSave();
    }
    if (list) list->Release();
    if (table) table->Release();
    if (frame) frame->Release();
    return hr;
  }
  // The language object's settings dialog, opened on the selected finding's target language.
  static HRESULT OnLanguageSettings(iApplication &app, IUnknown *window, UINT, ICommandState2 *state) {
    CDispProperty settings;
    settings.ConstructFromUnknown(app.language, u"Settings");
    // An unbound Settings property leads to a call on a null object, and the IsValid tests below
    // then disable or refuse the command.
    CDispCall call(settings.IsBound() ? settings.GetDispatch() : nullptr, u"DoModal");
    if (state) {
      state->Enable(call.IsValid());
      return SetStateText(state, 1525), S_OK;
    }
    if (!call.IsValid()) return E_NOTIMPL;
    INT target = 0;
    CDispProperty language;
    // The selection is tested first, so that TargetLangID is read just when something is selected.
    // Otherwise target stays 0 and the dialog gets that as its second argument.
    if (SelectionValid(app) && SelectionProperty(app, u"TargetLangID", language) == S_OK) target = language.GetInt();
    call.AddInt(static_cast<INT>(HandleArg(WindowOf(window)))).AddInt(target);
    return call.Call();
  }
  static HRESULT OnLoadProject(iApplication &app, IUnknown *window, UINT, ICommandState2 *state);
  static HRESULT OnExportProject(iApplication &app, IUnknown *window, UINT, ICommandState2 *state) {
    return app.ExportProject(WindowOf(window), state);
  }
  static HRESULT OnImportProject(iApplication &app, IUnknown *window, UINT, ICommandState2 *state) {
    return app.ImportProject(WindowOf(window), state);
  }
  static HRESULT OnSaveProject(iApplication &app, IUnknown *window, UINT, ICommandState2 *state) {
    if (state) {
      // Saving under the present name needs a file that exists already. Saving under a new name,
      // in the next handler, needs just the project's Save method.
      state->Enable(app.ProjectHas(u"Save") && app.ProjectFileExists());
      return SetStateText(state, 1541), S_OK;
    }
    // S_FALSE reports that nothing was saved without being a failure code. It also keeps OnCommand
    // from refreshing the command states, which it does after S_OK.
    return app.SaveProject(WindowOf(window)) ? S_OK : S_FALSE;
  }
  static HRESULT OnSaveProjectAs(iApplication &app, IUnknown *window, UINT, ICommandState2 *state) {
    if (state) {
      state->Enable(app.ProjectHas(u"Save"));
      return SetStateText(state, 1540), S_OK;
    }
    return app.SaveProjectAs(WindowOf(window)) ? S_OK : S_FALSE;
  }
  static HRESULT OnCloseDocuments(iApplication &, IUnknown *, UINT, ICommandState2 *state) {
    if (state) {
      state->Enable(FALSE);
      SetStateText(state, 1534);
    }
    return S_OK;
  }
  static HRESULT OnNewProject(iApplication &app, IUnknown *, UINT, ICommandState2 *state) {
    if (state) {
      state->Enable(app.ProjectHas(u"New") && app.ImportFilesCount() != 0);
      return SetStateText(state, 1535), S_OK;
    }
    // The question about unsaved changes comes before New, while the old project is still there to
    // be saved. A negative answer leaves everything unchanged.
    if (!app.AskSaveProject()) return S_FALSE;
    CDispCall call(app.ProjectDispatch(), u"New");
    HRESULT hr = call.Call();
    // Title, menu, states and project set-up follow even when New failed, so the frame shows
    // whatever state the project is in now; the result of New is still what is returned.
    app.ShowProjectTitle();
    app.RebuildFrameMenu();
    app.UpdateCommandStates();
    app.SetUpProject();
    return hr;
  }
  static HRESULT OnCleanDocuments(iApplication &app, IUnknown *window, UINT, ICommandState2 *state);
  static HRESULT OnGenerateReport(iApplication &app, IUnknown *, UINT, ICommandState2 *state) {
    if (state) {
      state->Enable(app.HasReport());
      return SetStateText(state, 1529), S_OK;
    }
    return app.GenerateReport();
  }
  static HRESULT OnCheck(iApplication &app, IUnknown *window, UINT, ICommandState2 *state) {
    if (state) {
      state->Enable(app.ImportFilesCount() != 0);
      return SetStateText(state, 1527), S_OK;
    }
    return app.StartCheck(WindowOf(window), false) ? S_OK : S_FALSE;
  }
  static HRESULT OnClearList(iApplication &app, IUnknown *, UINT, ICommandState2 *state) {
    CDispCall clear;
    clear.ConstructFromUnknown(app.errorList, u"Clear");
    if (state) {
      CDispCall count;
      count.ConstructFromUnknown(app.errorList, u"Count");
      INT n = 0;
      // The list has to offer both Clear and Count, and Count has to succeed with a number other
      // than zero. An empty list therefore disables the command.
      state->Enable(clear.IsValid() && count.IsValid() && count.CallInt(&n) == S_OK && n != 0);
      return SetStateText(state, 1528), S_OK;
    }
    if (!clear.IsValid()) return E_NOTIMPL;
    HRESULT hr = clear.Call();
    app.UpdateCommandStates();
    return hr;
  }
  // The selection's "Valid" is a method: the number of selected entries that may change.
  static bool SelectionValid(iApplication &app) {
    CDispProperty property;
    property.ConstructFromUnknown(app.errorList, u"Selection");
    if (!property.IsBound()) return false;
    CDispCall valid(property.GetDispatch(), u"Valid");
    INT n = 0;
    return valid.IsValid() && valid.CallInt(&n) == S_OK && n != 0;
  }
  // Reads one property of the error list's Selection object into out. A missing Selection and a
  // missing property give the same E_FAIL, which callers treat as not available.
  static HRESULT SelectionProperty(iApplication &app, const WCHAR *name, CDispProperty &out) {
    CDispProperty property;
    property.ConstructFromUnknown(app.errorList, u"Selection");
    if (!property.IsBound()) return E_FAIL;
    property.GetObject(out, name);
    return out.IsBound() ? S_OK : E_FAIL;
  }
  // Shared by the commands that mark findings. The property read for the radio mark is also the
  // one written to carry the command out. The variants for equal findings pass false for kRadio
  // and show no mark.
  template <UINT kText, bool kRadio>
  static HRESULT StateCommand(iApplication &app, const WCHAR *name, ICommandState2 *state) {
    CDispProperty property;
    bool bound = SelectionProperty(app, name, property) == S_OK;
    if (state) {
      state->Enable(bound && SelectionValid(app));
      if (kRadio && bound) state->SetRadio(property.GetInt() != 0);
      return SetStateText(state, kText), S_OK;
    }
    if (!bound) return E_NOTIMPL;
    // Writing 1 is the command itself: the selection object acts on the assignment.
    return property.PutInt(1);
  }
  static HRESULT OnSetUndefined(iApplication &a, IUnknown *, UINT, ICommandState2 *s) {
    return StateCommand<1544, true>(a, u"Undefined", s);
  }
  static HRESULT OnSetNoError(iApplication &a, IUnknown *, UINT, ICommandState2 *s) {
    return StateCommand<1545, true>(a, u"NoError", s);
  }
  static HRESULT OnSetIsError(iApplication &a, IUnknown *, UINT, ICommandState2 *s) {
    return StateCommand<1546, true>(a, u"IsError", s);
  }
  static HRESULT OnSetKOError(iApplication &a, IUnknown *, UINT, ICommandState2 *s) {
    return StateCommand<1547, true>(a, u"KOError", s);
  }
  static HRESULT OnSetPotentially(iApplication &a, IUnknown *, UINT, ICommandState2 *s) {
    return StateCommand<1648, true>(a, u"Potentially", s);
  }
  static HRESULT OnAllUndefined(iApplication &a, IUnknown *, UINT, ICommandState2 *s) {
    return StateCommand<1548, false>(a, u"EqualsUndefined", s);
  }
  static HRESULT OnAllNoError(iApplication &a, IUnknown *, UINT, ICommandState2 *s) {
    return StateCommand<1549, false>(a, u"EqualsNoError", s);
  }
  static HRESULT OnAllIsError(iApplication &a, IUnknown *, UINT, ICommandState2 *s) {
    return StateCommand<1550, false>(a, u"EqualsIsError", s);
  }
  static HRESULT OnAddComment(iApplication &app, IUnknown *window, UINT, ICommandState2 *state) {
    CDispProperty selection;
    selection.ConstructFromUnknown(app.errorList, u"Selection");
    CDispCall call(selection.IsBound() ? selection.GetDispatch() : nullptr, u"EditComment");
    if (state) {
      state->Enable(call.IsValid() && SelectionValid(app));
      return SetStateText(state, 1538), S_OK;
    }
    if (!call.IsValid()) return E_NOTIMPL;
    return call.AddInt(static_cast<INT>(HandleArg(WindowOf(window)))).Call();
  }
  static HRESULT OnEditError(iApplication &app, IUnknown *window, UINT, ICommandState2 *state) {
    CDispCall call;
    call.ConstructFromUnknown(app.errorList, u"EditError");
    if (state) {
      state->Enable(call.IsValid() && SelectionValid(app));
      return SetStateText(state, 1539), S_OK;
    }
    if (!call.IsValid()) return E_NOTIMPL;
    CDispProperty selection;
    selection.ConstructFromUnknown(app.errorList, u"Selection");
    call.AddInt(static_cast<INT>(HandleArg(WindowOf(window))));
    // The arguments go in the order the method expects, window first and selection second. Without
    // a selection a null object is passed, so that the second place is still filled.
    call.AddObject(selection.IsBound() ? selection.GetDispatch() : nullptr);
    return call.Call();
  }
  // The current entry's segment; the caller frees its texts through the allocator and
  // releases its filter (FreeSegment).
  static bool CurrentSegment(iApplication &app, SEGMENT_DATA &segment, IMalloc *allocator) {
    viErrorList *list = nullptr;
    if (!app.errorList || FAILED(app.errorList->QueryInterface(IID_viErrorList, reinterpret_cast<void **>(&list))) ||
        !list)
      return false;
    unsigned entry = 0;
    // Cleared so that members the error list leaves alone are null, and given its size before the
    // call. A false result tells the caller that there is nothing to free.
    segment = SEGMENT_DATA{};
    segment.size = sizeof(SEGMENT_DATA);
    bool ok = list->GetCurrentEntry(&entry) == S_OK && list->GetEntrySegment(entry, &segment, allocator) == S_OK;
    list->Release();
    return ok;
  }
  static void FreeSegment(SEGMENT_DATA &segment, IMalloc *allocator) {
    // The blocks have to go back to the allocator that CurrentSegment was given, which is why both
    // functions take it. The texts are const for readers, hence the cast.
    for (const void *block : {static_cast<const void *>(segment.source), static_cast<const void *>(segment.target),
                              static_cast<const void *>(segment.sourceClasses),
                              static_cast<const void *>(segment.targetClasses)})
      if (block) allocator->Free(const_cast<void *>(block));
    if (segment.filter) segment.filter->Release();
    // Emptying the structure makes a second call harmless, as no block or filter is left to
    // release twice.
    segment = SEGMENT_DATA{};
  }
  // The first active plug-in that makes annotation pages.
  static ISegmentAnnotation *AnnotationPlugIn(iApplication &app) {
    IPlugInCollection *collection = nullptr;
    if (!app.plugIns ||
        FAILED(app.plugIns->QueryInterface(IID_IPlugInCollection, reinterpret_cast<void **>(&collection))) || !collection)
      return nullptr;
    IEnumShareData *enumerator = nullptr;
    HRESULT hr = collection->EnumShareData(&enumerator);
    collection->Release();
    if (FAILED(hr) || !enumerator) return nullptr;
    ISegmentAnnotation *annotation = nullptr;
    ULONG fetched = 0;
    enumerator->Next(1, IID_ISegmentAnnotation, reinterpret_cast<void **>(&annotation), &fetched);
    enumerator->Release();
    // A pointer that comes with a count of 0 is given back, so the caller gets either null or a
    // plug-in it has to release.
    if (!fetched && annotation) annotation->Release(), annotation = nullptr;
    return annotation;
  }
  static HRESULT OnUserDefinedErrors(iApplication &app, IUnknown *window, UINT, ICommandState2 *state) {
    // Reference counted and used for the segment's texts. It has to outlive FreeSegment at the
    // end, so its own release is the last step.
    iMallocHeap *allocator = new iMallocHeap;
    SEGMENT_DATA segment{};
    bool current = CurrentSegment(app, segment, allocator);
    HRESULT result = S_OK;
    if (state) {
      if (!current) {
        state->Enable(FALSE);
        SetStateText(state, 1537);
      } else if (ISegmentAnnotation *annotation = AnnotationPlugIn(app)) {
        state->Enable(TRUE);
        SetStateText(state, 1537);
        annotation->Release();
      }
    } else if (current) {
      if (ISegmentAnnotation *annotation = AnnotationPlugIn(app)) {
        IPropertyPage *page = nullptr;
        result = annotation->CreateAnnotation(&segment, IID_IPropertyPage, reinterpret_cast<void **>(&page));
        annotation->Release();
        if (SUCCEEDED(result) && page) {
          HWND owner = WindowOf(window);
          if (!owner) owner = app.MainWindow();
          // Shown as a modal page without a given rectangle. S_OK means the page was accepted, and
          // then the error list is marked as changed; other results leave it alone.
          result = page->Activate(owner, nullptr, TRUE);
          page->Release();
          if (result == S_OK) {
            IDataContainer *container = nullptr;
            // The error list needs no null test here, because CurrentSegment has already read the
            // segment from it.
            if (SUCCEEDED(app.errorList->QueryInterface(IID_IDataContainer, reinterpret_cast<void **>(&container))) &&
                container) {
              container->SetDirty(1);
              container->Release();
            }
          }
        }
      }
    }
    if (current) FreeSegment(segment, allocator);
    allocator->Release();
    return result;
  }
  static HRESULT NextError(iApplication &app, UINT id, ICommandState2 *state, UINT text, INT step) {
    CDispCall call;
    call.ConstructFromUnknown(app.errorList, u"NextError");
    if (state) {
      state->Enable(call.IsValid());
      return SetStateText(state, text), S_OK;
    }
    (void)id;
    if (!call.IsValid()) return E_NOTIMPL;
    // The step gives the direction: 1 for the next finding, -1 for the previous one.
    return call.AddInt(step).Call();
  }
  static HRESULT OnNextError(iApplication &a, IUnknown *, UINT id, ICommandState2 *s) {
    return NextError(a, id, s, 1551, 1);
  }
  static HRESULT OnPreviousError(iApplication &a, IUnknown *, UINT id, ICommandState2 *s) {
    return NextError(a, id, s, 1552, -1);
  }
  static HRESULT OnNewProjectWizard(iApplication &app, IUnknown *window, UINT, ICommandState2 *state) {
    CDispCall call(app.ProjectDispatch(), u"NewWizard");
    if (state) {
      state->Enable(call.IsValid());
      return SetStateText(state, 1533), S_OK;
    }
    if (!call.IsValid()) return E_NOTIMPL;
    if (!app.AskSaveProject()) return S_FALSE;
    HWND owner = WindowOf(window);
    // Start calls this handler without a window, so the main window stands in as the owner.
    if (!owner || !IsWindow(owner)) owner = app.MainWindow();
    INT result = 0;
    call.AddInt(static_cast<INT>(HandleArg(owner)));
    HRESULT hr = call.CallInt(&result);
    // The frame is refreshed after a call that succeeded, whatever number the wizard returned. A
    // result of 1 additionally adds the project to the recent files, and this comes first so that
    // a menu built afterwards can list it.
    if (SUCCEEDED(hr)) {
      if (result == 1) app.AddRecent(app.ProjectName().c_str());
      app.ShowProjectTitle();
      app.RebuildFrameMenu();
      app.UpdateCommandStates();
      app.SetUpProject();
      // Bit 0x40 of the options makes the check start right after the wizard reported 1. It comes
      // after SetUpProject, so the run works on a project that is set up.
      if (result == 1 && (app.AppOptions() & 0x40)) app.StartCheck(WindowOf(window), false);
    }
    return hr;
  }
  static HRESULT OnToolsPopup(iApplication &app, IUnknown *window, UINT, ICommandState2 *state);
  template <DWORD kBit>
  static HRESULT Toggle(iApplication &app, IUnknown *, UINT, ICommandState2 *state) {
    DWORD options = 0;
    IProfileW *profile = app.NewProfile();
    // The stored word is needed here, and the default of AppOptions does not stand in for it. If
    // it cannot be read, the command is disabled, and carrying it out gives E_FAIL.
    bool readable = profile && profile->GetValue(QVPROF_APPOPTIONS, &options, 4) == S_OK;
    HRESULT hr = S_OK;
    if (state) {
      state->Enable(readable);
      state->SetCheck(readable && (options & kBit));
    } else if (!readable) {
      hr = E_FAIL;
    } else {
      // Flips one bit and leaves the others: with kOptShowSpaces 0x401 becomes 0x411, and a second
      // call brings back 0x401.
      options ^= kBit;
      IInternalDataChange *change = nullptr;
      // The profile is written through a second interface of the same object. The selection is
      // refreshed after a successful write, so that it is redrawn with the new option.
      hr = profile->QueryInterface(IID_IInternalDataChange, reinterpret_cast<void **>(&change));
      if (SUCCEEDED(hr) && change) {
        hr = change->SetValue(QVPROF_APPOPTIONS, &options, 4);
        change->Release();
      }
      if (hr == S_OK) {
        CDispProperty selection;
        selection.ConstructFromUnknown(app.errorList, u"Selection");
        CDispCall refresh(selection.IsBound() ? selection.GetDispatch() : nullptr, u"Refresh");
        if (refresh.IsValid()) refresh.Call();
      }
    }
    if (profile) profile->Release();
    return hr;
  }
  static HRESULT OnHelp(iApplication &app, IUnknown *w, UINT id, ICommandState2 *state);
};

namespace {
// Sorted by identifier; anything else is the first entry's.
const AppCommands::Entry kTable[] = {
    {0, &AppCommands::OnDisabledCommand},
    {101, &AppCommands::OnExit},
    {102, &AppCommands::OnProjectSettings},
    {103, &AppCommands::OnLanguageSettings},
    {104, &AppCommands::OnRegisterFileTypes},
    {105, &AppCommands::OnLoadProject},
    {106, &AppCommands::OnSaveProject},
    {107, &AppCommands::OnSaveProjectAs},
    {108, &AppCommands::OnNewProjectWizard},
    {109, &AppCommands::OnCloseDocuments},
    {110, &AppCommands::OnNewProject},
    {111, &AppCommands::OnCleanDocuments},
    {112, &AppCommands::OnSingleCheck},
    {113, &AppCommands::OnExportProject},
    {114, &AppCommands::OnImportProject},
    {115, &AppCommands::OnConsistencyCheck},
    {117, &AppCommands::OnEditDocuments},
    {201, &AppCommands::OnCheck},
    {202, &AppCommands::OnGenerateReport},
    {203, &AppCommands::OnClearList},
    {204, &AppCommands::OnAddComment},
    {205, &AppCommands::OnSetUndefined},
    {206, &AppCommands::OnSetNoError},
    {207, &AppCommands::OnSetIsError},
    {208, &AppCommands::OnSetKOError},
    {209, &AppCommands::OnAllUndefined},
    {210, &AppCommands::OnAllNoError},
    {211, &AppCommands::OnAllIsError},
    {212, &AppCommands::OnNextError},
    {213, &AppCommands::OnPreviousError},
    {214, &AppCommands::OnUserDefinedErrors},
    {215, &AppCommands::OnEditError},
    {216, &AppCommands::OnSetPotentially},
    {301, &AppCommands::OnProgramSettings},
    {399, &AppCommands::OnToolsPopup},
    {601, &AppCommands::Toggle<kOptContextSegments>},
    {602, &AppCommands::Toggle<kOptHideUntranslatables>},
    {603, &AppCommands::Toggle<kOptShowSpaces>},
    {901, &AppCommands::OnHelp},
    {65537, &AppCommands::OnNewProject},
    {65538, &AppCommands::OnLoadProject},
    {65539, &AppCommands::OnSaveProject},
    {65540, &AppCommands::OnSaveProjectAs},
    {65541, &AppCommands::OnGenerateReport},
};
// A new entry needs this number raised. The assertion checks the count but not the order, and Find
// searches by halving, so a new entry has to be put in its sorted place.
static_assert(sizeof(kTable) / sizeof(kTable[0]) == 44, "the command table has 44 entries");
}  // namespace

const AppCommands::Entry *AppCommands::Find(UINT id) {
  const Entry *end = kTable + sizeof(kTable) / sizeof(kTable[0]);
  const Entry *at = std::lower_bound(kTable, end, id, [](const Entry &e, UINT v) { return e.id < v; });
  // lower_bound gives the first entry that is not smaller, which need not be equal: 116 lands on
  // 117 and so yields the first entry. An identifier above 65541 reaches the end, which is tested
  // before it is read. The result is never null.
  return at != end && at->id == id ? at : kTable;
}

HRESULT AppCommands::OnLoadProject(iApplication &app, IUnknown *window, UINT, ICommandState2 *state) {
  if (state) {
    state->Enable(app.ProjectHas(u"Load"));
    return SetStateText(state, 1543), S_OK;
  }
  // Tested again, since a command can arrive without its state having been asked for before.
  if (!app.ProjectHas(u"Load")) return E_NOTIMPL;
  if (!app.AskSaveProject()) return S_FALSE;
  std::u16string path;
  // Closing the file dialog is not an error and gives S_OK, while refusing at the save question
  // above gives S_FALSE.
  if (!app.AskProjectPath(WindowOf(window), false, path)) return S_OK;
  HRESULT hr = app.LoadProject(WindowOf(window), path.c_str(), true, false);
  // A project that loaded but is not valid leads straight to its settings dialog. The null state
  // makes the handler carry the command out, and its result does not change the result of loading.
  if (hr == S_OK && !app.ProjectIsValid()) OnProjectSettings(app, window, 102, nullptr);
  return hr;
}

HRESULT AppCommands::OnCleanDocuments(iApplication &app, IUnknown *window, UINT, ICommandState2 *state) {
  // Import filters that are checked and can clean (capabilities 7 and 2).
  int able = 0;
  // The list holds references that ReleaseAll has to give back, which happens before the function
  // splits into state and command. The count decides the state alone.
  std::vector<IUnknown *> filters = PlugInsAnswering(app.plugIns, IID_IImportFilter, false);
  for (IUnknown *filter : filters) {
    IOptionalElement *element = nullptr;
    // Unlike in IsActive, a filter without IOptionalElement is passed over here and does not count
    // as checked.
    if (FAILED(filter->QueryInterface(IID_IOptionalElement, reinterpret_cast<void **>(&element))) || !element)
      continue;
    bool checked = element->IsChecked() == S_OK;
    element->Release();
    IImportCapabilities *caps = nullptr;
    if (checked && SUCCEEDED(filter->QueryInterface(IID_IImportCapabilities, reinterpret_cast<void **>(&caps))) &&
        caps) {
      if (caps->HasCapability(7) == S_OK && caps->HasCapability(2) == S_OK) ++able;
      caps->Release();
    }
  }
  ReleaseAll(filters);
  if (state) {
    state->Enable(able > 0);
    return SetStateText(state, 1536), S_OK;
  }
  // The object to clean: the entry of page list B the second page names, else the error
  // list's active import's result page.
  IUnknown *target = nullptr;
  // Declared at function level because target may point to the object that page holds, and that
  // object is used at the end. The function does not release target, which is borrowed either from
  // page or from the page list.
  CDispProperty active, page;
  active.ConstructFromUnknown(app.errorList, u"ActiveImport");
  // A negative secondPage means there is no such page, so it is tested before the conversion to an
  // unsigned index.
  IUnknown *second = app.secondPage >= 0 ? app.ExtraPage(static_cast<UINT>(app.secondPage)) : nullptr;
  if (second) {
    target = second;
  } else if (active.IsBound()) {
    active.GetObject(page, u"ResultPage");
    if (page.IsBound()) target = page.GetDispatch();
  }
  // The error list cleans its documents itself when it can; otherwise the object does.
  HRESULT cleaned = E_NOINTERFACE;
  viErrorList *internal = nullptr;
  if (app.errorList && SUCCEEDED(app.errorList->QueryInterface(IID_viErrorList, reinterpret_cast<void **>(&internal))) &&
      internal) {
    // With the list's active import filter: the documents that filter has open.
    CDispProperty import;
    import.ConstructFromUnknown(app.errorList, u"ActiveImport");
    // Just S_OK ends the command here. With another answer the object found above is asked to
    // clean its file.
    cleaned = internal->CleanReplacements(import.IsBound() ? import.GetDispatch() : nullptr);
    internal->Release();
  }
  if (cleaned == S_OK) return S_OK;
  if (!target) return E_FAIL;
  CDispCall call;
  call.ConstructFromUnknown(target, u"CleanFile");
  INT result = 0;
  HRESULT hr = call.IsValid() ? call.CallInt(&result) : E_FAIL;
  // The method reports failure in two ways, by its return code or by a result of 0. Both bring up
  // the message, and a 0 with a good return code is turned into E_FAIL.
  if (FAILED(hr) || result == 0) {
    MessageBoxW(WindowOf(window), CoreTexts().GetString(1536), CoreTexts().GetString(1586), MB_OK | MB_ICONERROR);
    return FAILED(hr) ? hr : E_FAIL;
  }
  return S_OK;
}

HRESULT AppCommands::OnToolsPopup(iApplication &app, IUnknown *window, UINT, ICommandState2 *state) {
  if (state) return S_OK;
  HMENU popup = CreatePopupMenu();
  if (!popup) return E_OUTOFMEMORY;
  std::vector<IUnknown *> tools = PlugInsAnswering(app.plugIns, IID_ICommandStateHandler2, false);
  UINT count = 0;
  for (size_t i = 0; i < tools.size() && i < 100; ++i) {
    std::u16string text;
    if (PageText(tools[i], text))
      InsertTextItem(popup, count++, kFirstTool + static_cast<UINT>(i), text, MFS_ENABLED, 0);
  }
  ReleaseAll(tools);
  count += InsertExtraTools(app, popup, count);
  HWND owner = WindowOf(window);
  if (!owner || !IsWindow(owner)) owner = app.MainWindow();
  POINT at{};
  GetCursorPos(&at);
  // With TPM_RETURNCMD the chosen identifier is returned instead of being sent to the owner, and 0
  // means nothing was chosen. An empty popup is not shown.
  UINT chosen = count ? static_cast<UINT>(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, owner,
                                                         nullptr))
                      : 0;
  DestroyMenu(popup);
  // The choice goes through OnCommand like one from the main menu and so reaches ToolStage or
  // ExtraToolStage.
  return chosen ? app.OnCommand(window, chosen) : S_OK;
}

HRESULT AppCommands::OnHelp(iApplication &app, IUnknown *window, UINT, ICommandState2 *state) {
  std::u16string help;
  IProfileW *profile = app.NewProfile();
  if (profile) {
    WCHAR start[1540] = u"";
    // GetValue is given the size in bytes, 3080 for 1540 characters, while GetPath below takes the
    // number of characters.
    if (profile->GetValue(QVPROF_STARTPAGE, start, sizeof(start)) == S_OK && start[0]) {
      help = start;
    } else {
      WCHAR folder[1540] = u"";
      ULONG size = 1540;
      if (profile->GetPath(u"Help", folder, &size) == S_OK && folder[0]) {
        // Second choice after a start page from the profile. It is taken just if the file exists,
        // whereas the start page is used as it stands. If both are missing, help stays empty and
        // the command is disabled.
        std::u16string candidate = std::u16string(folder) + u"\\" + CoreTexts().GetString(1461, u"Quorvix-Help.chm");
        if (GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES) help = candidate;
      }
    }
  }
  HRESULT hr = S_OK;
  if (state) {
    state->Enable(!help.empty());
    SetStateText(state, 1530);
  } else if (help.empty() || !profile) {
    hr = E_FAIL;
  } else {
    IHelpSystem *system = nullptr;
    hr = profile->QueryInterface(IID_IHelpSystem, reinterpret_cast<void **>(&system));
    if (SUCCEEDED(hr) && system) {
      hr = system->ShowURL(WindowOf(window), help.c_str());
      system->Release();
    }
  }
  if (profile) profile->Release();
  return hr;
}

HRESULT AppCommands::LearningStage(iApplication &app, IUnknown *window, UINT id, ICommandState2 *state) {
  std::vector<IUnknown *> learners = PlugInsAnswering(app.plugIns, IID_ILearnPlugins, false);
  size_t index = id - kFirstLearning;
  // IsActive also accepts plug-ins without IOptionalElement, so the interface is requested again
  // here: a learning plug-in has to have it to be usable. The index is tested first, as an
  // identifier may lie beyond the list.
  bool active = index < learners.size() && IsActive(learners[index]) &&
                [&] {
                  IOptionalElement *element = nullptr;
                  if (FAILED(learners[index]->QueryInterface(IID_IOptionalElement,
                                                             reinterpret_cast<void **>(&element))) ||
                      !element)
                    return false;
                  element->Release();
                  return true;
                }();
  if (state) {
    // The command is named after its plug-in (the ribbon's buttons carry a placeholder).
    std::u16string text;
    // Read while the references are still held. A plug-in without a text keeps the name the
    // command already has.
    if (index < learners.size() && PageText(learners[index], text) && !text.empty()) state->SetText(text.c_str());
    ReleaseAll(learners);
    state->Enable(active ? TRUE : FALSE);
    return S_OK;
  }
  // The learning plug-in's settings in the plug-in settings dialog, over the project's
  // settings document.
  INode *node = nullptr;
  // The node has a reference of its own, so it outlives the release of the list that follows. An
  // inactive or unknown plug-in leaves it null, and the command then ends without a dialog.
  if (active && FAILED(learners[index]->QueryInterface(IID_INode, reinterpret_cast<void **>(&node)))) node = nullptr;
  ReleaseAll(learners);
  if (!node) return S_OK;
  HWND owner = WindowOf(window);
  if (!owner || !IsWindow(owner)) owner = app.MainWindow();
  if (owner) owner = GetTopLevelWindow(owner);
  IQVXmlDocument *document = app.Project() ? app.Project()->Document() : nullptr;
  if (auto *dialog = new (std::nothrow) iDlgPluginSettings(node, document, nullptr)) {
    // The host is set for as long as the dialog runs and removed before the release. Without a
    // project the dialog gets a null document.
    dialog->SetHost(app.Connector());
    dialog->DoModal(owner);
    dialog->SetHost(nullptr);
    dialog->Release();
  }
  node->Release();
  return S_OK;
}

HRESULT AppCommands::ToolStage(iApplication &app, UINT id, ICommandState2 *state) {
  std::vector<IUnknown *> tools = PlugInsAnswering(app.plugIns, IID_ICommandStateHandler2, false);
  size_t index = id - kFirstTool;
  HRESULT hr = S_OK;
  // The list entries were requested as ICommandStateHandler2, which is what makes the cast from
  // IUnknown right. The handler gets the full identifier, not the index. An identifier beyond the
  // list does nothing.
  if (index < tools.size()) static_cast<ICommandStateHandler2 *>(tools[index])->HandleCommand(id, state);
  ReleaseAll(tools);
  return hr;
}

HRESULT AppCommands::ExtraToolStage(iApplication &app, IUnknown *window, UINT id, ICommandState2 *state) {
  if (id < kFirstExtraTool || id > kLastExtraTool) return E_FAIL;
  const UINT index = id - kFirstExtraTool;
  IToolCommands *commands = nullptr;
  // The tools are reached through one object with two interfaces: IToolCommands supplies the data
  // for a start, and IContextMenu the names and the start itself.
  if (FAILED(app.LookUp(IID_IToolCommands, reinterpret_cast<void **>(&commands))) || !commands) return E_FAIL;
  IContextMenu *menu = nullptr;
  HRESULT hr = commands->QueryInterface(IID_IContextMenu, reinterpret_cast<void **>(&menu));
  if (FAILED(hr) || !menu) {
    commands->Release();
    return E_FAIL;
  }
  if (state) {
    std::vector<WCHAR> text(1024, 0);
    // GetCommandString takes a narrow pointer even when wide text is asked for, hence the cast.
    // The length is counted in characters.
    hr = menu->GetCommandString(index, GCS_VERBW, nullptr, reinterpret_cast<CHAR *>(text.data()), 1024);
    if (hr == S_OK) {
      // Show is what marks a tool as present: InsertExtraTools adds an item just when this flag is
      // set.
      state->Show(TRUE);
      state->Enable(TRUE);
      state->SetText(text.data());
    }
  } else {
    // The start information may contain blocks from this heap. FreeCommandInfo therefore runs
    // before the heap is released, and it runs just when the information was delivered.
    iMallocHeap *heap = new (std::nothrow) iMallocHeap;
    if (!heap) {
      hr = E_OUTOFMEMORY;
    } else {
      CMINVOKECOMMANDINFOEX info{};
      info.cbSize = sizeof info;
      info.fMask = CMIC_MASK_FLAG_NO_UI;
      info.hwnd = WindowOf(window);
      hr = commands->GetCommandInfo(index, heap, &info, sizeof info);
      if (SUCCEEDED(hr)) {
        // InvokeCommand is declared for the shorter structure; cbSize tells the receiver that the
        // extended one is passed.
        hr = menu->InvokeCommand(reinterpret_cast<CMINVOKECOMMANDINFO *>(&info));
        commands->FreeCommandInfo(heap, &info);
      }
      heap->Release();
    }
  }
  menu->Release();
  commands->Release();
  return hr;
}

HRESULT AppCommands::Route(iApplication &app, IUnknown *window, UINT id, ICommandState2 *state, bool *tookRange) {
  *tookRange = true;
  // Lets the recent files open an entry without knowing the application: the list calls Open with
  // the path, and the project is loaded here.
  struct Opener final : vRecentFileOpen {
    iApplication &app;
    explicit Opener(iApplication &a) : app(a) {}
    HRESULT Open(IUnknown *w, const WCHAR *path) override { return app.LoadProject(WindowOf(w), path, true, false); }
  } opener(app);
  // Identifiers from 150 on are offered to the recent files first, including those of later ranges
  // and of the table. The list has to answer something other than S_OK for those it does not own,
  // or they would not get any further.
  if (id >= kFirstRecent && app.recent.OnCommand(window, id, state, &opener) == S_OK) return S_OK;
  if (id >= kFirstLearning && id <= kLastLearning) return LearningStage(app, window, id, state);
  if (id >= kFirstTool && id <= kLastTool) return ToolStage(app, id, state);
  // An extra tool that cannot be shown or started falls through to the table's default.
  if (id >= kFirstExtraTool && id <= kLastExtraTool) {
    HRESULT hr = ExtraToolStage(app, window, id, state);
    // S_FALSE counts as an answer too; failures go on. The table has no entry from 500 to 531, so
    // such a command ends up at the first entry, which disables it.
    if (SUCCEEDED(hr)) return hr;
  }
  *tookRange = false;
  return Find(id)->handler(app, window, id, state);
}

UINT AppCommands::InsertExtraTools(iApplication &app, HMENU menu, UINT position) {
  UINT inserted = 0;
  iCmdStateHere *probe = new (std::nothrow) iCmdStateHere;
  if (!probe) return 0;
  for (UINT i = 0; i <= kLastExtraTool - kFirstExtraTool; ++i) {
    // Adding and releasing a reference reveals the count. If the object is held here alone, the
    // count goes from 1 to 2 and back to 1; if another holder exists, Release returns 2 or more.
    probe->AddRef();
    if (probe->Release() > 1) {
      // somebody kept the last one: a fresh object for the next query
      probe->Release();
      // The old object is left to its other holder, who would otherwise see it change with the
      // next tool.
      probe = new (std::nothrow) iCmdStateHere;
      if (!probe) return inserted;
    }
    // Clears what the previous tool set, as the flags tested below would otherwise carry over to a
    // tool that sets nothing.
    probe->Reset();
    bool took = false;
    HRESULT hr = Route(app, nullptr, kFirstExtraTool + i, probe, &took);
    // When tookRange is false the table's default answered, so there is no such tool. It is
    // skipped, and its identifier stays unused.
    if (!took || hr != S_OK || !probe->Has(iCmdStateHere::kShown)) continue;
    UINT stateBits = probe->Has(iCmdStateHere::kEnabled) ? MFS_ENABLED : (MFS_DISABLED | MFS_GRAYED);
    if (probe->Has(iCmdStateHere::kChecked)) stateBits |= MFS_CHECKED;
    // The position counts the items inserted, the identifier counts the tools asked. With tools
    // 500 and 503 shown from position 4 on, they stand at 4 and 5 and keep their own identifiers.
    InsertTextItem(menu, position + inserted, kFirstExtraTool + i, probe->Text(), stateBits,
                   probe->Has(iCmdStateHere::kRadio) ? MFT_RADIOCHECK : 0);
    ++inserted;
  }
  probe->Release();
  return inserted;
}

void AppCommands::CompleteMenu(iApplication &app, HMENU menu) {
  // The menu carries one item with the first identifier of a range to mark where the entries
  // belong. A menu without the mark goes without that part. The same search is made for the
  // learning plug-ins, the tools and the extra tools below.
  CWalkFindMenu recentItem(kFirstRecent);
  if (recentItem.Find(menu)) {
    // The list is loaded once and marked as loaded, so later menus use the list in memory. Start
    // makes the same test.
    if (!(app.recent.Flags() & RecentFiles::kLoaded)) {
      IProfileW *profile = app.NewProfile();
      app.recent.Load(profile);
      if (profile) profile->Release();
    }
    app.recent.BuildMenu(recentItem.menu, 0, kFirstRecent, true);
  }

  CWalkFindMenu learning(kFirstLearning);
  if (learning.Find(menu)) {
    std::vector<IUnknown *> learners = PlugInsAnswering(app.plugIns, IID_ILearnPlugins, false);
    UINT count = 0;
    for (IUnknown *learner : learners) {
      std::u16string text;
      if (!PageText(learner, text)) continue;
      // The marking item is removed when the first plug-in with a text turns up. If there is none,
      // the submenu stays as it was loaded.
      if (count == 0) RemoveAllItems(learning.menu);
      int before = GetMenuItemCount(learning.menu);
      InsertTextItem(learning.menu, count, kFirstLearning + count, text, MFS_ENABLED, 0);
      if (GetMenuItemCount(learning.menu) > before) ++count;
    }
    ReleaseAll(learners);
  }

  CWalkFindMenu tools(kFirstTool);
  if (tools.Find(menu)) {
    RemoveAllItems(tools.menu);
    std::vector<IUnknown *> handlers = PlugInsAnswering(app.plugIns, IID_ICommandStateHandler2, false);
    for (size_t i = 0; i < handlers.size() && i < 100; ++i) {
      std::u16string text;
      if (PageText(handlers[i], text))
        InsertTextItem(tools.menu, static_cast<UINT>(i), kFirstTool + static_cast<UINT>(i), text, MFS_ENABLED, 0);
    }
    // Without a single tool the submenu itself is removed from its parent. A tools menu that is
    // the root has no parent and is left empty.
    if (handlers.empty() && tools.parent) DeleteMenu(tools.parent, static_cast<UINT>(tools.parentPosition), MF_BYPOSITION);
    ReleaseAll(handlers);
  }

  // The search begins after the tools submenu may have been deleted, because that shifts the items
  // behind it. A position found earlier could then be wrong.
  CWalkFindMenu extra(kFirstExtraTool);
  if (extra.Find(menu)) {
    DeleteMenu(extra.menu, static_cast<UINT>(extra.position), MF_BYPOSITION);
    UINT inserted = InsertExtraTools(app, extra.menu, static_cast<UINT>(extra.position));
    // If no extra tool took the place of the mark, a separator directly before it would be left
    // without a group, so it goes too. Its position is still right, as the deleted item stood
    // behind it.
    if (inserted == 0 && extra.position > 0) {
      MENUITEMINFOW item{};
      item.cbSize = sizeof(item);
      item.fMask = MIIM_FTYPE;
      if (GetMenuItemInfoW(extra.menu, static_cast<UINT>(extra.position - 1), TRUE, &item) &&
          (item.fType & MFT_SEPARATOR))
        DeleteMenu(extra.menu, static_cast<UINT>(extra.position - 1), MF_BYPOSITION);
    }
  }
}

// ---- IFrameClient ----

HRESULT iApplication::SetFrameHost(IUnknown *frameHost) {
  return Guarded([&] {
    // The old frame is detached while the host is still the old one, because FrameHost asks the
    // present host. After SetHost it could no longer be reached from here.
    if (IFrameHost *old = FrameHost()) {
      DetachFrame(old);
      old->Release();
    }
    bHostDepends::SetHost(frameHost);
    // A null frame host, or one without IFrameHost, ends the connection: nothing is attached, and
    // bars and title stay untouched.
    if (IFrameHost *frame = FrameHost()) {
      AttachTable(frame);
      frame->Release();
      RebuildBars(false);
      ShowProjectTitle();
    }
    return S_OK;
  });
}

HRESULT iApplication::RunSingleConsistency() {
  return Guarded([&] { return AppCommands::RunConsistencyCheck(*this); });
}

HRESULT iApplication::GetMenu(HMENU *menu) {
  if (!menu) return E_POINTER;
  *menu = nullptr;
  return Guarded([&] {
    DWORD mode = 0;
    UINT number = 2;
    IProfileW *profile = NewProfile();
    if (profile && profile->GetValue(QVPROF_USERMODE, &mode, 4) == S_OK) {
      LONG value = static_cast<LONG>(mode);
      // Mode 3 gets menu 3, modes 0 to 2 get menu 2, and values outside get menu 1. The value is
      // read as signed, so 0xFFFFFFFF is -1 and gives menu 1. An unreadable mode keeps menu 2.
      number = value < 0 || value > 3 ? 1 : value == 3 ? 3 : 2;
    }
    if (profile) profile->Release();
    HMENU loaded = CoreTexts().LoadMenu(number);
    if (!loaded) return S_FALSE;
    ITranslateStringW *translator = nullptr;
    if (SUCCEEDED(QueryHostInterface(IID_ITranslateStringW, reinterpret_cast<void **>(&translator))) && translator) {
      // Translated before CompleteMenu adds its entries, so that file names and plug-in names do
      // not go through the translator.
      TranslateMenu(translator, u"kern.menu", loaded);
      translator->Release();
    }
    AppCommands::CompleteMenu(*this, loaded);
    *menu = loaded;
    return S_OK;
  });
}

HRESULT iApplication::OnCommand(IUnknown *window, UINT id) {
  return Guarded([&] {
    bool tookRange = false;
    HRESULT hr = AppCommands::Route(*this, window, id, nullptr, &tookRange);
    // Handlers of the table may change what other commands can do, so the states are refreshed
    // after S_OK. Commands of the ranges do not cause this refresh; the plug-in bar below is
    // refreshed in both cases.
    if (!tookRange && hr == S_OK) UpdateCommandStates();
    RefreshUsePluginsBar(usePlugins);
    return hr;
  });
}

HRESULT iApplication::GetCommandState(IUnknown *window, UINT id, ICommandState2 *state) {
  if (!state) return E_POINTER;
  return Guarded([&] {
    // Enabled is the starting point, and handlers disable what they have to. Those that set no
    // enabled state, such as OnExit, rely on this line.
    state->Enable(TRUE);
    bool tookRange = false;
    return AppCommands::Route(*this, window, id, state, &tookRange);
  });
}

// S_OK lets the frame close and S_FALSE keeps it open.
HRESULT iApplication::QueryClose() {
  return Guarded([&] {
    if (IsRunning() && driver && !driver->IsCancelled()) {
      int answer = MessageBoxW(MainWindow(), CoreTexts().GetString(1418), CoreTexts().GetString(1419),
                               MB_YESNO | MB_ICONQUESTION);
      if (answer == IDYES) driver->Cancel();
      // Closing is refused even after Yes: this attempt just cancels the run. Once the driver
      // reports the run as cancelled, a further attempt skips the question and goes on to the one
      // about saving.
      return S_FALSE;
    }
    return AskSaveProject() ? S_OK : S_FALSE;
  });
}

// S_OK means that no worker is set and S_FALSE that there is one, so a caller has to compare with
// S_OK and not use SUCCEEDED.
HRESULT iApplication::IsBusy() { return worker ? S_FALSE : S_OK; }

HRESULT iApplication::Start() {
  return Guarded([&] {
    // This result is what Start returns in the end, whether or not a project could be opened.
    HRESULT applied = ApplySettings();
    if (usePlugins) usePlugins->Start();
    std::u16string file = cmdLine.GetFile() ? cmdLine.GetFile() : u"";
    if (file.empty() || GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
      // The options are read only when the command line names no existing file.
      DWORD options = AppOptions();
      file.clear();
      if (options & kOptOpenLast) {
        IProfileW *profile = NewProfile();
        if (!(recent.Flags() & RecentFiles::kLoaded)) recent.Load(profile);
        if (profile) profile->Release();
        file = recent.GetFirst();
      }
      // The wizard takes precedence: if both options are set, the last project is looked up but
      // not opened. An existing file from the command line skips this whole block.
      if (options & kOptWizardAtStart) {
        AppCommands::OnNewProjectWizard(*this, nullptr, 108, nullptr);
        return applied;
      }
    }
    // Tested again because the last project may have been moved or deleted since; the program then
    // starts without one.
    if (!file.empty() && GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES) {
      String extension;
      CopyExtension(file.c_str(), extension);
      // A package goes through OpenPackage, and a file with another extension is loaded as a
      // project. The extension is compared without its dot.
      if (std::u16string(extension.Text()) == u"qvpackage")
        OpenPackage(MainWindow(), file.c_str());
      else
        LoadProject(MainWindow(), file.c_str(), true, false);
    }
    return applied;
  });
}

namespace {
// The look's normal font, the font of the rest of the window; false without a look.
bool LookNormalFont(IUnknown *host, LOGFONTW &font) {
  IDrawFrame *look = nullptr;
  if (!host || FAILED(QueryHostInterface(host, IID_IDrawFrame, reinterpret_cast<void **>(&look))) || !look)
    return false;
  HGDIOBJ normal = nullptr;
  // GetObjectW returns the number of bytes it wrote, so just a full LOGFONTW counts as read. The
  // font itself stays with the look and is not deleted here.
  bool read = look->GetFont(1, &normal) == S_OK && normal &&
              GetObjectW(normal, sizeof font, &font) == static_cast<int>(sizeof font);
  look->Release();
  return read;
}
}  // namespace

HRESULT iApplication::ApplySettings() {
  return Guarded([&] {
    IFrameHost *frame = FrameHost();
    IProfileW *profile = NewProfile();
    LOGFONTW font{};
    // Without a font of the user's the table shows its text as large as the rest of the window.
    if (frame && profile &&
        (profile->GetValue(QVPROF_TABLEFONT, &font, sizeof(font)) == S_OK || LookNormalFont(connector, font))) {
      IFrameTable *table = nullptr;
      if (SUCCEEDED(frame->QueryTableView(IID_IFrameTable, reinterpret_cast<void **>(&table))) && table) {
        int height = 0;
        // The common size replaces just the height; face and weight stay those of the chosen font.
        // Without the option, or if the look has no such measure, the font keeps its own height.
        if ((AppOptions() & kOptCommonFontSize) && QueryLookMetric(&height, connector, kOptCommonFontSize))
          font.lfHeight = height;
        table->SetFont(&font);
        table->Release();
      }
    }
    if (profile) profile->Release();
    if (frame) frame->Release();
    if (usePlugins) usePlugins->ApplySettings();
    return S_OK;
  });
}

HRESULT iApplication::ProcessCommandLine(const WCHAR *text) {
  // An empty line returns before cmdLine is cleared, so the result of an earlier command line is
  // kept.
  if (!text || !text[0]) return S_OK;
  return Guarded([&] {
    // Each command line stands alone: switches of an earlier one do not act again.
    cmdLine.Clear();
    if (!cmdLine.Parse(text)) return S_FALSE;  // neither a file nor a switch
    // Registration ends the program without opening anything.
    if (cmdLine.GetSwitch(u"register")) return RegisterFileTypes(TRUE), S_FALSE;
    if (cmdLine.GetSwitch(u"unregister")) return RegisterFileTypes(FALSE), S_FALSE;
    return S_OK;
  });
}

// ---- frame services ----

IFrameHost *iApplication::FrameHost() {
  IFrameHost *frame = nullptr;
  // The caller owns the reference and has to release it. Null means that there is no host or that
  // the host is not a frame, and the frame services below then do nothing.
  if (!host || FAILED(host->QueryInterface(IID_IFrameHost, reinterpret_cast<void **>(&frame)))) return nullptr;
  return frame;
}

HWND iApplication::MainWindow() {
  HWND window = nullptr;
  if (host) window = WindowOf(host);
  return window;
}

void iApplication::SetFrameTitle(const WCHAR *text) {
  if (IFrameHost *frame = FrameHost()) {
    frame->SetTitle(text);
    frame->Release();
  }
}

void iApplication::ShowProjectTitle() {
  IProfileW *profile = NewProfile();
  // The profile may be null and is passed on as it is. The title is copied into a string, so the
  // profile can be released before the title is used.
  std::u16string title = GetDisplayTitle(ProjectName().c_str(), profile);
  if (profile) profile->Release();
  SetFrameTitle(title.c_str());
}

void iApplication::UpdateCommandStates() {
  if (IFrameHost *frame = FrameHost()) {
    frame->UpdateCommands();
    frame->Release();
  }
}

void iApplication::RebuildFrameMenu() {
  if (IFrameHost *frame = FrameHost()) {
    frame->RebuildMenu();
    frame->Release();
  }
}

std::u16string iApplication::TranslateAppText(const WCHAR *text) {
  std::u16string out = text ? text : u"";
  ITranslateStringW *translator = nullptr;
  // Falls back to the original text whenever a translation cannot be had; a null text gives an
  // empty string.
  if (!host || !text || FAILED(host->QueryInterface(IID_ITranslateStringW, reinterpret_cast<void **>(&translator))) ||
      !translator)
    return out;
  const WCHAR *translation = nullptr;
  // Copied before the translator is released, since the translation is its memory.
  if (translator->Translate(text, u"kern.app", &translation) == S_OK && translation) out = translation;
  translator->Release();
  return out;
}

void iApplication::ShowStatus(const WCHAR *text, bool translate) {
  // While a run shows its progress window, the text goes there.
  if (driver && driver->WindowThreadRunning()) {
    // The translated string is a temporary that lives until the end of this statement, so its
    // pointer is valid during SetText.
    driver->SetText(translate ? TranslateAppText(text).c_str() : text);
    return;
  }
  IFrameHost *frame = FrameHost();
  if (!frame) return;
  IFrameStatus *status = nullptr;
  if (SUCCEEDED(frame->GetStatus(IID_IFrameStatus, reinterpret_cast<void **>(&status))) && status) {
    status->SetPaneText(nullptr, text);
    status->Release();
  }
  frame->Release();
}

DWORD iApplication::AppOptions() {
  DWORD options = 0x401;
  IProfileW *profile = NewProfile();
  // The default is set again because a failed read may have written to options. 0x401 switches on
  // opening the last project and the common font size.
  if (!profile || profile->GetValue(QVPROF_APPOPTIONS, &options, 4) != S_OK) options = 0x401;
  if (profile) profile->Release();
  return options;
}

IProfileW *iApplication::NewProfile() {
  IProfileW *profile = nullptr;
  // Each call creates a profile that the caller has to release. Null is a possible result, and
  // callers test for it before they read from it.
  if (FAILED(CreateProfile(IID_IProfileW, reinterpret_cast<void **>(&profile)))) return nullptr;
  return profile;
}

void iApplication::UseProfile(IProfileW *profile) {
  // The new reference is taken before the old one is given up, so that passing the profile already
  // in use does not destroy it. Null ends the override.
  if (profile) profile->AddRef();
  if (profileOverride) profileOverride->Release();
  profileOverride = profile;
}
