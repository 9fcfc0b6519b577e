#include "tdm.h"

#include "accountsetfile.h"
#include "base64.h"
#include "clock.h"
#include "inifile.h"
#include "progress.h"
#include "prompter.h"
#include "schema.h"
#include "sysvar.h"
#include "transaction.h"
#include "wanlookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>

Tdm *dm = nullptr;

const QString Tdm::ConnectionName = QStringLiteral("ADOCon");
const QString Tdm::MakerWebAddress = QStringLiteral("http://www.movanta.cn");

std::function<void()> Tdm::netConfigHook;
std::function<QStringList()> Tdm::inputMethodsHook;

namespace {

const QString SecSysSet = QStringLiteral("SysSet");
const QString SecFloatSet = QStringLiteral("FloatSet");
const QString SecServer = QStringLiteral("Servercfg");
const QString DefaultWebUrl = QStringLiteral("link.movanta.cn");
constexpr int MaxRunningNumber = 99999;

QString errorOf(const QSqlQuery &q)
{
    return q.lastError().text();
}

} // namespace

QStringList InstalledInputMethods()
{
    if (Tdm::inputMethodsHook)
        return Tdm::inputMethodsHook();
    QStringList found;
    for (const char *name : {"fcitx5", "fcitx", "ibus"}) {
        const QString n = QString::fromLatin1(name);
        if (!QStandardPaths::findExecutable(n).isEmpty())
            found << n;
    }
    return found;
}

Tdm::Tdm(QObject *parent) : QObject(parent), m_dialect(SqlDialect::create(SqlDialect::Backend::SQLite))
{
    dsQryZlEmployee =
        makeDataSet(QStringLiteral("dsQryZlEmployee"), QStringLiteral("SELECT * FROM ZlEmployee"));
    dsQryZlCustom = makeDataSet(QStringLiteral("dsQryZlCustom"), QStringLiteral("SELECT * FROM ZlCustom"));
    dsQrySp = makeDataSet(QStringLiteral("dsQrySp"), QStringLiteral("SELECT * FROM ZlSpInfo"));
    dsQrySelectSp = makeDataSet(QStringLiteral("dsQrySelectSp"), QStringLiteral("SELECT * FROM ZLSpInfo"));
    dsQrySXCH1 = makeDataSet(QStringLiteral("dsQrySXCH1"),
                             QStringLiteral("SELECT *,(YsMoney-GetedMoney) AS NoGet  FROM SXCH"));
    dsQrySXCH2 = makeDataSet(QStringLiteral("dsQrySXCH2"), QStringLiteral("SELECT * FROM SXCH_2"));
    dsQryCountNotGet = makeDataSet(QStringLiteral("dsQryCountNotGet"),
                                   QStringLiteral("SELECT *,(YsMoney-GetedMoney) AS NoGet  FROM SXCH"));
    dsQrySXCHDetail = makeDataSet(
        QStringLiteral("dsQrySXCHDetail"),
        QStringLiteral(
            "SELECT a.sxnote,a.BillCode ,\r\n    a.dDate ,\r\n    a.UnitCode ,\r\n    a.TheUnit ,\r\n"
            "    c.spclass,\r\n    a.SXMan ,\r\n    a.DBillCode ,\r\n   a.MoneyType,\r\n  a.SHtYPE,\r\n"
            "    a.ISSH,\r\n    b.SpCode ,\r\n    b.SpName ,\r\n    b.SpKg ,\r\n    b.SpDw ,\r\n"
            "    b.SpQty ,\r\n    b.SpPrice ,\r\n    b.SpMoney ,\r\n    b.SpNote  \r\n"
            "    FROM SXCH a, SXCH_2 b,zlspinfo c  WHERE a.BillCode=b.BillCode and b.spcode=c.spcode  "));
    dsQryDaySale = makeDataSet(QStringLiteral("dsQryDaySale"), QString());
    dsQryMonthSale = makeDataSet(QStringLiteral("dsQryMonthSale"), QString());
    dsQryYearSale = makeDataSet(QStringLiteral("dsQryYearSale"), QString());
    dsQryKHDetail = makeDataSet(QStringLiteral("dsQryKHDetail"), QString());
    dsQryEmpSum = makeDataSet(QStringLiteral("dsQryEmpSum"), QString());
    dsSpQtySum = makeDataSet(QStringLiteral("dsSpQtySum"), QString());
    dsQryYsSum = makeDataSet(QStringLiteral("dsQryYsSum"), QString());
    dsQryYfSum = makeDataSet(QStringLiteral("dsQryYfSum"), QString());
    dsQryUser = makeDataSet(QStringLiteral("dsQryUser"), QStringLiteral("SELECT * FROM ZlUserInfo"));
    dsQryQueryPrice = makeDataSet(QStringLiteral("dsQryQueryPrice"), QString());
    dsQrySpClass = makeDataSet(QStringLiteral("dsQrySpClass"), QStringLiteral("SELECT * FROM ZlSpClass"));
    ADO_Pop = makeDataSet(QStringLiteral("ADO_Pop"), QString());
    ADOQUer = makeDataSet(QStringLiteral("ADOQUer"), QString());
    dsQryBase = makeDataSet(QStringLiteral("dsQryBase"), QString());
    dsQryShare = makeDataSet(QStringLiteral("dsQryShare"), QString());
}

