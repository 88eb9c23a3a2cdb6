// The segment grid from JScript (bin/jscript.dll, the grid a named item): the Selection
// object moves to a segment and selects a range of its target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/editview.h"
#include "gridfakes.h"
#include "support/script_env.h"

namespace gridscripttest {

// The cases run in order against one grid, so each starts from the selection the one before it
// left. With segment 1 current, Target(2, 6) takes characters 2 to 5 of "a target", which is
// "targ"; Target(5) gives one place and so an empty text. The rows are 0 to 2, so setting the
// segment to 3 fails.
TEST(GridScript, TheSelectionsSegmentAndTargetFromAScript) {
  auto *view = new iEditView;
  auto *host = new gridfakes::FakeHost(true);
  view->SetHost(static_cast<IHostDepends *>(host));
  std::vector<gridfakes::FAKE_ROW> rows(3);
  rows[0] = {u"s0", u"t0", {}, {}, 0, u""};
  rows[1] = {u"s1", u"a target", {}, {}, 1, u""};
  rows[2] = {u"s2", u"t2", {}, {}, 2, u""};
  auto *document = new gridfakes::FakeDocument(rows);
  EDITEVENT_FILES files{static_cast<IEditDocument *>(document), 0, nullptr};
  if (view->OnEvent(nullptr, EDITEVENT_FILESLOADED, &files) == S_OK)
    view->OnAfterEvent(nullptr, EDITEVENT_FILESLOADED, &files);
  {
    // The script lives in its own block so that it is destroyed before the view, host and document
    // are released below.
    qvtest::Script script;
    ASSERT_NE(script.engine, nullptr);
    IDispatch *grid = nullptr;
    ASSERT_EQ(view->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&grid)), S_OK);
    script.site->AddItem(u"grid", grid);
    grid->Release();
    ASSERT_EQ(script.engine->AddNamedItem(u"grid", SCRIPTITEM_ISVISIBLE), S_OK);
    const struct {
      const char16_t *code, *result;
    } cases[] = {
        {u"grid.Selection.Segment", u"0"},
        {u"grid.Selection.Segment = 1; grid.Selection.Segment", u"1"},
        {u"grid.Selection.Target(2, 6); grid.Selection.Text", u"targ"},
        {u"grid.Selection.Target(5); grid.Selection.Text", u""},
        {u"grid.Selection.Segment = 3", u"failed"},
        {u"grid.Selection.Segment", u"1"},
    };
    for (const auto &c : cases) EXPECT_EQ(script.EvalText(c.code), c.result) << qvtest::Utf8(c.code);
  }
  // The refused move to segment 3 must leave the caret's row at 1, seen here from the C++ side as
  // well.
  EXPECT_EQ(view->SelectionObject()->Caret().row, 1);
  view->Release();
  host->Close();
  host->Release();
  document->Release();
}

}  // namespace gridscripttest
