#pragma once
// Work that waits for the target: done right after the next stop, or after the process has exited.
#include "foundation/types.h"

// AppState::pending_stop_action, with pending_stop_argument; applied after the next stop event and
// then cleared.
enum PendingStopAction : u32 {
    kStopActionNone = 0,
    kStopActionContinue = 1,           // continue with the argument as run reason (attach with continue: 43)
    kStopActionContinueAndSignal = 2,  // continue with run reason 0, then signal and close the event handle
                                       // held in the argument (just-in-time attach)
};

// AppState::pending_exit_action, with its argument, path and flag; applied after the process-exit
// event and then cleared.
enum PendingExitAction : u32 {
    kExitActionNone = 0,
    kExitActionRelaunch = 1,     // launch the current configuration again; argument = run reason
    kExitActionLoadSession = 2,  // load the session file at pending_exit_path (owned), then retitle
    kExitActionNewSession = 3,   // SessionReset
    kExitActionAttach = 4,       // attach; argument = process id, flag = continue after attach
};

// AppState::stop_work_due. A stop event reaches the UI before the engine has finished entering the
// stopped state (it still builds call stacks and evaluates watches), and until then the engine refuses
// to continue or step. What a stop asks of the engine therefore waits until the stopped state holds.
enum DeferredStopWork : u32 {
    kStopWorkAction = 1,       // apply the pending stop action
    kStopWorkAutoStepOut = 2,  // ask the engine for the automatic step out of Source Mode
    kStopWorkWindows = 4,      // the windows that read the target again at a stop (the memory windows' pages
                               // and addresses, the columns of watches) read the stopped target
};
