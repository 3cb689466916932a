/*
 * Checks the command table that the protocol code exposes. Its ids climb strictly and its names
 * are unique, and each lookup by id returns the table's own entry while ids without a command give
 * null. Name lookups accept the full name in any letter case, the name without its prefix, or the
 * id written in decimal; partial names and ids followed by other characters find nothing.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "protocol/command_table.h"

namespace {

TEST(CommandTable, IdsAscendAndNamesAreUnique) {
    u32 count;
    const ProtoCommandInfo* commands = ProtoCommandTable(&count);
    ASSERT_EQ(count, kProtoCommandCount);
    std::set<std::string> names;
    for (u32 i = 0; i < count; i++) {
        // Strictly increasing ids: a duplicate or an id out of order fails here, naming the later
        // entry.
        if (i) EXPECT_LT(commands[i - 1].id, commands[i].id) << commands[i].name;
        EXPECT_TRUE(names.insert(commands[i].name).second) << commands[i].name;
        EXPECT_EQ(std::string(commands[i].name).rfind("KSTR_COMMAND_", 0), 0u) << commands[i].name;
        EXPECT_LE(commands[i].request_count, 8u) << commands[i].name;
        // Pointer equality: the lookup must hand back the entry inside the table itself.
        EXPECT_EQ(ProtoFindCommand(commands[i].id), &commands[i]);
    }
}

TEST(CommandTable, LogNamesOfIds) {
    // "???" stands for no command with that id.
    struct Case { u32 id; const char* name; } cases[] = {
        {605, "KSTR_COMMAND_ADD_BREAKPOINT_AT_ADDRESS"},
        {50, "KSTR_COMMAND_BRING_DEBUGGER_TO_FOREGROUND"},
        {705, "KSTR_COMMAND_DELETE_ALL_WATCHES"},
        {609, "KSTR_COMMAND_UPDATE_BREAKPOINT_LINE"}, // logged under 608's name
        {612, "???"},
        {0, "???"},
        {613, "???"},
        {111, "???"},
        {0xFFFFFFFFu, "???"},
        {65536 + 50, "???"},
    };
    for (const Case& c : cases) {
        const ProtoCommandInfo* command = ProtoFindCommand(c.id);
        EXPECT_STREQ(command ? command->log_name : "???", c.name) << c.id;
    }
}

TEST(CommandTable, ClientsFindCommandsByFullOrShortNameOrId) {
    struct Case { const char* text; int id; } cases[] = {
        {"KSTR_COMMAND_GET_TARGET_STATE", 300}, {"get_target_state", 300}, {"Kstr_Command_Step_Out", 311},
        {"300", 300}, {"609", 609}, {"SET_BREAKPOINT_ENABLED", 609}, {"GET_BREAKPOINT", 612},
        {"613", -1}, {"30x", -1}, {"KSTR_COMMAND_", -1}, {"", -1}, {"GET_TARGET", -1},
    };
    for (const Case& c : cases) {
        const ProtoCommandInfo* command = ProtoFindCommandByName(c.text);
        // A miss is shown as -1 so that every expected id, found or not, is one int.
        EXPECT_EQ(command ? command->id : -1, c.id) << c.text;
    }
}

} // namespace