Tdm::~Tdm()
{
    dropConnection();
    if (dm == this)
        dm = nullptr;
}

DataSet *Tdm::makeDataSet(const QString &name, const QString &sql)
{
    auto *ds = new DataSet(name, sql, this);
    m_dataSets << ds;
    return ds;
}

DataSet *Tdm::dataSet(const QString &name) const
{
    for (DataSet *ds : m_dataSets)
        if (ds->name() == name)
            return ds;
    return nullptr;
}

void Tdm::bindDataSets()
{
    const QSqlDatabase db = ADOCon();
    for (DataSet *ds : std::as_const(m_dataSets))
        ds->setDatabase(db);
}

QSqlDatabase Tdm::ADOCon() const
{
    return QSqlDatabase::database(ConnectionName, false);
}

bool Tdm::isConnected() const
{
    return QSqlDatabase::contains(ConnectionName) && ADOCon().isOpen();
}

void Tdm::closeConnection()
{
    if (!QSqlDatabase::contains(ConnectionName))
        return;
    for (DataSet *ds : std::as_const(m_dataSets))
        ds->close();
    QSqlDatabase db = ADOCon();
    if (db.isOpen())
        db.close();
}

bool Tdm::reopenConnection(QString *error)
{
    if (isConnected())
        return true;
    QSqlDatabase db = ADOCon();
    if (!db.isValid() || !db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    // The log mode stays with the file; the sync level is the connection's own.
    if (m_dialect->backend() == SqlDialect::Backend::SQLite) {
        QSqlQuery pragma(db);
        pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    return true;
}

bool Tdm::DataModuleCreate()
{
    SysVar.HelpFile = SysVar.AppPath + QStringLiteral("Help/index.html");
    QString error;
    if (SysVar.DBType == SwitchOn) {
        if (!ConnToMSSQL2000(&error)) {
            ShowError(error, QStringLiteral("错误提示"));
            if (netConfigHook)
                netConfigHook();
            return false;
        }
        SetDBTimeOut();
    } else {
        if (!ConnToAccess(&error)) {
            ShowError(error, QStringLiteral("错误提示"));
            return false;
        }
    }
    InitVar();
    return true;
}

QString Tdm::accountSetFile() const
{
    return SysVar.AppPath + QStringLiteral("data/") + SysVar.DBName.trimmed() + QStringLiteral(".db");
}

void Tdm::dropConnection()
{
    // The datasets hold handles of the connection; they let go first so
    // the connection can really be removed.
    for (DataSet *ds : std::as_const(m_dataSets)) {
        ds->close();
        ds->setDatabase(QSqlDatabase());
    }
    if (QSqlDatabase::contains(ConnectionName)) {
        {
            QSqlDatabase db = QSqlDatabase::database(ConnectionName, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(ConnectionName);
    }
    m_connectedFile.clear();
}

bool Tdm::openSqlite(const QString &file, QString *error)
{
    dropConnection();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), ConnectionName);
    db.setDatabaseName(file);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
    m_dialect = SqlDialect::create(SqlDialect::Backend::SQLite);
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    // SQLite opens anything; the first read tells whether the file is an
    // account set of this program.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT UserCode FROM ZlUserInfo LIMIT 1"))) {
        if (error)
            *error = errorOf(probe);
        probe.finish();
        db.close();
        return false;
    }
    probe.finish();
    // A note save is a handful of small writes in one transaction; with a
    // write-ahead log and a sync at checkpoints instead of at every commit it
    // does not wait for the disk each time. A power cut may lose the last
    // commits, never the file's consistency.
    QSqlQuery pragma(db);
    pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    pragma.finish();
    pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    pragma.finish();
    m_connectedFile = file;
    bindDataSets();
    return true;
}

bool Tdm::ConnToAccess(QString *error)
{
    const QString file = accountSetFile();
    if (!QFileInfo::exists(file)) {
        if (error)
            *error = QStringLiteral("账套文件不存在，不能启动应用程序！请您与软件开发商联系") +
                     MakerWebAddress + QStringLiteral("。");
        return false;
    }
    QString why;
    if (!openSqlite(file, &why)) {
        dropConnection();
        if (error)
            *error = QStringLiteral("连接系统数据库发生错误，不能启动应用程序，请您重新启动！\r\n") + why;
        return false;
    }
    return true;
}

bool Tdm::openServerConnection(const QString &connectionName, const QString &database, ProgressNote &note,
                               const QString &lookupText, const QString &afterLookup, QString *why)
{
    const IniFile ini(SysVar.iniFileName());
    const int linkFlag = ini.readInteger(SecServer, QStringLiteral("LinkFlag"), 1);
    QString address;
    if (linkFlag == 1 || linkFlag == 3) {
        address = ini.readString(SecServer, QStringLiteral("ServerIP"), QString());
    } else if (linkFlag == 2) {
        if (!lookupText.isEmpty())
            note.setText(lookupText);
        const WanLookup::Result r = WanLookup::resolve(
            ini.readString(SecServer, QStringLiteral("WEBURL"), DefaultWebUrl),
            ini.readString(SecServer, QStringLiteral("WanUser"), QString()),
            DecodePassword(ini.readString(SecServer, QStringLiteral("WanPsw"), QString())));
        address = r.address;
        if (!r.message.isEmpty())
            ShowError(r.message, QStringLiteral("错误提示"));
        if (!afterLookup.isEmpty())
            note.setText(afterLookup);
    }

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(address.trimmed());
    bool portOk = false;
    const int port = ini.readString(SecServer, QStringLiteral("ServerPort"), QStringLiteral("5432"))
                         .trimmed()
                         .toInt(&portOk);
    db.setPort(portOk ? port : -1);
    db.setUserName(
        ini.readString(SecServer, QStringLiteral("LoginNetName"), QStringLiteral("postgres")).trimmed());
    db.setPassword(DecodePassword(ini.readString(SecServer, QStringLiteral("PWD"), QString())).trimmed());
    db.setDatabaseName(database);
    db.setConnectOptions(QStringLiteral("connect_timeout=15"));
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);

    QString reason;
    // An address that is not one (a failed lookup) must not fall back to the
    // local socket, which an empty host name would mean.
    if (address.trimmed().isEmpty() || address == WanLookup::InvalidAddress)
        reason = QStringLiteral("无效的服务器地址：") + address.trimmed();
    else if (!db.open())
        reason = db.lastError().text();
    if (reason.isEmpty())
        return true;
    db.close();
    if (why)
        *why = reason;
    return false;
}

