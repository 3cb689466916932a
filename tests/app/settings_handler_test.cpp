// The settings handler: every section and key written in order, read back, and hand-edited values
// (bad syntax, out-of-range numbers) handled without harm.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/settings_handler.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "tests/app/app_fixture.h"
#include "ui/areas/area_host.h"

namespace {

using SettingsHandler = AppTest;

// Runs only the handler's own writer into a library text buffer and copies it out, so tests see
// its sections without the library's window entries. The buffer is local, so each call starts
// empty.
std::string WriteAll(const Settings* settings) {
    ImGuiTextBuffer out;
    SettingsWriteSections(settings, &out);
    return std::string(out.begin(), out.end());
}

// The section headers of a written text, in order.
std::vector<std::string> Headers(const std::string& text) {
    std::vector<std::string> headers;
    size_t at = 0;
    // The prefix "[Kestrune][" is 11 characters, so the name runs from at + 11 to the "]\n" after
    // it. For "[Kestrune][Style]\n" at 0, end is 16 and the name is the 5 characters "Style".
    // Searching on from end skips the header just taken.
    while ((at = text.find("[Kestrune][", at)) != std::string::npos) {
        size_t end = text.find("]\n", at + 11);
        headers.push_back(text.substr(at + 11, end - at - 11));
        at = end;
    }
    return headers;
}

// The lines of one section of a written text.
std::string Section(const std::string& text, const char* name) {
    std::string header = std::string("[Kestrune][") + name + "]\n";
    size_t at = text.find(header);
    if (at == std::string::npos) return "<missing>";
    at += header.size();
    // A header followed straight by the blank line that ends every section means the section has
    // no lines, as with no recent files.
    if (text[at] == '\n') return "";
    // The length runs to the first "\n\n" plus one, so the result keeps the last line's newline
    // and drops the blank line.
    return text.substr(at, text.find("\n\n", at) + 1 - at);
}

// Reads an INI text through the library, as a file would be read.
void Load(const std::string& text) { ImGui::LoadIniSettingsFromMemory(text.c_str(), text.size()); }

TEST_F(SettingsHandler, ADefaultWriteHasEverySectionInOrderEachEndedByAnEmptyLine) {
    std::string text = WriteAll(settings);
    // There are 27 headers: the four application-wide sections, then the layout ones. Only Watch-0
    // and Memory-0 sit among the other windows; the remaining watch and memory windows follow
    // LayoutOther.
    EXPECT_EQ(Headers(text),
              (std::vector<std::string>{"WindowPos", "Style", "RecentFiles", "Other", "Layout", "ThreadsWindow",
                                        "ModulesWindow", "Watch-0", "BreakpointsWindow", "CallstackWindow",
                                        "Memory-0", "RegistersWindow", "DisassemblyWindow", "OutputWindow",
                                        "LayoutOther", "Watch-1", "Watch-2", "Watch-3", "Watch-4", "Watch-5",
                                        "Watch-6", "Watch-7", "Memory-1", "Memory-2", "Memory-3", "NewSessionExprs",
                                        "Areas"}));
    // Each coordinate holds the unset value, the lowest 32-bit int, and the window is not
    // maximized.
    EXPECT_EQ(Section(text, "WindowPos"), "x=-2147483648\ny=-2147483648\nw=-2147483648\nh=-2147483648\nM=0\n");
    // No font lines without a font path.
    EXPECT_EQ(Section(text, "Style"),
              "UiStyle=1\nScrollbarSizePx=14\nShowWindowFocus=1\nShowToolbar=0\nTextForegroundClr=#DCDCDC\n"
              "TextBackgroundClr=#3F3F3F\nTextTabSpacing=4\nEvaluateOnHover=1\nTooltipDelayMs=400\n");
    EXPECT_EQ(Section(text, "RecentFiles"), "");
    EXPECT_EQ(Section(text, "Other"),
              "AutoSaveEnabled=0\nOpenLastSessionOnStartup=0\nAutoClearOutputWindow=0\nShowModuleLoad=1\n"
              "ShowModuleUnload=1\nShowThreadExit=1\nShowProcessExit=1\nAutoscroll=1\nSourceLock=0\n");
    EXPECT_EQ(Section(text, "Layout"), "O=1\n");
    EXPECT_EQ(Section(text, "ThreadsWindow"),
              "ShowWnd=1\nShowName=1\nShowModule=1\nShowFunctionName=1\nShowCallingFunctionName=1\nShowAddress=1\n"
              "ShowPriority=1\n");
    EXPECT_EQ(Section(text, "ModulesWindow"), "ShowWnd=1\nShowPath=1\nShowAddress=1\nShowSymbolFile=1\nShowStatus=1\n");
    // Watch-0 is shown by default and Watch-7 is not; their other keys match.
    EXPECT_EQ(Section(text, "Watch-0"), "ShowWnd=1\nShowType=1\nShowComment=0\nHexadecimal=0\nColumnMaj=0\n");
    EXPECT_EQ(Section(text, "Watch-7"), "ShowWnd=0\nShowType=1\nShowComment=0\nHexadecimal=0\nColumnMaj=0\n");
    EXPECT_EQ(Section(text, "BreakpointsWindow"), "ShowWnd=1\n");
    EXPECT_EQ(Section(text, "CallstackWindow"),
              "ShowWnd=1\nShowModuleName=1\nShowAddress=1\nVerbosity=2\nShowRelAddress=0\n");
    EXPECT_EQ(Section(text, "Memory-0"),
              "ShowWnd=0\nNumColumns=32\nShowDataPreview=0\nShowHexII=0\nShowAscii=1\nGreyOutZeros=1\n"
              "UpperCaseHex=1\nReadOnly=0\n");
    EXPECT_EQ(Section(text, "RegistersWindow"),
              "ShowWnd=0\nShowRIP=1\nShowGeneralPurposeRegs=1\nShowEFLAGS=1\nShowSegmentRegs=0\nShowMXCSR=0\n"
              "ShowSSE=0\nShowAVX=0\nShowAVX512=0\n");
    EXPECT_EQ(Section(text, "DisassemblyWindow"), "ShowWnd=0\nShowCodeBytes=0\nShowAddress=1\n");
    EXPECT_EQ(Section(text, "OutputWindow"), "ShowWnd=1\n");
    EXPECT_EQ(Section(text, "LayoutOther"), "StatusTextPosTop=1\nStatusTextShowPID=1\n");
    EXPECT_EQ(Section(text, "NewSessionExprs"), "");
    // Only the first 28 characters, the Splits line with its newline, are compared; the window
    // lines follow it.
    EXPECT_EQ(Section(text, "Areas").substr(0, 28), "Splits=0.3500,0.5000,0.7500\n");
    // Every section ends with one empty line, so the text ends with "\n\n".
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
}

TEST_F(SettingsHandler, TheLibraryWritesItsSectionsFirstAndOursLast) {
    // A window must be begun inside a frame for the library to hold an entry to save. The save
    // then puts the library's window entries before the handler's sections.
    ImGui::NewFrame();
    ImGui::Begin("Some Window");
    ImGui::End();
    ImGui::EndFrame();
    std::string text = ImGui::SaveIniSettingsToMemory();
    size_t library = text.find("[Window][Some Window]");
    size_t ours = text.find("[Kestrune][WindowPos]");
    ASSERT_NE(library, std::string::npos);
    ASSERT_NE(ours, std::string::npos);
    EXPECT_LT(library, ours);
}

TEST_F(SettingsHandler, ALayoutFileHasNoApplicationWideSections) {
    // With the flag cleared the handler writes a layout file. The 27 sections less the four
    // application-wide ones leave 23, starting with Layout.
    settings->application_flag = 0;
    std::vector<std::string> headers = Headers(WriteAll(settings));
    EXPECT_EQ(headers.size(), 23u);
    EXPECT_EQ(headers.front(), "Layout");
    for (const char* application : {"WindowPos", "Style", "RecentFiles", "Other"})
        EXPECT_EQ(std::find(headers.begin(), headers.end(), application), headers.end()) << application;
}

TEST_F(SettingsHandler, EveryKeyWrittenReadsBackTheSame) {
    // Every member away from its default.
    settings->WindowPos = WindowPlacement{-1200, 40, 900, 700, 1};
    strcpy(settings->ui_font.path, "Z:\\fonts\\ui.ttf");
    settings->ui_font.size = 17;
    strcpy(settings->text_font.path, "Z:\\fonts\\text.ttf");
    settings->text_font.size = 19;
    settings->UiStyle = 2;
    settings->ScrollbarSizePx = 20;
    settings->ShowWindowFocus = 0;
    settings->ShowToolbar = 1;
    settings->TextForegroundClr[0] = 1.0f;
    settings->TextBackgroundClr[2] = 0.0f;
    settings->TextTabSpacing = 8;
    settings->EvaluateOnHover = 0;
    settings->TooltipDelayMs = 250;
    settings->AutoSaveEnabled = 1;
    settings->OpenLastSessionOnStartup = 1;
    settings->AutoClearOutputWindow = 1;
    settings->ShowModuleLoad = settings->ShowModuleUnload = settings->ShowThreadExit = settings->ShowProcessExit = 0;
    settings->Autoscroll = 0;
    settings->SourceLock = 1;
    settings->output_window.ShowWnd = 0;
    settings->threads_window.ShowPriority = 0;
    settings->modules_window.ShowSymbolFile = 0;
    app->watch_windows[0].Hexadecimal = 1;
    app->watch_windows[5].ShowWnd = 1;
    app->watch_windows[7].ColumnMaj = 1;
    app->breakpoints_window_shown = 0;
    settings->call_stack_window.Verbosity = kVerbosityTopFrameDetailed;
    settings->call_stack_window.ShowRelAddress = 1;
    app->memory_windows[0].NumColumns = 8;
    app->memory_windows[3].ReadOnly = 1;
    app->memory_windows[2].ShowHexII = 1;
    settings->registers_window.ShowAVX512 = 1;
    app->disassembly.ShowWnd = 1;
    app->disassembly.ShowCodeBytes = 1;
    settings->StatusTextPosTop = 0;
    settings->StatusTextShowPID = 0;
    AreaWindowSetArea(&g_AreaHosts, "Output", kAreaSource);
    g_AreaHosts.splits.lower = 0.4f;
    // Every key above is off its default, so the comparison below fails if any one of them is not
    // read back.
    std::string first = WriteAll(settings);

    // Back to the defaults, then read what was written.
    SettingsFree(settings);
    // Settings are reset before the app state is rebuilt from them, and the area hosts go back to
    // their defaults. This way only the loaded text can bring back the changed values.
    SettingsInitDefaults(settings, app);
    AppStateDestroy(app);
    ASSERT_TRUE(AppStateInit(app, settings));
    AreaHostsSetDefault(&g_AreaHosts);
    Load(first);
    EXPECT_EQ(WriteAll(settings), first);
    EXPECT_EQ(AreaWindowArea(&g_AreaHosts, "Output"), (u32)kAreaSource);
    // Reading a font path derives the file name after the folders and marks the font for
    // rebuilding.
    EXPECT_STREQ(settings->ui_font.name_part, "ui.ttf");
    EXPECT_EQ(settings->ui_font.rebuild, 1);
}

TEST_F(SettingsHandler, ValueSyntax) {
    struct {
        const char* ini;
        std::string want;  // the section as written afterwards
        const char* section;
    } table[] = {
        // A flag is true unless its value begins with '0'; an empty value is true.
        {"[Kestrune][ThreadsWindow]\nShowWnd=0\nShowName=\nShowModule=false\n", "ShowWnd=0\nShowName=1\nShowModule=1\n",
         "ThreadsWindow"},
        // Number flags: atoi.
        {"[Kestrune][Style]\nShowToolbar=2\nShowWindowFocus=x\n", "ShowWindowFocus=0\nShowToolbar=1\n", "Style"},
        // Verbosity: '0', '1', anything else 2.
        {"[Kestrune][CallstackWindow]\nVerbosity=7\n", "Verbosity=2\n", "CallstackWindow"},
        {"[Kestrune][CallstackWindow]\nVerbosity=1x\n", "Verbosity=1\n", "CallstackWindow"},
        // WindowPos: the value must begin with a digit or '-'.
        {"[Kestrune][WindowPos]\nx=abc\ny=-1200\nM=5\n", "x=-2147483648\ny=-1200\n", "WindowPos"},
        // The Layout section's "O" takes its flag from the third character.
        {"[Kestrune][Layout]\nO=0\n", "O=0\n", "Layout"},
        // Keys match exactly, sections too (case matters); unknown ones are ignored.
        {"[Kestrune][threadswindow]\nShowWnd=0\n[Kestrune][ThreadsWindow]\nshowwnd=0\nShowWndX=0\nNoSuchKey=0\n",
         "ShowWnd=1\n", "ThreadsWindow"},
    };
    // Each row starts from defaults, so keys it does not set keep their default lines. Only the
    // wanted lines are checked, each by being found somewhere in the written section.
    for (const auto& row : table) {
        SettingsFree(settings);
        SettingsInitDefaults(settings, app);
        Load(row.ini);
        std::string section = Section(WriteAll(settings), row.section);
        for (size_t at = 0; at < row.want.size();) {
            // Every want string must end with a newline. On a missing one, find gives npos, end
            // wraps to 0 and the loop never advances.
            size_t end = row.want.find('\n', at) + 1;
            std::string line = row.want.substr(at, end - at);
            EXPECT_NE(section.find(line), std::string::npos) << row.ini << " wants " << line << " in " << section;
            at = end;
        }
    }
    SettingsFree(settings);
    SettingsInitDefaults(settings, app);
    // A negative x is kept and M=1 sets maximized; the M=5 in the table row is not checked.
    Load("[Kestrune][WindowPos]\nx=-50\nM=1\n");
    EXPECT_EQ(settings->WindowPos.x, -50);
    EXPECT_EQ(settings->WindowPos.maximized, 1);
}

TEST_F(SettingsHandler, Colours) {
    f32 c[4] = {9, 9, 9, 9};
    // Channels are byte / 255: ff gives 1.0, 80 gives 128 / 255 (about 0.502), and 00 gives 0.
    // Alpha is set to 1.
    EXPECT_TRUE(SettingsParseHexColor("#ff8000", c));
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_NEAR(c[1], 0.502f, 0.001f);
    EXPECT_FLOAT_EQ(c[2], 0.0f);
    EXPECT_FLOAT_EQ(c[3], 1.0f);
    // Blue here is 0C, which gives 12 / 255.
    EXPECT_TRUE(SettingsParseHexColor("#0A0b0Czz", c));  // either case; anything after is ignored
    EXPECT_NEAR(c[2], 12 / 255.0f, 1e-6f);
    f32 kept[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // The inputs are too short, lack a leading '#', hold a non-hex digit, are empty, or are a lone
    // '#'. Each fails, and the memcmp shows the output array is untouched.
    for (const char* bad : {"#ff80", "ff8000", "#ff80g0", "", "#"}) {
        f32 d[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        EXPECT_FALSE(SettingsParseHexColor(bad, d)) << bad;
        EXPECT_EQ(memcmp(d, kept, sizeof(d)), 0) << bad;
    }
    // A colour that does not parse leaves the setting as it was; out-of-range channels are written clamped.
    Load("[Kestrune][Style]\nTextForegroundClr=#ff80\nTextBackgroundClr=#102030\n");
    // The unparsed foreground keeps its default DC channel, 220 / 255, about 0.8627.
    EXPECT_FLOAT_EQ(settings->TextForegroundClr[0], 0.8627f);
    // Written channels are clamped to the byte range: 2.0 becomes FF, -1.0 becomes 00 and blue
    // keeps DC, giving #FF00DC. The background shows that #102030 was read in the same section.
    settings->TextForegroundClr[0] = 2.0f;
    settings->TextForegroundClr[1] = -1.0f;
    EXPECT_NE(Section(WriteAll(settings), "Style").find("TextForegroundClr=#FF00DC\nTextBackgroundClr=#102030\n"),
              std::string::npos);
}

TEST_F(SettingsHandler, HandEditedNumbersAreKeptInRange) {
    // Each value is pulled into range on reading. Sizes 0 and -5 rise to kFontSizeMin, 1000 falls
    // to kScrollbarSizeMax, and column counts 0 and 100 go to their bounds. A zero or negative
    // window size becomes the unset value rather than a minimum.
    Load("[Kestrune][Style]\nUiFontName=Z:\\f.ttf\nUiFontSizePx=0\nTextFontName=Z:\\g.ttf\nTextFontSizePx=-5\n"
         "ScrollbarSizePx=1000\nTextTabSpacing=0\nTooltipDelayMs=-3\nUiStyle=3\n"
         "[Kestrune][Memory-0]\nNumColumns=0\n[Kestrune][Memory-1]\nNumColumns=100\n"
         "[Kestrune][WindowPos]\nw=0\nh=-40\n");
    EXPECT_EQ(settings->ui_font.size, kFontSizeMin);
    EXPECT_EQ(settings->text_font.size, kFontSizeMin);
    EXPECT_EQ(settings->ScrollbarSizePx, kScrollbarSizeMax);
    EXPECT_EQ(settings->TextTabSpacing, kTabSpacingMin);
    EXPECT_EQ(settings->TooltipDelayMs, kTooltipDelayMin);
    EXPECT_EQ(settings->UiStyle, 3);  // any value other than 2 is dark: nothing to clamp
    EXPECT_EQ(app->memory_windows[0].NumColumns, kMemoryMinColumns);
    EXPECT_EQ(app->memory_windows[1].NumColumns, kMemoryColumnsMax);
    EXPECT_EQ(settings->WindowPos.width, kWindowPosDefault);
    EXPECT_EQ(settings->WindowPos.height, kWindowPosDefault);
    // A font name that does not fit the path is left out rather than cut.
    std::string long_name = "[Kestrune][Style]\nUiFontName=" + std::string(300, 'a') + "\n";
    Load(long_name);
    EXPECT_STREQ(settings->ui_font.path, "Z:\\f.ttf");
}

TEST_F(SettingsHandler, RecentFiles) {
    // The fifth line repeats the first exactly and is dropped, like the case-only match in the
    // second line. That leaves three entries from five lines; the trailing blank line ends the
    // section.
    Load("[Kestrune][RecentFiles]\nC:\\s\\a.kstr\nc:\\S\\A.KSTR\nC:\\s\\b.kstr\nC:\\s\\b.kstr\nC:\\s\\a.kstr\n\n");
    std::vector<std::string> paths;
    for (const RecentSession* r = settings->recent_sessions; r; r = r->next) paths.push_back(r->path);
    // A line equal to the first entry (ignoring case) is dropped; the same later path twice gives two entries.
    EXPECT_EQ(paths, (std::vector<std::string>{"C:\\s\\a.kstr", "C:\\s\\b.kstr", "C:\\s\\b.kstr"}));
    // The entries are linked both ways: the second entry's previous points back to the head.
    EXPECT_EQ(settings->recent_sessions->next->previous, settings->recent_sessions);
    EXPECT_EQ(Section(WriteAll(settings), "RecentFiles"), "C:\\s\\a.kstr\nC:\\s\\b.kstr\nC:\\s\\b.kstr\n");
}

TEST_F(SettingsHandler, NewSessionExpressionsFromTheSettingsButNotFromALayout) {
    Load("[Kestrune][NewSessionExprs]\ng_count\n\nargv[0],s\n");
    // The empty line is skipped and each kept line ends with a newline: 8 bytes for g_count plus
    // 10 for argv[0],s gives 18.
    ASSERT_EQ(settings->NewSessionExprs.length, 18u);
    EXPECT_EQ(std::string(settings->NewSessionExprs.text, settings->NewSessionExprs.length), "g_count\nargv[0],s\n");
    EXPECT_EQ(Section(WriteAll(settings), "NewSessionExprs"), "g_count\nargv[0],s\n");
    // Reading a layout file leaves them alone (else every load would add them again).
    SettingsSetReadingLayout(true);
    Load("[Kestrune][NewSessionExprs]\ng_count\nother\n");
    // The layout mode is turned back off right after the one load, so only that load is read as a
    // layout.
    SettingsSetReadingLayout(false);
    EXPECT_EQ(settings->NewSessionExprs.length, 18u);
}

// A hand-edited file with more than a session file may hold is read up to the same limits: 4,096 expressions,
// each cut at a character to a watch's field, and ten recent sessions.
TEST_F(SettingsHandler, ExpressionsAndRecentFilesBeyondTheLimitsAreLeftOut) {
    // The first expression is 600 'a' followed by a two-byte UTF-8 character. It is cut to 511
    // 'a', so with its newline it fills the 512 bytes checked below.
    std::string text = "[Kestrune][NewSessionExprs]\n" + std::string(600, 'a') + "\xC3\xA9\n";
    // With the first line this makes 5000 expressions. The 4096 kept are the first line and e1 to
    // e4095, so the text ends with "e4095\n".
    for (int i = 1; i < 5000; i++) text += "e" + std::to_string(i) + "\n";
    text += "\n[Kestrune][RecentFiles]\n";
    for (int i = 0; i < 12; i++) text += "C:\\s\\" + std::to_string(i) + ".kstr\n";
    Load(text);
    const NewSessionExprsText& e = settings->NewSessionExprs;
    std::string exprs(e.text, e.length);
    EXPECT_EQ(e.line_count, 4096u);
    EXPECT_EQ(exprs.substr(0, 512), std::string(511, 'a') + "\n");
    EXPECT_EQ(exprs.substr(exprs.size() - 6), "e4095\n");
    u32 recent = 0;
    for (const RecentSession* r = settings->recent_sessions; r; r = r->next) recent++;
    EXPECT_EQ(recent, kRecentSessionsMax);
    // Both cut flags record that lines were dropped on reading.
    EXPECT_EQ(e.cut, 1);
    EXPECT_EQ(settings->recent_sessions_cut, 1);
}

TEST_F(SettingsHandler, AreaLinesOutOfRangeOrMalformed) {
    Load("[Kestrune][Areas]\nSplits=2,-1,0.6\nWindow=9,Output\nWindow=2\nWindow=2,Watch 3\nWindow=x,Threads\n");
    // Splits are clamped to the range kAreaSplitMin to 1 - kAreaSplitMin: 2 falls to the top of
    // it, -1 rises to the bottom, and 0.6 is kept.
    EXPECT_FLOAT_EQ(g_AreaHosts.splits.lower, 1.0f - kAreaSplitMin);
    EXPECT_FLOAT_EQ(g_AreaHosts.splits.upper_right, kAreaSplitMin);
    EXPECT_FLOAT_EQ(g_AreaHosts.splits.lower_right, 0.6f);
    // Each Window line gives an area number, then a window name. The checks show where Output,
    // Watch 3 and Threads end after the lines with area 9, a missing name and a non-numeric area.
    EXPECT_EQ(AreaWindowArea(&g_AreaHosts, "Output"), (u32)kAreaLowerRight);
    EXPECT_EQ(AreaWindowArea(&g_AreaHosts, "Watch 3"), (u32)kAreaLowerLeft);
    EXPECT_EQ(AreaWindowArea(&g_AreaHosts, "Threads"), (u32)kAreaLowerLeft);
}

}  // namespace
