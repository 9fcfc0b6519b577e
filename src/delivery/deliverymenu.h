#pragma once

namespace Delivery {
// The note register of the main menu.
void registerMenuItems();
} // namespace Delivery