bool Tdm::ConnToMSSQL2000(QString *error)
{
    ProgressNote note(QStringLiteral("正在连接到指定账套..."));
    dropConnection();
    m_dialect = SqlDialect::create(SqlDialect::Backend::PostgreSQL);
    QString why;
    if (!openServerConnection(ConnectionName, SysVar.DBName.trimmed(), note, QString(), QString(), &why)) {
        dropConnection();
        if (error)
            *error = QStringLiteral("连接到远程服务器失败，请正确配置服务器信息。\r\n") + why;
        return false;
    }
    m_connectedFile.clear();
    bindDataSets();
    return true;
}

void Tdm::SetDBTimeOut()
{
    if (m_dialect->backend() != SqlDialect::Backend::PostgreSQL || !isConnected())
        return;
    QSqlQuery q(ADOCon());
    q.exec(QStringLiteral("SET statement_timeout = 0"));
}

void Tdm::InitVar()
{
    IniFile ini(SysVar.iniFileName());
    if (!ini.exists()) {
        ini.beginUpdate();
        ini.writeString(SecFloatSet, QStringLiteral("PriceSet"), QStringLiteral("0.00"));
        ini.writeString(SecFloatSet, QStringLiteral("CountSet"), QStringLiteral("0."));
        ini.writeString(SecFloatSet, QStringLiteral("MoneySet"), QStringLiteral("0.00"));
        ini.writeInteger(SecSysSet, QStringLiteral("SavedPopPrint"), 0);
        ini.writeInteger(SecSysSet, QStringLiteral("SaveAndSh"), 0);
        ini.writeString(SecSysSet, QStringLiteral("DefaultEmp"), QString());
        ini.writeInteger(SecSysSet, QStringLiteral("FontSize"), 8);
        ini.writeInteger(SecSysSet, QStringLiteral("MultiDB"), SwitchOff);
        ini.writeInteger(SecSysSet, QStringLiteral("OutIfTip"), 0);
        ini.writeInteger(SecSysSet, QStringLiteral("IfLogin"), 0);
        ini.writeInteger(SecSysSet, QStringLiteral("ManType"), 0);
        ini.writeInteger(SecSysSet, QStringLiteral("AutoBackup"), 0);
        ini.writeString(SecSysSet, QStringLiteral("AutoDir"), SysVar.AppPath + QStringLiteral("Backup"));
        ini.writeInteger(SecSysSet, QStringLiteral("FirstRun"), 0);
        ini.writeInteger(SecSysSet, QStringLiteral("DBType"), SwitchOff);
        ini.writeInteger(SecSysSet, QStringLiteral("AutoSpCode"), 1);
        ini.writeInteger(SecSysSet, QStringLiteral("AutoEmpCode"), 1);
        ini.writeInteger(SecSysSet, QStringLiteral("AutoCusCode"), 1);
        ini.writeString(SecSysSet, QStringLiteral("LastLoginUser"), QStringLiteral("admin"));
        ini.writeInteger(SecServer, QStringLiteral("LinkFlag"), 1);
        ini.writeString(SecServer, QStringLiteral("ServerIP"), QStringLiteral("127.0.0.1"));
        ini.writeString(SecServer, QStringLiteral("LoginNetName"), QStringLiteral("postgres"));
        ini.writeString(SecServer, QStringLiteral("PWD"), QString());
        ini.writeString(SecServer, QStringLiteral("UKEY"), QString());
        // A folder that refuses the file leaves the defaults in force.
        if (!ini.endUpdate())
            std::fprintf(stderr, "SysSet.ini: %s\n", qPrintable(ini.errorString()));
    }

    SysVar.PriceSet = ini.readString(SecFloatSet, QStringLiteral("PriceSet"), QStringLiteral("0.00"));
    SysVar.MoneySet = ini.readString(SecFloatSet, QStringLiteral("MoneySet"), QStringLiteral("0.00"));
    SysVar.CountSet = ini.readString(SecFloatSet, QStringLiteral("CountSet"), QStringLiteral("0.00"));
    SysVar.IME = GetIME();
    SysVar.MultiDB = ini.readInteger(SecSysSet, QStringLiteral("MultiDB"), SwitchOff);
    SysVar.ManType = ini.readInteger(SecSysSet, QStringLiteral("ManType"), 0);
    SysVar.OutIfTip = ini.readInteger(SecSysSet, QStringLiteral("OutIfTip"), 0);
    SysVar.IfLogin = ini.readInteger(SecSysSet, QStringLiteral("IfLogin"), 0);
    SysVar.AutoBackup = ini.readInteger(SecSysSet, QStringLiteral("AutoBackup"), 0);
    SysVar.LastLoginUser =
        ini.readString(SecSysSet, QStringLiteral("LastLoginUser"), QStringLiteral("admin"));
    SysVar.FirstRun = ini.readInteger(SecSysSet, QStringLiteral("FirstRun"), 0);
    SysVar.DBType = ini.readInteger(SecSysSet, QStringLiteral("DBType"), SwitchOff);
    SysVar.FontSize = ini.readInteger(SecSysSet, QStringLiteral("FontSize"), 8);
    SysVar.DefaultEmp = ini.readString(SecSysSet, QStringLiteral("DefaultEmp"), QString());
    SysVar.AutoSpCode = ini.readInteger(SecSysSet, QStringLiteral("AutoSpCode"), 1);
    SysVar.AutoEmpCode = ini.readInteger(SecSysSet, QStringLiteral("AutoEmpCode"), 1);
    SysVar.AutoCusCode = ini.readInteger(SecSysSet, QStringLiteral("AutoCusCode"), 1);
    SysVar.AutoDir =
        ini.readString(SecSysSet, QStringLiteral("AutoDir"), SysVar.AppPath + QStringLiteral("Backup"));
    SysVar.SavedPopPrint = ini.readInteger(SecSysSet, QStringLiteral("SavedPopPrint"), 0);
    SysVar.SaveAndSh = ini.readInteger(SecSysSet, QStringLiteral("SaveAndSh"), 0);

    dsQryBase->setSql(QStringLiteral("SELECT * FROM ZlCompany"));
    if (dsQryBase->open() && !dsQryBase->isEmpty()) {
        SysVar.CompanyName = dsQryBase->text(QStringLiteral("CompanyName"));
        SysVar.CompanyAddr = dsQryBase->text(QStringLiteral("CompanyAddr"));
        SysVar.CompanyPhone = dsQryBase->text(QStringLiteral("CompanyPhone"));
        SysVar.CompanyFax = dsQryBase->text(QStringLiteral("CompanyFax"));
        SysVar.CompanyMan = dsQryBase->text(QStringLiteral("CompanyMan"));
        SysVar.CompanyEmail = dsQryBase->text(QStringLiteral("CompanyEmail"));
    }
    dsQryBase->close();
}

