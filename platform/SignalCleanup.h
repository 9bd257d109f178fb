// What a run leaves behind when SIGINT, SIGTERM or SIGHUP ends it: nothing.
// Files registered here are removed and a terminal line registered here is
// erased by the signal handler, which then lets the signal end the process
// as it would have without a handler (the shell sees the usual status).
#pragma once

#include <cstddef>
#include <string>

namespace ostrane {

// Installs the handlers (once per process; later calls do nothing).
void InstallSignalCleanup();

// Signals stay pending while one of these lives, so that a file is never
// created without being registered, nor renamed while still registered.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    bool held_;
};

// A file removed by the handler while the registration lives.  Paths longer
// than the handler's fixed room (or more files at once than it has slots
// for) are not registered; such a file survives a signal as SIGKILL leaves
// it.
class RemoveOnSignal {
public:
    explicit RemoveOnSignal(const std::string& path);
    ~RemoveOnSignal();
    RemoveOnSignal(const RemoveOnSignal&) = delete;
    RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;

private:
    int slot_;
};

// The line of `length` characters that a progress indicator shows on the
// terminal descriptor fd; 0 when none is shown.  The handler overwrites it
// with blanks.
void SetLineToEraseOnSignal(int fd, std::size_t length);

} // namespace ostrane
