// The POSIX terminal's signals. A signal the game acts on in its own flow (an
// ending signal, a suspend, a continue, a resize) is only written into a pipe by its
// handler; the terminal's waits poll that pipe beside the terminal, take the numbers
// one at a time and act on each where any call is safe. Only the crash signals are
// acted on inside the handler, with async-signal-safe calls alone. Process-wide, as
// signal dispositions are: one terminal takes them at a time.
#pragma once

#include <poll.h>

namespace console {

// Opens the pipe the handlers write into; false when it cannot be opened.
bool OpenSignalPipe();

// Takes every signal the game acts on whose action is the default one: signals the
// shell had us ignore (nohup, a background job) stay ignored, and one a library has
// taken stays its own. `restart`: whether system calls the signals interrupt go on by
// themselves (off when the game writes to a shared, blocking descriptor: then a write
// the terminal does not take returns at the signal, and the signal is acted on).
void TakeSignals(bool restart);

// Puts back every disposition TakeSignals and TakeCrashSignals changed and closes
// the pipe (for a terminal that is given up before the process ends, as in tests).
void GiveBackSignals();

// Whether TakeSignals took `signo`: only those are acted on.
bool IsTaken(int signo);

// Whether `signo` has its default action now.
bool IsDefault(int signo);

// The next signal to act on: an ending signal as soon as one came, whatever waits
// in the pipe before it (a storm of suspends or resizes must not hold up a kill);
// otherwise the next number in the pipe, oldest first; 0 when none is. One at a time,
// so that a wait inside the handling of one still wakes for those behind it.
int TakeSignal();

// The ending signal that came, without taking it; 0 while none has.
int EndingSignal();

// Takes `signo` again after it was handed to its default action (a suspend).
void RetakeSignal(int signo, bool restart);

// Polls `terminal` beside the signal pipe for up to `ms` (-1: without limit) and
// returns poll's result; `signalled` says whether signal numbers wait in the pipe.
int PollBesideSignals(struct pollfd& terminal, int ms, bool& signalled);

// Hands `signo` to its default action at once, unblocked and with the handler taken
// off: the process dies (or stops, for SIGTSTP) as the shell expects from it.
void ActAsDefault(int signo);

// Dies by `signo`; a signal whose default is not death ends the process with status
// 128 + signo.
[[noreturn]] void DieBy(int signo);

// Installs the crash handlers (faults, abort, traps) on a stack of their own: each
// calls `giveBack` once, with async-signal-safe calls alone, then lets the crash go on
// to whoever had the signal before (the default: death with a core).
void TakeCrashSignals(void (*giveBack)() noexcept);

}  // namespace console