QString Tdm::GetIME()
{
    const IniFile ini(SysVar.iniFileName());
    const QString ime = ini.readString(SecSysSet, QStringLiteral("IME"), QString());
    if (!ime.isEmpty())
        return ime;
    const QStringList installed = InstalledInputMethods();
    return installed.isEmpty() ? QString() : installed.first().trimmed();
}

QString Tdm::GetDefaultEmp()
{
    if (SysVar.ManType != 0)
        return SysVar.UserName;
    dsQryBase->setSql(QStringLiteral("SELECT EmpName FROM ZlEmployee WHERE EmpName=:sName"));
    dsQryBase->bindValue(QStringLiteral(":sName"), SysVar.DefaultEmp.trimmed());
    QString name;
    if (dsQryBase->open() && !dsQryBase->isEmpty())
        name = dsQryBase->value(QStringLiteral("EmpName")).toString();
    dsQryBase->close();
    return name;
}

bool Tdm::HaveValue(const QString &tableName, const QString &fieldName, const QString &fieldValue)
{
    const QString table = tableName.trimmed();
    const QString field = fieldName.trimmed();
    if (!Schema::isKnownColumn(table, field))
        return false;
    dsQryBase->setSql(m_dialect->limit(QStringLiteral("SELECT %1 FROM %2 WHERE %1=:v").arg(field, table), 1));
    dsQryBase->bindValue(QStringLiteral(":v"), fieldValue.trimmed());
    const bool found = dsQryBase->open() && !dsQryBase->isEmpty();
    dsQryBase->close();
    return found;
}

