// The class names of the applier's own windows, by which its tests and
// tools find them. Plain macros.
#pragma once

// The full-screen background behind the wizard.
#define BACKGROUND_WINDOW_CLASS "quv"
// The splash bitmap shown while the package is unpacked.
#define SPLASH_WINDOW_CLASS "Splash"
