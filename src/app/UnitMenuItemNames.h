#pragma once

// Screen readers take a menu item's text as its name. Some items carry
// blanks after their text (the menu's layout as designed); those are named
// by their text without the blanks, and shown as they are.

// Installs the naming once for the whole program; later calls do nothing.
void InstallTrimmedMenuItemNames();
