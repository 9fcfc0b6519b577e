#pragma once

// Fills the main menu's table: every library's pages and dialogs, then the
// shell's own commands. Runs once at start-up, before the main window opens;
// a second call changes nothing.
void RegisterProgramMenuItems();
