// The segment grid over the editor document, both asking the run's segment filter: typing,
// pasting and a dropped move change a segment exactly when the document takes the change,
// and the undo stack keeps an item only for a change made.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>
#include <interfaces/checkrun.h>

#include "document/document.h"
#include "document/segrecord.h"
#include "fakes.h"
#include "grid/dragdrop.h"
#include "grid/editview.h"
#include "gridfakes.h"
#include "mainwnd/cliptext.h"

namespace grideditchecktest {

// The grid's host: the run's filter is the document host's, everything else the fakes'.
class SharedFilterHost final : public bUnk, public IHostDepends {
 public:
  // Both pointers are kept raw without AddRef, so the two fakes must outlive this host.
  SharedFilterHost(gridfakes::FakeHost *inner, edtest::FakeHost *filter) : inner(inner), filter(filter) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // Answering for IHostDepends here keeps the caller on this object; its host queries then pass
    // through the routing below.
    if (ppv && IsEqualGuid(riid, IID_IHostDepends)) {
      *ppv = static_cast<IHostDepends *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    // Only the filter query goes to the document's host, so grid and document get their answer
    // from one editAnswer. The undo stack and other services still come from the grid's own fakes.
    if (IsEqualGuid(riid, IID_IProcessFilter)) return filter->QueryHostInterface(riid, ppv);
    return inner->QueryHostInterface(riid, ppv);
  }
  gridfakes::FakeHost *inner;  // not held
  edtest::FakeHost *filter;    // not held
};

enum class Edit { kTyping, kPaste, kDroppedMove };

TEST(GridDocumentEditCheck, TheGridChangesASegmentExactlyWhenTheDocumentTakesTheChange) {
  struct Case {
    const char *what;
    HRESULT answer;
    Edit edit;
    std::u16string target;  // of the segment afterwards
    // A dropped move counts two edits, as the text is both inserted and removed; a refused one
    // must leave the count at 0, not half done.
    LONG writes;            // the document's edit count
  } const cases[] = {
      {"typing, 0", S_OK, Edit::kTyping, u"keins", 1},
      {"typing, a failure", E_FAIL, Edit::kTyping, u"keins", 1},
      {"typing, 1", S_FALSE, Edit::kTyping, u"eins", 0},
      {"paste, 0", S_OK, Edit::kPaste, u"pqeins", 1},
      {"paste, a failure", E_FAIL, Edit::kPaste, u"pqeins", 1},
      {"paste, 1", S_FALSE, Edit::kPaste, u"eins", 0},
      {"moved by a drop, 0", S_OK, Edit::kDroppedMove, u"inse", 2},
      {"moved by a drop, a failure", E_FAIL, Edit::kDroppedMove, u"inse", 2},
      {"moved by a drop, 1", S_FALSE, Edit::kDroppedMove, u"eins", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto *modules = new CFilterModules;
    iDocument *document = nullptr;
    CreateDocument(&document, modules);
    modules->Release();
    ASSERT_NE(document, nullptr);
    auto *file = new edtest::FakeFilter({{u"one", u"eins", {}, {}}});
    document->AddFileWithFilter(u"a", u"", nullptr, static_cast<IImportFilter *>(file));
    auto *documentHost = new edtest::FakeHost;
    documentHost->refuseEdits = true;
    // Of the three answers only S_FALSE refuses the edit. E_FAIL is expected to let it through
    // just as S_OK does.
    documentHost->editAnswer = c.answer;
    document->SetHost(static_cast<IHostDepends *>(documentHost));
    document->OpenFiles();
    document->Rebuild();

    auto *view = new iEditView;
    auto *fakes = new gridfakes::FakeHost(true);
    auto *host = new SharedFilterHost(fakes, documentHost);
    view->SetHost(static_cast<IHostDepends *>(host));
    EDITEVENT_FILES files{static_cast<IEditDocument *>(document), 0, nullptr};
    // The after-event is sent only when OnEvent returns exactly S_OK; any other success code skips
    // it.
    if (view->OnEvent(nullptr, EDITEVENT_FILESLOADED, &files) == S_OK)
      view->OnAfterEvent(nullptr, EDITEVENT_FILESLOADED, &files);
    // This is a reference into the view's selection, so the assignments here and in the drop case
    // move the real caret.
    TEXT_POSITION &caret = view->SelectionObject()->Caret();
    caret.row = 0;
    caret.column = TEXTPOS_TARGET;
    caret.anchor = caret.caret = 0;

    switch (c.edit) {
      case Edit::kTyping: view->OnChar(u'k', 0); break;
      case Edit::kPaste:
        // The clipboard has to be filled before the command reads it.
        ASSERT_EQ(PutClipboardText(u"pq", 2), S_OK);
        EXPECT_EQ(view->HandleCommand(205, nullptr), S_OK);
        break;
      case Edit::kDroppedMove: {
        // "e" dragged to the end of "eins".
        TEXT_POSITION drag;
        InitPosition(&drag);
        drag.row = 0;
        drag.column = TEXTPOS_TARGET;
        drag.anchor = 0;
        drag.caret = 1;
        // The caret is the drop point, counted in the text before the move: "eins" with 0 to 1
        // dragged to 4 becomes "inse".
        caret.anchor = caret.caret = 4;
        auto *item = new iUndoDropText(view, u"e", 1, drag);
        // The edit is attempted inside Do, so a refusal must also keep the item off the stack.
        fakes->undo->Do(item);
        item->Release();
        break;
      }
    }
    // The expected undo count follows from the target text: "keins" differs from "eins" and needs
    // one item, an unchanged "eins" none.
    const bool changes = c.target != u"eins";
    EXPECT_EQ(file->segments[0].target, c.target) << "the document";
    EXPECT_EQ(view->GetRangeText(0, false, 0, INT_MAX), c.target) << "the grid";
    EXPECT_EQ(fakes->undo->Count(), changes ? 1u : 0u) << "an item only for a change made";
    EXPECT_EQ(document->EditCount(), c.writes);

    // The view lets go of its host first, and the host is released before the fakes it points to
    // without holding.
    view->SetHost(nullptr);
    view->Release();
    fakes->Close();
    host->Release();
    fakes->Release();
    document->SetHost(nullptr);
    document->Release();
    documentHost->Release();
    file->Release();
  }
}

}  // namespace grideditchecktest