QString Tdm::GetSpField(const QString &spCode, const QString &spField)
{
    const QString field = spField.trimmed();
    if (!Schema::isKnownColumn(QStringLiteral("ZlSpInfo"), field))
        return QString();
    dsQryBase->setSql(
        m_dialect->limit(QStringLiteral("SELECT %1 FROM ZlSpInfo WHERE SpCode=:sCode").arg(field), 1));
    dsQryBase->bindValue(QStringLiteral(":sCode"), spCode);
    QString value;
    if (dsQryBase->open() && !dsQryBase->isEmpty())
        value = dsQryBase->value(field).toString();
    dsQryBase->close();
    return value;
}

bool Tdm::hasAnyRow(const QString &table, const QString &column)
{
    dsQryBase->setSql(m_dialect->limit(QStringLiteral("SELECT %1 FROM %2").arg(column, table), 1));
    const bool found = dsQryBase->open() && !dsQryBase->isEmpty();
    dsQryBase->close();
    return found;
}

bool Tdm::CheckCus()
{
    return hasAnyRow(QStringLiteral("ZlCustom"), QStringLiteral("CusCode"));
}

bool Tdm::CheckSp()
{
    return hasAnyRow(QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"));
}

bool Tdm::CheckEmp()
{
    return hasAnyRow(QStringLiteral("ZlEmployee"), QStringLiteral("EmpCode"));
}

QString Tdm::nextCode(const QString &tableName, const QString &fieldName, const QString &prefix,
                      int digitsFrom, const QString &separator, bool *ok, QString *error)
{
    *ok = false;
    const QString table = tableName.trimmed();
    const QString field = fieldName.trimmed();
    if (!Schema::isKnownColumn(table, field)) {
        if (error)
            *error = QStringLiteral("未知的表或字段：%1.%2").arg(table, field);
        return QString();
    }
    // The highest stored code with this prefix. A range on the code's own
    // (byte-ordered) index finds it without reading every row.
    QString upper = prefix;
    upper[upper.size() - 1] = QChar(upper.at(upper.size() - 1).unicode() + 1);
    dsQryBase->setSql(m_dialect->limit(
        QStringLiteral("SELECT %1 AS MAXNO FROM %2 WHERE %1 >= :lo AND %1 < :hi ORDER BY %1 DESC")
            .arg(field, table),
        1));
    dsQryBase->bindValue(QStringLiteral(":lo"), prefix);
    dsQryBase->bindValue(QStringLiteral(":hi"), upper);
    if (!dsQryBase->open()) {
        if (error)
            *error = dsQryBase->lastError();
        return QString();
    }
    const QString maxNo = dsQryBase->isEmpty() ? QString() : dsQryBase->text(QStringLiteral("MAXNO"));
    dsQryBase->close();
    if (maxNo.isEmpty()) {
        *ok = true;
        return prefix + separator + QStringLiteral("00001");
    }
    const QString digits = maxNo.mid(digitsFrom, 5);
    bool isNumber = !digits.isEmpty();
    for (QChar c : digits)
        isNumber = isNumber && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!isNumber) {
        if (error)
            *error = QStringLiteral("无法从编号“%1”读出流水号。").arg(maxNo);
        return QString();
    }
    const int n = digits.toInt() + 1;
    if (n > MaxRunningNumber) {
        if (error)
            *error = QStringLiteral("编号“%1”已达到最大流水号99999，不能再生成新的编号。").arg(maxNo);
        return QString();
    }
    *ok = true;
    return prefix + separator + QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0'));
}

