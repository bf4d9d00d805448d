// windriver: the window driver for shell scripts. Each command prints its
// findings on standard output and exits 0 on success, 1 when what it waited
// for did not happen, 2 on a usage error.
#include "window_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Printed on stderr with exit code 2 when no command is given or when a command's argument count
// does not match the forms listed here.
const char Usage[] =
    "usage: windriver COMMAND ...\n"
    "  start EXE [ARGS...]                     start a program, print its process id\n"
    "  run TIMEOUT_MS EXE [ARGS...]            start a program, wait, print its exit code\n"
    "  wait-exit PID TIMEOUT_MS                wait for a process, print its exit code\n"
    "  wait-window PID CLASS CAPTION TIMEOUT_MS  print the window (\"-\": any class/caption)\n"
    "  dump HWND                               the window's text and every control\n"
    "  text HWND ID                            a control's text\n"
    "  click HWND ID | check HWND ID 0|1 | set-text HWND ID TEXT\n"
    "  sheet HWND back|next|finish|cancel      press a wizard button\n"
    "  message-box PID TIMEOUT_MS              print the open message box and its text\n"
    "  answer HWND ok|yes|no|cancel            press a message box button\n"
    "  capture HWND FILE.bmp                   save what the window shows\n"
    "  hold FILE SECONDS                       keep a file open without sharing, as a\n"
    "                                          program that uses it does\n";

// Base 0 reads both the "0x..." form that PrintHandle prints and plain decimal, so a handle
// printed by one command can be passed to the next; text that is not a number gives 0, a null
// window.
HWND ParseWindow(const char* text) {
    return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(std::strtoul(text, nullptr, 0)));
}

// Base 0 here as well: "0x10" reads as 16, and a leading zero reads as octal, so "010" is 8.
int ParseInt(const char* text) {
    return static_cast<int>(std::strtol(text, nullptr, 0));
}

// Turns the "-" placeholder into nullptr, which is passed on to WaitForTopWindow for the class or
// caption; any other text is passed through as it is.
const char* AnyWhenDash(const char* text) {
    return std::strcmp(text, "-") == 0 ? nullptr : text;
}

// Joins argv[first..argc) with single spaces and adds no quoting; for example, "a" and "b" become
// "a b". It is empty when there are no arguments from first on.
std::string JoinArguments(int argc, char** argv, int first) {
    std::string joined;
    for (int i = first; i < argc; ++i) {
        if (!joined.empty())
            joined += ' ';
        joined += argv[i];
    }
    return joined;
}

// The # flag adds the "0x" prefix, so ParseWindow reads this output back unchanged.
void PrintHandle(HWND window) {
    std::printf("%#lx\n", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(window)));
}

// Wraps a handle opened elsewhere in a wd::Process so WaitForExit can be reused. It prints the
// exit code and returns 0, or returns 1 with nothing printed when the wait fails.
int ExitCodeOf(HANDLE process, int timeoutMs) {
    wd::Process tracked;
    tracked.handle = process;
    DWORD code = 0;
    int result = 1;
    if (wd::WaitForExit(tracked, timeoutMs, &code)) {
        std::printf("%lu\n", static_cast<unsigned long>(code));
        result = 0;
    }
    return result;
}

// Prints a first line for the window itself, then one line per control: id, class, enabled or
// disabled, visible or hidden, check state and quoted text. A handle that is no longer a window
// gives exit 1.
int Dump(HWND window) {
    if (!IsWindow(window))
        return 1;
    std::printf("window %s \"%s\"\n", wd::ClassName(window).c_str(), wd::Text(window).c_str());
    for (const wd::Control& control : wd::Controls(window))
        std::printf("%d %s %s%s checked=%d \"%s\"\n", control.id, control.className.c_str(),
                    control.enabled ? "enabled" : "disabled",
                    control.visible ? " visible" : " hidden", control.checked,
                    control.text.c_str());
    return 0;
}

// An unknown button name returns 2 without printing the usage text; a known button that cannot be
// pressed returns 1.
int SheetPress(HWND sheet, const char* name) {
    static const struct {
        const char* name;
        wd::SheetButton button;
    } buttons[] = {{"back", wd::SheetBack},
                   {"next", wd::SheetNext},
                   {"finish", wd::SheetFinish},
                   {"cancel", wd::SheetCancel}};
    for (const auto& entry : buttons)
        if (std::strcmp(name, entry.name) == 0)
            return wd::PressSheetButton(sheet, entry.button) ? 0 : 1;
    return 2;
}

