// How the builder's process holds its memory.
#pragma once

// Makes every block of 256 KiB or more its own mapping, handed back to the
// system when freed. The large blocks (files, the suffix index, the patch
// data) are made and freed on worker threads, each with a heap of its own
// under glibc, and that allocator's moving threshold kept them there once
// freed, out of reach of the main thread's later work: 36 MB at the peak of
// a build of a 3.2 MB file instead of 24. Elsewhere it does nothing.
void HandLargeBlocksBackWhenFreed();
