#pragma once

#include <QString>

// Values of the two-valued edition switches in the settings file.
constexpr int SwitchOn = 929;  // several account sets / network edition
constexpr int SwitchOff = 326; // one account set / single-user edition

// The one process-wide record of run-time values. Start-up, the data module,
// the login and the settings dialog write it; everything else reads it.
struct TSysVar {
    QString AppPath; // program folder, always ending in "/"
    QString DBName = QStringLiteral("默认账套");
    int DBType = SwitchOff;
    int MultiDB = SwitchOff;

    QString UserCode;
    QString UserName;
    QString UserPWD;

    QString PriceSet = QStringLiteral("0.00");
    QString CountSet = QStringLiteral("0.00");
    QString MoneySet = QStringLiteral("0.00");

    QString DefaultEmp;
    int ManType = 0;
    int FontSize = 8;
    int AutoSpCode = 1;
    int AutoEmpCode = 1;
    int AutoCusCode = 1;
    QString IME;
    int SavedPopPrint = 0;
    int SaveAndSh = 0;
    // 1 = a goods item entered on a note takes the price its customer last
    // paid for it (when there is one) instead of its delivery price.
    int UseLastPrice = 0;
    int OutIfTip = 0;
    int IfLogin = 0;
    QString LastLoginUser = QStringLiteral("admin");
    int AutoBackup = 0;
    QString AutoDir;
    int FirstRun = 0;
    QString HelpFile;

    QString CompanyName;
    QString CompanyAddr;
    QString CompanyPhone;
    QString CompanyFax;
    QString CompanyMan;
    QString CompanyEmail;

    bool isNetworkEdition() const { return DBType == SwitchOn; }
    // Full paths of files under the program folder.
    QString path(const QString &relative) const { return AppPath + relative; }
    QString iniFileName() const { return AppPath + QStringLiteral("SysSet.ini"); }
};

extern TSysVar SysVar;

// Reads the two edition switches from SysSet.ini into SysVar (326 when the
// file, the section or the key is missing, and for any value but 929; MultiDB
// also takes 1 for on). With
// DBType 929 the account-set list is always offered, so MultiDB becomes 929.
void ReadEditionSwitches();
