#include "sysvar.h"

#include "inifile.h"

TSysVar SysVar;

void ReadEditionSwitches()
{
    int multiDB = SwitchOff;
    int dbType = SwitchOff;
    const IniFile ini(SysVar.iniFileName());
    if (ini.sectionExists(QStringLiteral("SysSet"))) {
        multiDB = ini.readInteger(QStringLiteral("SysSet"), QStringLiteral("MultiDB"), SwitchOff);
        dbType = ini.readInteger(QStringLiteral("SysSet"), QStringLiteral("DBType"), SwitchOff);
    }
    // Only 929 switches anything on; any other value counts as 326, except
    // that the account-set list also takes 1 for "on", as people write it.
    SysVar.MultiDB = multiDB == SwitchOn || multiDB == 1 ? SwitchOn : SwitchOff;
    SysVar.DBType = dbType == SwitchOn ? SwitchOn : SwitchOff;
    if (SysVar.DBType == SwitchOn)
        SysVar.MultiDB = SwitchOn;
}
