#include "platform/testing/memory_terminal.h"

#include <gtest/gtest.h>

#include "program_test_support.h"

namespace platform {
namespace {

// A break set for a console operation is pending from the operation before
// it on, and looking at it takes nothing away.
TEST(MemoryTerminal, PendingBreakIsTheOneTheNextOperationTakes) {
  testing_support::TempDir temp;
  MemoryTerminal terminal;
  terminal.BreakAtOperation(3, {BreakKind::kSignal, 15, "SIGTERM"});
  EXPECT_FALSE(terminal.PendingBreak());
  EXPECT_FALSE(terminal.TakeBreak());
  EXPECT_FALSE(terminal.PendingBreak());
  EXPECT_FALSE(terminal.TakeBreak());
  EXPECT_EQ(terminal.PendingBreak().signal_name, "SIGTERM");
  EXPECT_EQ(terminal.PendingBreak().kind, BreakKind::kSignal);
  EXPECT_EQ(terminal.TakeBreak().signal, 15);
  EXPECT_FALSE(terminal.PendingBreak());
  EXPECT_FALSE(terminal.TakeBreak());
}

}  // namespace
}  // namespace platform
