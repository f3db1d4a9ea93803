#pragma once

#include <string_view>

namespace platform {

// The signals that ask a run to stop: a break from the keyboard (SIGINT)
// and SIGTERM, SIGHUP, SIGQUIT. Their handler only notes the signal, so a
// write in progress is always finished; the run acts on it at its next
// console operation, or at once when it is blocked in an open, a read, a
// write to a pipe or a terminal, or a lock, which the signal ends
// (interrupted calls are not restarted).
//
// Installs the handler, and ignores SIGPIPE and SIGXFSZ, so that a write to
// a closed pipe or past the file-size limit fails with its error number
// instead of ending the process. A stop signal that this process was started
// with ignored (nohup, a background job) stays ignored.
void CatchStopSignals();
// While one lives, a call that may block (an open, a read or write of a
// pipe, a lock that waits) is woken up at short intervals. A stop signal that comes
// after the last look at PendingStopSignal() and before the call starts to
// wait cannot end that wait itself: the next wake-up does, and the caller,
// seeing the interrupted call, looks again. Does nothing until
// CatchStopSignals() has run.
class WakeUpsWhileBlocked {
 public:
  WakeUpsWhileBlocked();
  ~WakeUpsWhileBlocked();
  WakeUpsWhileBlocked(const WakeUpsWhileBlocked&) = delete;
  WakeUpsWhileBlocked& operator=(const WakeUpsWhileBlocked&) = delete;

 private:
  bool armed_ = false;
};

// The signal noted and not taken yet; 0 when there is none. A read of one
// variable, no system call: cheap enough to ask between any two records.
int PendingStopSignal();
// The same, and clears it.
int TakeStopSignal();
// True once a stop signal has arrived, taken or not: the run is ending, so a
// write that blocks (a full pipe, a terminal held with Ctrl-S) gives up
// instead of waiting on, also the last words of the run after the signal has
// been taken.
bool StopSignalArrived();
// Forgets every signal noted so far, taken or not: for tests that raise the
// signals one after another in one process.
void ForgetStopSignals();
// The signal's name, such as "SIGTERM".
std::string_view StopSignalName(int signal);

}  // namespace platform
