#pragma once
// What ties the windows to the engines below them: the dialogs and windows
// that an engine's hook shows or reads, and the openers of windows that sit
// in a folder above the window whose button opens them. The hooks between
// engines are app/wiring.h; a window that registers itself as an engine's
// view while it is open does so itself.

namespace zalto {

class MainWindow;
class ProgramStartupHooks;

// The confirm dialogs of the confirmation and grid-minerals runs, the
// fiducial workflows' windows, the stage map's openers for the Position
// Database and Digitize windows and its samples from the Automate window,
// and the Automate window's hiding while a generator stores its points.
// The program calls it once at start; window tests that need a hook call it
// too.
void installWindowHooks();

// What needs the main window or the desktop: the Automation Status window as
// the instrument layer's status view, and the start-up's Confirm Motors and
// Crystal Positions dialog over the main window and its question whether the
// log font is installed. Before the main window is shown.
void installMainWindowHooks(MainWindow& window, ProgramStartupHooks& hooks);

}  // namespace zalto
