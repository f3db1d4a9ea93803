#pragma once

#include <string_view>

namespace platform {

// The signals that ask a run to stop: a break from the keyboard (SIGINT)
// and SIGTERM, SIGHUP, SIGQUIT. Their handler only notes the signal, so a
// write in progress is always finished; the run acts on it at its next
// console operation, or at once when it is blocked in an open, a read or a
// lock, which the signal ends (interrupted calls are not restarted).
//
// Installs the handler, and ignores SIGPIPE and SIGXFSZ, so that a write to
// a closed pipe or past the file-size limit fails with its error number
// instead of ending the process. A stop signal that this process was started
// with ignored (nohup, a background job) stays ignored.
void CatchStopSignals();
// The signal noted and not taken yet; 0 when there is none.
int PendingStopSignal();
// The same, and clears it.
int TakeStopSignal();
// The signal's name, such as "SIGTERM".
std::string_view StopSignalName(int signal);

}  // namespace platform
