/*
 * Binds four menu keys to forms: the operator manager as a page, the other three as dialogs.
 */
#include "usersmenu.h"

#include "locksys.h"
#include "menutable.h"
#include "modpwd.h"
#include "modwenti.h"
#include "usermanager.h"

void Users::registerMenuItems()
{
    MenuTable::addPage<TfrmUserManager>("mmOperMan");
    MenuTable::addDialog<TfrmModPWD>("mmModPas");
    MenuTable::addDialog<TfrmModWenTi>("mmModWenTi");
    MenuTable::addDialog<TfrmLockSys>("mmLock");
}
