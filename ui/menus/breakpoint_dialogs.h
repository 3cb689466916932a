#pragma once
// The four modal dialogs that create and edit breakpoints: function (with a choice among the name's
// overloads), source line (edit only), address and processor. Their titles change between the creating
// and the editing wording; the part after "###" keeps each popup's identity. They edit the dialog
// buffers of AppState (filled by BreakpointDialogLoad for an edit) and the edited breakpoint's id.
#include "foundation/types.h"

struct AppState;
struct ImGuiInputTextCallbackData;

// The popups' identities, for OpenPopup in the scope where the dialogs are drawn.
constexpr const char* kFunctionDialogId = "###wndfnbp";
constexpr const char* kSourceDialogId = "###wndslbp";
constexpr const char* kAddressDialogId = "###wndadbp";
constexpr const char* kProcessorDialogId = "###wndprbp";

// Each draws its dialog while it is open and returns whether it is open. A request to open one
// (BreakpointDialogBuffers::open_request) is taken by the dialog of that kind in its own id scope.
bool ShowFunctionBreakpointDialog(AppState* app);
bool ShowSourceBreakpointDialog(AppState* app);
bool ShowAddressBreakpointDialog(AppState* app);
bool ShowProcessorBreakpointDialog(AppState* app);
// The four in the frame's order; true when any of them is open.
bool ShowBreakpointDialogs(AppState* app);

// The function-name field's character callback: every typed character hides the overload list.
int FunctionBreakpointInputCallback(ImGuiInputTextCallbackData* data);


// What OK does in each dialog, on the dialog buffers; true when the dialog closes. False: it stays
// open with everything typed, either for the choice among the function's overloads now shown, or
// refused, with the reason in BreakpointDialogBuffers::refusal, shown in the dialog (an empty name or
// expression, a line below 1, a new address 0, a processor size other than 1, 2, 4 or 8, a processor
// breakpoint while the target runs, a record that could not be made). An edited breakpoint that no
// longer exists is left alone and the dialog closes.
bool FunctionDialogConfirm(AppState* app);
bool SourceDialogConfirm(AppState* app);
bool AddressDialogConfirm(AppState* app);
bool ProcessorDialogConfirm(AppState* app);
// Why the processor dialog's OK waits.
constexpr const char* kProcessorDialogRunningText = "OK waits until the target stops.";
// Closing a dialog by Cancel (or Escape, or its close box): no edited breakpoint, no overload list, the
// expression emptied.
void BreakpointDialogClose(AppState* app);
// True while the processor dialog's OK can act: not while the target runs (its address expression
// could not be evaluated, and the breakpoint would be lost).
bool ProcessorDialogCanConfirm(const AppState* app);
