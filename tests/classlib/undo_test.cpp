// The undo stack: doing, undoing and redoing actions, and a failing action leaving the
// stack as it was.
#include <gtest/gtest.h>

#include <string>
#include "objects/undo.h"

namespace {

// Appends its letter to the target's log on every execution; fails while told to.
struct Log : bUnk {
  std::string text;
};

class Step : public iUndoItem {
 public:
  explicit Step(char letter) : letter(letter) {}
  // Doing, undoing and redoing all arrive here, so the log gains the same letter each time and
  // shows the order of executions. A failing call returns before it writes.
  HRESULT Execute(IUnknown *target) override {
    if (fail) return E_ABORT;
    static_cast<Log *>(target)->text += letter;
    return S_OK;
  }
  // Lets the tests check that the stack takes and returns its references.
  LONG Count() const { return refcount.load(); }
  char letter;
  bool fail = false;
};

class Undo : public ::testing::Test {
 protected:
  void SetUp() override {
    stack = new iUndo;
    log = new Log;
    stack->SetTarget(log);
    for (char c : {'a', 'b', 'c'}) steps.push_back(new Step(c));
  }
  // The stack goes first so that it returns its references; each step must then be left with only
  // the fixture's own. The log, as the target, is released last.
  void TearDown() override {
    stack->Release();
    for (Step *s : steps) {
      EXPECT_EQ(s->Count(), 1) << "the stack gave back every reference of " << s->letter;
      s->Release();
    }
    log->Release();
  }
  Step &S(int i) { return *steps[i]; }
  iUndo *stack = nullptr;
  Log *log = nullptr;
  std::vector<Step *> steps;
};

TEST_F(Undo, AnEmptyStackHasNothingToUndoOrRedo) {
  EXPECT_EQ(stack->Undo(), E_FAIL);
  EXPECT_EQ(stack->Redo(), E_FAIL);
  EXPECT_EQ(stack->CanUndo(), S_FALSE);
  EXPECT_EQ(stack->CanRedo(), S_FALSE);
  EXPECT_EQ(stack->Add(nullptr), E_POINTER);
  EXPECT_EQ(stack->Do(nullptr), E_POINTER);
}

TEST_F(Undo, AddOfTheTopItemKeepsOneEntry) {
  ASSERT_EQ(stack->Add(&S(0)), S_OK);
  // Adding the item already on top changes nothing: a single Undo then empties the undo side.
  ASSERT_EQ(stack->Add(&S(0)), S_OK);
  EXPECT_EQ(stack->Count(), 1u);
  EXPECT_EQ(log->text, "") << "Add executes nothing";
  ASSERT_EQ(stack->Undo(), S_OK);
  EXPECT_EQ(stack->CanUndo(), S_FALSE);
  EXPECT_EQ(stack->CanRedo(), S_OK);
}

TEST_F(Undo, UndoAndRedoRunTheItemsInTurn) {
  ASSERT_EQ(stack->Do(&S(0)), S_OK);
  ASSERT_EQ(stack->Do(&S(1)), S_OK);
  ASSERT_EQ(stack->Undo(), S_OK);
  ASSERT_EQ(stack->Undo(), S_OK);
  ASSERT_EQ(stack->Redo(), S_OK);
  // a and b are done, b and a undone, a redone. One item is in effect, hence position 1.
  EXPECT_EQ(log->text, "abbaa");
  EXPECT_EQ(stack->Position(), 1u);
}

TEST_F(Undo, DoAfterTwoUndosDropsTheUndoneItems) {
  for (int i = 0; i < 2; ++i) ASSERT_EQ(stack->Do(&S(i)), S_OK);
  ASSERT_EQ(stack->Undo(), S_OK);
  ASSERT_EQ(stack->Undo(), S_OK);
  ASSERT_EQ(stack->Do(&S(2)), S_OK);
  // The two undone items are replaced by the new one. Only the fixture's reference to the first
  // remains.
  EXPECT_EQ(stack->Count(), 1u);
  EXPECT_EQ(stack->CanRedo(), S_FALSE);
  EXPECT_EQ(S(0).Count(), 1) << "dropped items are released";
}

TEST_F(Undo, AFailingDoKeepsTheRedoBranch) {
  for (int i = 0; i < 2; ++i) ASSERT_EQ(stack->Do(&S(i)), S_OK);
  ASSERT_EQ(stack->Undo(), S_OK);
  ASSERT_EQ(stack->Undo(), S_OK);
  S(2).fail = true;
  // The redo branch may be dropped only after the new action has succeeded. Here it fails, so both
  // undone items stay and can be redone.
  EXPECT_EQ(stack->Do(&S(2)), E_ABORT);
  EXPECT_EQ(stack->Count(), 2u);
  EXPECT_EQ(stack->Position(), 0u);
  ASSERT_EQ(stack->Redo(), S_OK);
  ASSERT_EQ(stack->Redo(), S_OK);
  EXPECT_EQ(log->text, "abbaab");
}

TEST_F(Undo, DoOfTheTopItemRecordsOneEntryPerExecution) {
  ASSERT_EQ(stack->Do(&S(0)), S_OK);
  // Failing: the earlier entry of the same item stays, with its reference.
  S(0).fail = true;
  EXPECT_EQ(stack->Do(&S(0)), E_ABORT);
  EXPECT_EQ(stack->Count(), 1u);
  // One reference is the fixture's, the other the stack's. A failed Do must not release the
  // reference of the earlier entry.
  EXPECT_EQ(S(0).Count(), 2) << "the stack still holds its one reference";
  // Succeeding: a second entry, so that undoing reverses both executions.
  S(0).fail = false;
  // Unlike Add, Do makes a second entry for the same top item; two executions and two undos give
  // four letters.
  ASSERT_EQ(stack->Do(&S(0)), S_OK);
  EXPECT_EQ(stack->Count(), 2u);
  ASSERT_EQ(stack->Undo(), S_OK);
  EXPECT_EQ(stack->CanUndo(), S_OK);
  ASSERT_EQ(stack->Undo(), S_OK);
  EXPECT_EQ(log->text, "aaaa");
}

TEST_F(Undo, AFailingUndoOrRedoLeavesThePosition) {
  ASSERT_EQ(stack->Do(&S(0)), S_OK);
  S(0).fail = true;
  // The position moves only when the item succeeds: it stays 1 after a failed Undo and 0 after a
  // failed Redo.
  EXPECT_EQ(stack->Undo(), E_ABORT);
  EXPECT_EQ(stack->Position(), 1u);
  S(0).fail = false;
  ASSERT_EQ(stack->Undo(), S_OK);
  S(0).fail = true;
  EXPECT_EQ(stack->Redo(), E_ABORT);
  EXPECT_EQ(stack->Position(), 0u);
  S(0).fail = false;
  ASSERT_EQ(stack->Clear(), S_OK);
  EXPECT_EQ(stack->Count(), 0u);
}

TEST_F(Undo, AfterAddAndUndoOnlyRedoIsPossible) {
  ASSERT_EQ(stack->Add(&S(1)), S_OK);
  ASSERT_EQ(stack->Undo(), S_OK);
  EXPECT_EQ(stack->CanUndo(), S_FALSE);
  EXPECT_EQ(stack->CanRedo(), S_OK);
  // The base class answers E_NOTIMPL, so an item has to override Execute to do anything.
  EXPECT_EQ(iUndoItem().Execute(nullptr), E_NOTIMPL);
}

}  // namespace
