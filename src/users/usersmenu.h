#pragma once

namespace Users {
// Operators, passwords and the lock of the main menu.
void registerMenuItems();
} // namespace Users
