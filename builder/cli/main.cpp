// tarvelion-builder: makes self-applying update packages.
#include "cli/commands.h"

int main(int argc, char** argv) {
    return RunBuilder(argc, argv);
}
