#include "platform/stop_signals.h"

#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "program_test_support.h"

namespace platform {
namespace {

// A read that nothing would end, as after a stop signal that came just
// before it: the wake-ups end it soon, and they are no stop themselves.
TEST(WakeUpsWhileBlocked, EndAWaitThatNoSignalEnds) {
  testing_support::CaughtStopSignals caught;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Should the wake-ups not come, the read gets a byte after a while, and
  // the test fails instead of waiting for ever.
  std::promise<void> done;
  std::thread rescue([writer = ends[1], over = done.get_future()] {
    if (over.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
      // A byte that is not written leaves the read waiting for ever, so its
      // failure is named; a wake-up that interrupts the write is retried.
      ssize_t written;
      do {
        written = write(writer, "x", 1);
      } while (written == -1 && errno == EINTR);
      EXPECT_EQ(written, 1) << "the byte that ends the read was not written: " << std::strerror(errno);
    }
  });
  ssize_t n;
  int error;
  const auto start = std::chrono::steady_clock::now();
  {
    WakeUpsWhileBlocked wake_ups;
    char byte;
    n = read(ends[0], &byte, 1);
    error = errno;
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(n, -1);
  EXPECT_EQ(error, EINTR);
  EXPECT_LT(waited, std::chrono::seconds(1));
  EXPECT_EQ(PendingStopSignal(), 0);
  // Nothing wakes the process once the waiting call is over.
  struct itimerval timer {};
  ASSERT_EQ(getitimer(ITIMER_REAL, &timer), 0);
  EXPECT_EQ(timer.it_value.tv_sec, 0);
  EXPECT_EQ(timer.it_value.tv_usec, 0);
  done.set_value();
  rescue.join();
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
}  // namespace platform
