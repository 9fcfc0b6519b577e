/*
 * Registers the TfrmSXCH page with the main menu under mmSXCH.
 */
#include "deliverymenu.h"

#include "menutable.h"
#include "sxch.h"

void Delivery::registerMenuItems()
{
    MenuTable::addPage<TfrmSXCH>("mmSXCH");
}
