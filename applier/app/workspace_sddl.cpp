#include "app/workspace_sddl.h"

// Each piece says who, and why; "OICI" hands the entry down to files (OI)
// and folders (CI) made inside, so everything unpacked gets the same.
#define WORKSPACE_OWNER "O:BA"
// "P": protected, so that no entry of the user's temporary folder, where the
// user has full control, is inherited.
#define WORKSPACE_ACCESS_LIST "D:P"
#define WORKSPACE_FULL_CONTROL_SYSTEM "(A;OICI;FA;;;SY)"
#define WORKSPACE_FULL_CONTROL_ADMINISTRATORS "(A;OICI;FA;;;BA)"
// Read and run, nothing else: a program of the user that opens the read-me
// for the Finish page, or is asked to show it, must be able to read it, and
// nothing in the package is secret from the user who has the package.
#define WORKSPACE_READ_USERS "(A;OICI;GRGX;;;AU)"
// No write up: a process below high integrity cannot write here, whatever
// an access list might grant it.
#define WORKSPACE_LABEL "S:(ML;OICI;NW;;;HI)"

const char* AdminWorkspaceSddl(void) {
    return WORKSPACE_OWNER WORKSPACE_ACCESS_LIST WORKSPACE_FULL_CONTROL_SYSTEM
        WORKSPACE_FULL_CONTROL_ADMINISTRATORS WORKSPACE_READ_USERS WORKSPACE_LABEL;
}
