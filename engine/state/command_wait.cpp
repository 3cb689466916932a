#include "engine/state/engine_state.h"

u32 dbg_wait_for_command(HANDLE* handshake, u32* continue_status) {
    SetEvent(handshake[kHandshakeStopped]);
    // The first signalled handle in this order wins, and only it is consumed.
    HANDLE order[8] = {
        handshake[kHandshakeContinue],      handshake[kHandshakeEndRun],
        handshake[kHandshakeReevaluateWatches], handshake[kHandshakeThreadsChanged],
        handshake[kHandshakeFrameSelected], handshake[kHandshakeRegisterContextSet],
        handshake[kHandshakeCallStackOption], handshake[kHandshakeThreadNames],
    };
    DWORD woken = WaitForMultipleObjects(8, order, FALSE, INFINITE);
    u32 command = kCommandWaitFailed;
    switch (woken) {
    case WAIT_OBJECT_0 + 0: command = kCommandContinue; break;
    case WAIT_OBJECT_0 + 1: command = kCommandEndRun; break;
    case WAIT_OBJECT_0 + 2: command = kCommandReevaluateWatches; break;
    case WAIT_OBJECT_0 + 3: command = kCommandThreadsChanged; break;
    case WAIT_OBJECT_0 + 4: command = kCommandFrameSelected; break;
    case WAIT_OBJECT_0 + 5:
        // A context set while stopped makes the pending exception continue as handled.
        command = kCommandThreadsChanged;
        if (continue_status) *continue_status = DBG_CONTINUE;
        break;
    case WAIT_OBJECT_0 + 6: command = kCommandCallStackOption; break;
    case WAIT_OBJECT_0 + 7: command = kCommandThreadNames; break;
    default: break;
    }
    if (command == kCommandContinue || command == kCommandEndRun || command == kCommandWaitFailed)
        ResetEvent(handshake[kHandshakeStopped]);
    return command;
}

void engine_request_resume(EngineState* state) {
    // The target counts as running from the request on: a test of the stopped state made before the
    // debug thread has taken the request must not see the stop that is being left.
    ResetEvent(state->handshake[kHandshakeStopped]);
    SetEvent(state->handshake[kHandshakeContinue]);
}