QString Tdm::GetAutoCode(const QString &tableName, const QString &fieldName, const QString &header,
                         QString *error)
{
    const QString prefix = header.trimmed();
    if (tableName.trimmed().isEmpty() || fieldName.trimmed().isEmpty() || prefix.isEmpty())
        return QString();
    bool ok = false;
    QString why;
    const QString code = nextCode(tableName, fieldName, prefix, 1, QString(), &ok, &why);
    if (!ok && error)
        *error = why;
    return ok ? code : QString();
}

QString Tdm::GetBillCode(const QString &tableName, const QString &fieldName, const QString &header,
                         QString *error)
{
    const QString prefix = header.trimmed();
    if (tableName.trimmed().isEmpty() || fieldName.trimmed().isEmpty() || prefix.isEmpty())
        return QString();
    const QString dayPrefix = prefix + Clock::today().toString(QStringLiteral("yyyyMMdd"));
    bool ok = false;
    QString why;
    const QString code = nextCode(tableName, fieldName, dayPrefix, 12, QStringLiteral("-"), &ok, &why);
    if (!ok) {
        if (error)
            *error = why;
        return QString();
    }
    return code;
}

bool Tdm::insertWithFreshCode(const CodeDraw &draw, const CodeInsert &insert, QString *code, QString *error,
                              int attempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        QString why;
        const QString candidate = draw(&why);
        if (candidate.isEmpty()) {
            if (error)
                *error = why.isEmpty() ? QStringLiteral("不能生成新的编号。") : why;
            return false;
        }
        Savepoint sp(ADOCon(), QStringLiteral("fresh_code"));
        QSqlError sqlError;
        if (insert(candidate, &sqlError)) {
            sp.release();
            if (code)
                *code = candidate;
            return true;
        }
        sp.rollback();
        if (!m_dialect->isUniqueViolation(sqlError)) {
            if (error)
                *error = sqlError.text();
            return false;
        }
    }
    if (error)
        *error = QStringLiteral("编号已被其它工作站占用，多次重新生成仍未成功，请稍后再试。");
    return false;
}

bool Tdm::CompressDB(const QString &fileName)
{
    if (!QFileInfo::exists(fileName))
        return false;
    // A compacted copy is checked first and only then written into the set
    // through SQLite; the connection is open again afterwards.
    QString error;
    if (!AccountSetFile::compact(*this, fileName, &error)) {
        ShowError(error, QStringLiteral("错误提示"));
        return false;
    }
    return true;
}

void Tdm::finishReads()
{
    for (DataSet *ds : std::as_const(m_dataSets))
        if (ds->isOpen())
            ds->recordCount();
}

bool Tdm::BackupTo(const QString &targetFile, QString *error)
{
    return AccountSetFile::backup(*this, targetFile, error);
}
