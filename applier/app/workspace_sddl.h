// The security of an elevated run's workspace, in the system's security
// descriptor string form. Portable, so that what it grants is checked
// without Windows; the applier converts it where it makes the folder.
#pragma once

// Owner Administrators; an access list of its own (nothing inherited from the
// user's temporary folder) in which SYSTEM and Administrators have full
// control and authenticated users may only read and run; a high mandatory
// label that refuses writes from any lower integrity. Every part is
// inherited by the files and folders made inside.
const char* AdminWorkspaceSddl(void);
