#pragma once

namespace MasterData {
// The master-data pages and dialogs of the main menu.
void registerMenuItems();
} // namespace MasterData
