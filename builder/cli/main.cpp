// tarvelion-builder: makes self-applying update packages.
#include "cli/commands.h"
#include "cli/process_memory.h"

int main(int argc, char** argv) {
    HandLargeBlocksBackWhenFreed();
    return RunBuilder(argc, argv);
}