// Uses the same codes as SheetPress: 2 for a name outside the table, otherwise 0 or 1 from
// AnswerMessageBox.
int Answer(HWND box, const char* name) {
    static const struct {
        const char* name;
        int id;
    } buttons[] = {{"ok", IDOK}, {"yes", IDYES}, {"no", IDNO}, {"cancel", IDCANCEL}};
    for (const auto& entry : buttons)
        if (std::strcmp(name, entry.name) == 0)
            return wd::AnswerMessageBox(box, entry.id) ? 0 : 1;
    return 2;
}

} // namespace

// Each command must match both its name and its exact argument count (start and run only require a
// minimum). Anything else falls through to the usage text and exit 2.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(Usage, stderr);
        return 2;
    }
    std::string command = argv[1];
    if (command == "start" && argc >= 3) {
        wd::Process process;
        if (!wd::Start(argv[2], JoinArguments(argc, argv, 3), &process))
            return 1;
        // Prints the id that a later wait-exit or wait-window call takes as its PID.
        std::printf("%lu\n", static_cast<unsigned long>(process.id));
        return 0;
    }
    if (command == "run" && argc >= 4) {
        wd::Process process;
        if (!wd::Start(argv[3], JoinArguments(argc, argv, 4), &process))
            return 1;
        DWORD code = 0;
        if (!wd::WaitForExit(process, ParseInt(argv[2]), &code))
            return 1;
        std::printf("%lu\n", static_cast<unsigned long>(code));
        return 0;
    }
    if (command == "wait-exit" && argc == 4) {
        // SYNCHRONIZE is needed for waiting and PROCESS_QUERY_INFORMATION for reading the exit
        // code. A process that has already gone, or that cannot be opened, gives 1.
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE,
                                     static_cast<DWORD>(ParseInt(argv[2])));
        if (!process)
            return 1;
        return ExitCodeOf(process, ParseInt(argv[3]));
    }
    if (command == "wait-window" && argc == 6) {
        HWND window =
            wd::WaitForTopWindow(static_cast<DWORD>(ParseInt(argv[2])), AnyWhenDash(argv[3]),
                                 AnyWhenDash(argv[4]), ParseInt(argv[5]));
        if (!window)
            return 1;
        PrintHandle(window);
        return 0;
    }
    if (command == "dump" && argc == 3)
        return Dump(ParseWindow(argv[2]));
    if (command == "text" && argc == 4) {
        HWND control = wd::FindControl(ParseWindow(argv[2]), ParseInt(argv[3]));
        if (!control)
            return 1;
        std::printf("%s\n", wd::Text(control).c_str());
        return 0;
    }
    if (command == "click" && argc == 4)
        return wd::Click(ParseWindow(argv[2]), ParseInt(argv[3])) ? 0 : 1;
    if (command == "check" && argc == 5)
        return wd::SetCheck(ParseWindow(argv[2]), ParseInt(argv[3]), ParseInt(argv[4]) != 0) ? 0
                                                                                             : 1;
    if (command == "set-text" && argc == 5)
        return wd::SetControlText(ParseWindow(argv[2]), ParseInt(argv[3]), argv[4]) ? 0 : 1;
    if (command == "sheet" && argc == 4)
        return SheetPress(ParseWindow(argv[2]), argv[3]);
    if (command == "message-box" && argc == 4) {
        HWND box = wd::WaitForMessageBox(static_cast<DWORD>(ParseInt(argv[2])), ParseInt(argv[3]));
        if (!box)
            return 1;
        PrintHandle(box);
        // Prints two lines: the box handle for a later answer command, then the box's text.
        std::printf("%s\n", wd::MessageBoxText(box).c_str());
        return 0;
    }
    if (command == "answer" && argc == 4)
        return Answer(ParseWindow(argv[2]), argv[3]);
    if (command == "hold" && argc == 4) {
        // Share mode 0 makes any other open of the file fail for as long as this handle is held.
        HANDLE file = CreateFileA(argv[2], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 1;
        std::printf("held\n");
        // Flushes "held" before sleeping, so a script reading a pipe sees it while the file is
        // still held rather than only at exit.
        std::fflush(stdout);
        // Converts SECONDS to the milliseconds Sleep takes; for example, 3 becomes 3000.
        Sleep(static_cast<DWORD>(ParseInt(argv[3])) * 1000);
        CloseHandle(file);
        return 0;
    }
    if (command == "capture" && argc == 4)
        return wd::CaptureWindow(ParseWindow(argv[2]), argv[3]) ? 0 : 1;
    std::fputs(Usage, stderr);
    return 2;
}
