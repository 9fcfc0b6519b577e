/*
 * Registers the master-data menu entries with MenuTable. Three items open pages and one opens a
 * dialog. Four more share TfrmGroup, and each of those runs it with its own list number.
 */
#include "mastermenu.h"

#include "editspclass.h"
#include "group.h"
#include "menutable.h"
#include "zlcustom.h"
#include "zlemployee.h"
#include "zlsp.h"

void MasterData::registerMenuItems()
{
    MenuTable::addPage<TfrmZlCustom>("mmCustom");
    MenuTable::addPage<TfrmZlEmployee>("mmEmp");
    MenuTable::addPage<TfrmZlSp>("mmSpInfo");
    MenuTable::addDialog<TfrmEditSpClass>("mmCls");
    // The simple named lists share one dialog, told which list to edit.
    const std::pair<const char *, int> namedLists[] = {
        {"mmSpKG", 3}, {"mmDW", 5}, {"mmMoneyType", 6}, {"mmShType", 7}};
    for (const auto &[item, list] : namedLists) {
        const int which = list;
        // The number is captured by value, so each command keeps its own. The dialog is built on
        // each run and destroyed when the command returns.
        MenuTable::addCommand(QString::fromLatin1(item), [which](QWidget *mainWindow) {
            TfrmGroup dialog(mainWindow);
            dialog.ShowME(which);
        });
    }
}
