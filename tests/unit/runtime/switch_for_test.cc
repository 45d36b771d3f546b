// Switches of the door's state made for a scope: back when the scope ends, and back before the
// shutdown when the program ends inside it; the shutdown's one run on every ending.
#include "door/runtime/switch_for.h"

#include <gtest/gtest.h>

#include <functional>

#include "door/base/ending.h"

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

// The stack has unwound when the shutdown runs: every switch is back, and what the shutdown
// changes itself stays. A guard's end that itself ends the program (caught there) changes
// neither the exit code nor the one run of the shutdown.
TEST_F(SwitchForTest, AnEndingPutsEverySwitchBackBeforeTheShutdown) {
  int state = 0;
  int shutdowns = 0;
  int state_at_shutdown = -1;
  int ending_code_at_shutdown = -1;
  struct EndsWhileUnwinding {
    ~EndsWhileUnwinding() {
      try {
        EndProgram(9);
      } catch (const ProgramExit&) {
      }
    }
  };
  RegisterShutdown([&] {
    ++shutdowns;
    state_at_shutdown = state;
    ending_code_at_shutdown = EndingCode();
    state = 7;
  });
  const int code = RunUntilExit([&] {
    const SwitchFor<int> outer(state, 1);
    const EndsWhileUnwinding ends;
    const SwitchFor<int> inner(state, 2);
    EndProgram(3);
  });
  EXPECT_EQ(3, code);
  EXPECT_EQ(1, shutdowns);
  EXPECT_EQ(0, state_at_shutdown);
  EXPECT_EQ(3, ending_code_at_shutdown);
  EXPECT_EQ(7, state);
}

// The shutdown runs once on every ending that has one registered, never on a body that returns,
// and an ending inside the shutdown gives its own code without a second run.
TEST_F(SwitchForTest, TheShutdownRunsOnceAfterEachEnding) {
  struct Case {
    const char* name;
    std::function<void()> body;
    bool shutdown_ends;
    int code, shutdowns, ending_code;
  };
  const Case cases[] = {
      {"body returns", [] {}, false, 0, 0, 0},
      {"ends with 0", [] { EndProgram(0); }, false, 0, 1, 0},
      {"ends with 101", [] { EndProgram(101); }, false, 101, 1, 101},
      {"shutdown fails", [] { EndProgram(0); }, true, 5, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int shutdowns = 0;
    RegisterShutdown([&] {
      ++shutdowns;
      if (c.shutdown_ends) EndProgram(5);
    });
    EXPECT_EQ(c.code, RunUntilExit(c.body));
    EXPECT_EQ(c.shutdowns, shutdowns);
    EXPECT_EQ(c.ending_code, EndingCode());
    // Once run, the shutdown is spent: a later ending finds none to run.
    if (c.shutdowns == 1) {
      EXPECT_EQ(2, RunUntilExit([] { EndProgram(2); }));
      EXPECT_EQ(1, shutdowns);
    }
  }
}

}  // namespace
}  // namespace bk
