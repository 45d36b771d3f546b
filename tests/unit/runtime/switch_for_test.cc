// Switches of the door's state made for a scope: back when the scope ends, and back before the
// shutdown when the program ends inside it.
#include "door/runtime/switch_for.h"

#include <gtest/gtest.h>

#include "door/runtime/ending.h"

namespace bk {
namespace {

class SwitchForTest : public ::testing::Test {
 protected:
  void TearDown() override { RegisterShutdown(nullptr); }
};

TEST_F(SwitchForTest, NestedSwitchesOfOneValueComeBackInTurn) {
  int state = 0;
  {
    const SwitchFor<int> outer(state, 1);
    {
      const SwitchFor<int> inner(state, 2);
      EXPECT_EQ(2, state);
      EXPECT_EQ(1, inner.Saved());
    }
    EXPECT_EQ(1, state);
  }
  EXPECT_EQ(0, state);
}

// The shutdown finds every switch undone, innermost first, and what it changes itself stays: the
// guards' ends while the program unwinds undo nothing a second time.
TEST_F(SwitchForTest, AnEndingUndoesEverySwitchOnceBeforeTheShutdown) {
  int state = 0;
  int resumes = 0;
  int state_at_shutdown = -1;
  int resumes_at_shutdown = -1;
  RegisterShutdown([&] {
    state_at_shutdown = state;
    resumes_at_shutdown = resumes;
    state = 7;
  });
  const int code = RunProgramBody([&] {
    const SwitchFor<int> outer(state, 1);
    const ScopedUndo resume([&] { ++resumes; });
    const SwitchFor<int> inner(state, 2);
    EndProgram(3);
  });
  EXPECT_EQ(3, code);
  EXPECT_EQ(0, state_at_shutdown);
  EXPECT_EQ(1, resumes_at_shutdown);
  EXPECT_EQ(7, state);
  EXPECT_EQ(1, resumes);
}

}  // namespace
}  // namespace bk
