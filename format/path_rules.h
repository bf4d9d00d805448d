// What makes a path component name the file it spells on Windows: the one
// rule for the names of the attachment archive (files in the workspace) and
// the paths of the patch data (files in the destination). Portable: no
// Windows header, so the applier, the builder's tests and the fuzzers share it.
#pragma once
#include <stddef.h>

// The room of a path with its zero in the platform's ANSI calls and the
// applier's buffers (MAX_PATH): a path holds at most PathRoom - 1 characters.
enum { PathRoom = 260 };

// 1 when Windows opens a component of this name as a device, not a file:
// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0 to COM9 and LPT0 to LPT9, and COM
// and LPT with the superscript digits 1, 2 and 3 of the ANSI code page (bytes
// 0xB9, 0xB2, 0xB3). Any letter case; the extension does not matter, nor do
// blanks before it ("nul.txt", "CON .log", "com1..x" are devices).
int IsDeviceName(const char* name, size_t length);

// 1 when Windows takes this byte in a file name: no control character and
// none of \ / : < > " | ? * (the first three separate paths or streams).
int IsNameCharacter(unsigned char c);

// 1 when a component of length characters names the file it spells: not
// empty, not ending in a dot or a blank (Windows strips them, so "a." makes
// "a", and "." and ".." name folders), and no device name.
int IsFaithfulName(const char* name, size_t length);
