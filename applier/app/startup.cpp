// The message loop of the program.
#include <windows.h>

#include <commctrl.h>

#include "app/startup.h"
#include "core/state.h"

int RunMessageLoop(void) {
    MSG message;
    BOOL got;
    // GetMessageA returns -1 on error, so 0 (WM_QUIT) and -1 are told apart.
    while ((got = GetMessageA(&message, NULL, 0, 0)) != 0) {
        if (got == -1) {
            return 0;
        }
        // Nonzero means the wizard handled it already; dispatching would act twice.
        if (WizardWindow != NULL &&
            SendMessageA(WizardWindow, PSM_ISDIALOGMESSAGE, 0, (LPARAM)&message) != 0) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return (int)message.wParam;
}
