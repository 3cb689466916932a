/*
 * Installs each group of command handlers into one table, then stores the shell that the window
 * commands go through.
 */
#include "protocol/command_handlers.h"

#include "protocol/handlers_internal.h"

void ProtoInstallCommandHandlers(ProtoHandlerTable* table, const ProtoShell* shell) {
    ProtoInstallWindowHandlers(table);
    ProtoInstallSessionHandlers(table);
    ProtoInstallFileHandlers(table);
    ProtoInstallTargetHandlers(table);
    ProtoInstallBreakpointHandlers(table);
    ProtoInstallWatchHandlers(table);
    table->shell = shell;
}
