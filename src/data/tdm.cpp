#include "tdm.h"

#include "accountsetfile.h"
#include "applog.h"
#include "base64.h"
#include "clock.h"
#include "dberror.h"
#include "inifile.h"
#include "pglistcursor.h"
#include "progress.h"
#include "schema.h"
#include "sqlitefunctions.h"
#include "sysvar.h"
#include "transaction.h"
#include "wanlookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QThread>

Tdm *dm = nullptr;

const QString Tdm::ConnectionName = QStringLiteral("ADOCon");
const QString Tdm::MakerWebAddress = QStringLiteral("http://www.movanta.cn");
const QString Tdm::ReconnectingText = QStringLiteral("正在重新连接数据库服务器...");
const QString Tdm::ServerUnreachableText = QStringLiteral(
    "无法连接到数据库服务器。请检查网络和服务器是否已启动，稍后再试；窗口中尚未保存的内容仍然保留。");

std::function<void()> Tdm::netConfigHook;
std::function<QStringList()> Tdm::inputMethodsHook;

namespace {

const QString SecSysSet = QStringLiteral("SysSet");
const QString SecFloatSet = QStringLiteral("FloatSet");
const QString SecServer = QStringLiteral("Servercfg");
const QString DefaultWebUrl = QStringLiteral("link.movanta.cn");
constexpr int MaxRunningNumber = 99999;

// Reconnecting: a server that restarts is back within a few seconds; one
// that stays away must not keep the operator waiting long.
constexpr int ReconnectAttempts = 3;
constexpr int ReconnectPauseMs = 1000;
constexpr int ReconnectTimeoutSeconds = 5;
// Right after the server failed to answer, an action's next reads ask it
// once each instead of waiting through every try again.
constexpr qint64 UnansweredGraceMs = 5000;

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

Tdm::Tdm(QObject *parent, const QString &connectionName)
    : QObject(parent), m_connectionName(connectionName),
      m_dialect(SqlDialect::create(SqlDialect::Backend::SQLite))
{
    const QString billCode = QStringLiteral("BillCode");
    dsQryZlEmployee = makeDataSet(QStringLiteral("dsQryZlEmployee"),
                                  QStringLiteral("SELECT * FROM ZlEmployee"), QStringLiteral("EmpCode"));
    dsQryZlCustom = makeDataSet(QStringLiteral("dsQryZlCustom"), QStringLiteral("SELECT * FROM ZlCustom"),
                                QStringLiteral("CusCode"));
    dsQrySp = makeDataSet(QStringLiteral("dsQrySp"), QStringLiteral("SELECT * FROM ZlSpInfo"),
                          QStringLiteral("SpCode"));
    dsQrySelectSp = makeDataSet(QStringLiteral("dsQrySelectSp"), QStringLiteral("SELECT * FROM ZLSpInfo"),
                                QStringLiteral("SpCode"));
    dsQrySXCH1 = makeDataSet(QStringLiteral("dsQrySXCH1"),
                             QStringLiteral("SELECT *,(YsMoney-GetedMoney) AS NoGet  FROM SXCH"), billCode);
    dsQrySXCH2 = makeDataSet(QStringLiteral("dsQrySXCH2"), QStringLiteral("SELECT * FROM SXCH_2"),
                             QStringLiteral("ID"));
    dsQryCountNotGet =
        makeDataSet(QStringLiteral("dsQryCountNotGet"),
                    QStringLiteral("SELECT *,(YsMoney-GetedMoney) AS NoGet  FROM SXCH"), billCode);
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
    dsQryUser = makeDataSet(QStringLiteral("dsQryUser"), QStringLiteral("SELECT * FROM ZlUserInfo"),
                            QStringLiteral("UserCode"));
    dsQryQueryPrice = makeDataSet(QStringLiteral("dsQryQueryPrice"), QString());
    dsQrySpClass = makeDataSet(QStringLiteral("dsQrySpClass"), QStringLiteral("SELECT * FROM ZlSpClass"),
                               QStringLiteral("MainID"));
    ADO_Pop = makeDataSet(QStringLiteral("ADO_Pop"), QString());
    ADOQUer = makeDataSet(QStringLiteral("ADOQUer"), QString());
    dsQryBase = makeDataSet(QStringLiteral("dsQryBase"), QString());
    dsQryShare = makeDataSet(QStringLiteral("dsQryShare"), QString());

    ConnectionRecovery::install(m_connectionName, this, [this](const QSqlError &error, QString *message) {
        return recoverIfLost(error, message);
    });
}

Tdm::~Tdm()
{
    ConnectionRecovery::uninstall(m_connectionName, this);
    dropConnection();
    if (dm == this)
        dm = nullptr;
}

DataSet *Tdm::makeDataSet(const QString &name, const QString &sql, const QString &rowKey)
{
    auto *ds = new DataSet(name, sql, this);
    m_dataSets << ds;
    if (!rowKey.isEmpty())
        m_rowKeys.insert(ds, rowKey);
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
    return QSqlDatabase::database(m_connectionName, false);
}

bool Tdm::isConnected() const
{
    return QSqlDatabase::contains(m_connectionName) && ADOCon().isOpen();
}

void Tdm::closeConnection()
{
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    for (DataSet *ds : std::as_const(m_dataSets))
        ds->close();
    closeOtherSets();
    QSqlDatabase db = ADOCon();
    if (db.isOpen())
        db.close();
}

void Tdm::closeOtherSets()
{
    // Windows' own lists read on demand hold statements of the connection
    // (and, in the network edition, cursors on its list connection): none
    // may outlive it.
    for (DataSet *ds : DataSet::openSetsOn(m_connectionName))
        ds->close();
    PgListCursor::closeConnection(m_connectionName);
}

bool Tdm::reopenConnection(QString *error)
{
    if (isConnected())
        return true;
    QSqlDatabase db = ADOCon();
    if (!db.isValid() || !db.open()) {
        if (error)
            *error = DbError::text(db.lastError());
        return false;
    }
    // The file may be another one now (a restored backup of an earlier
    // version): the same settings as at the first connect, and the upgrade.
    if (m_dialect->backend() == SqlDialect::Backend::SQLite) {
        applyFileSettings(db);
        upgradeSchema();
    }
    listenForNotes();
    return true;
}

void Tdm::watchNoteChanges(bool on)
{
    m_watchNotes = on;
    if (on) {
        listenForNotes();
        return;
    }
    if (isWatchingNoteChanges())
        ADOCon().driver()->unsubscribeFromNotification(Schema::NotesChannel);
}

bool Tdm::isWatchingNoteChanges() const
{
    return m_dialect->backend() == SqlDialect::Backend::PostgreSQL && isConnected() &&
           ADOCon().driver()->subscribedToNotifications().contains(Schema::NotesChannel);
}

void Tdm::listenForNotes()
{
    if (!m_watchNotes || m_dialect->backend() != SqlDialect::Backend::PostgreSQL || !isConnected())
        return;
    // The driver stays with the connection over a close and open; a
    // reconnection forgets what it listened for.
    QSqlDriver *driver = ADOCon().driver();
    connect(driver, &QSqlDriver::notification, this, &Tdm::onNotification, Qt::UniqueConnection);
    if (driver->subscribedToNotifications().contains(Schema::NotesChannel))
        return;
    // Lists still show what is read by hand when the server refuses.
    if (!driver->subscribeToNotification(Schema::NotesChannel))
        AppLog::write(QStringLiteral("数据库"),
                      QStringLiteral("未能接收其他工作站修改单据的通知：") + driver->lastError().text());
}

void Tdm::onNotification(const QString &name, QSqlDriver::NotificationSource source)
{
    if (name == Schema::NotesChannel && source == QSqlDriver::OtherSource)
        Q_EMIT notesChangedElsewhere();
}

bool Tdm::serverReachable(int attempt)
{
    const QString name = m_connectionName + QStringLiteral("_reconnect");
    bool reached = false;
    {
        QSqlDatabase trial = QSqlDatabase::cloneDatabase(m_connectionName, name);
        // A server that is down refuses at once; one behind a broken network
        // would hold each try for the whole connect time-out of a first start.
        static const QRegularExpression timeoutOption(QStringLiteral("connect_timeout=\\d+"));
        const QString quick = QStringLiteral("connect_timeout=%1").arg(ReconnectTimeoutSeconds);
        QString options = trial.connectOptions();
        options.replace(timeoutOption, quick);
        if (!options.contains(quick))
            options += (options.isEmpty() ? QString() : QStringLiteral(";")) + quick;
        trial.setConnectOptions(options);
        reached = trial.open();
        if (!reached)
            AppLog::write(QStringLiteral("数据库"),
                          QStringLiteral("重新连接失败（第%1次）：").arg(attempt) + trial.lastError().text());
        trial.close();
    }
    QSqlDatabase::removeDatabase(name);
    return reached;
}

bool Tdm::serverAnswers()
{
    QSqlDatabase db = ADOCon();
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    return q.exec(QStringLiteral("SELECT 1"));
}

ConnectionRecovery::Outcome Tdm::recoverIfLost(const QSqlError &error, QString *message)
{
    using Outcome = ConnectionRecovery::Outcome;
    // The embedded edition's file does not go away under the program; a
    // reconnection already under way is not started again by the data sets
    // it reopens.
    if (m_dialect->backend() != SqlDialect::Backend::PostgreSQL || m_recovering ||
        !QSqlDatabase::contains(m_connectionName))
        return Outcome::NotLost;
    // Inside a transaction nothing is repeated: what it wrote went with the
    // connection (the server rolled it back), and the save that runs it
    // must say it failed. The next action reconnects.
    if (TransactionRunning(m_connectionName))
        return Outcome::NotLost;
    bool lost = DbError::isConnectionLost(error);
    // An error the server sent carries its code and is the statement's own.
    // Without one (the driver failed to prepare, a dead socket it described
    // in its own words) the server is asked directly.
    if (!lost && error.nativeErrorCode().isEmpty())
        lost = !serverAnswers();
    if (!lost)
        return Outcome::NotLost;
    AppLog::write(QStringLiteral("数据库"), QStringLiteral("与服务器的连接已断开：") + error.text());
    QString why;
    if (recoverConnection(&why))
        return Outcome::Reconnected;
    if (message)
        *message = why;
    return Outcome::Unreachable;
}

bool Tdm::recoverConnection(QString *error)
{
    if (m_dialect->backend() != SqlDialect::Backend::PostgreSQL ||
        !QSqlDatabase::contains(m_connectionName) || m_recovering) {
        if (error)
            *error = ServerUnreachableText;
        return false;
    }
    const QScopedValueRollback<bool> recovering(m_recovering, true);
    ProgressNote note(ReconnectingText);
    const bool justUnanswered =
        m_lastFailedRecovery.isValid() && !m_lastFailedRecovery.hasExpired(UnansweredGraceMs);
    const int attempts = justUnanswered ? 1 : ReconnectAttempts;
    bool open = false;
    for (int attempt = 0; attempt < attempts && !open; ++attempt) {
        if (attempt > 0)
            QThread::msleep(ReconnectPauseMs);
        // A connection of its own asks first, with a short time-out; the
        // data module's is replaced only once the server answers.
        if (!serverReachable(attempt + 1))
            continue;
        QSqlDatabase db = ADOCon();
        db.close();
        open = db.open();
        if (!open)
            AppLog::write(QStringLiteral("数据库"), QStringLiteral("重新连接失败：") + db.lastError().text());
    }
    if (!open) {
        m_lastFailedRecovery.start();
        if (error)
            *error = ServerUnreachableText;
        return false;
    }
    m_lastFailedRecovery.invalidate();
    AppLog::write(QStringLiteral("数据库"), QStringLiteral("已重新连接到数据库服务器。"));
    SetDBTimeOut();
    listenForNotes();
    bindDataSets();
    // The lists on screen show their rows again from the server, each on the
    // row the operator had chosen; this happens here, before the step that
    // noticed the loss goes on, since a set still holding a statement of the
    // old session would spoil a transaction when it lets go of it. A set that
    // was closed stays closed: the step that needs it opens it, a list read
    // on demand included.
    QList<QPointer<DataSet>> sets;
    for (DataSet *ds : DataSet::openSetsOn(m_connectionName))
        sets << ds;
    for (const QPointer<DataSet> &ds : std::as_const(sets)) {
        if (!ds || !ds->isOpen())
            continue;
        QString key = m_rowKeys.value(ds.data());
        if (!key.isEmpty() && ds->fieldIndex(key) < 0)
            key.clear();
        if (!ds->reopen(key))
            AppLog::write(QStringLiteral("数据库"),
                          QStringLiteral("重新连接后未能重新打开 %1：").arg(ds->name()) +
                              ds->lastSqlError().text());
    }
    return true;
}

bool Tdm::ensureConnected(QString *error)
{
    if (isConnected())
        return true;
    if (m_dialect->backend() == SqlDialect::Backend::PostgreSQL && QSqlDatabase::contains(m_connectionName) &&
        !TransactionRunning(m_connectionName))
        return recoverConnection(error);
    if (error)
        *error = DbError::text(
            QSqlError(QStringLiteral("connection not open"), QString(), QSqlError::ConnectionError));
    return false;
}

bool Tdm::exec(QSqlQuery &q, const QString &sql, const QVariantMap &values, QString *error)
{
    const auto prepare = [&](QSqlQuery &query) {
        if (!query.prepare(sql))
            return false;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            query.bindValue(it.key(), it.value());
        return true;
    };
    if (prepare(q) && q.exec())
        return true;
    const QSqlError failure = q.lastError();
    QString message;
    const bool onThisConnection = QSqlDatabase::contains(m_connectionName) && q.driver() == ADOCon().driver();
    const ConnectionRecovery::Outcome outcome =
        onThisConnection ? recoverIfLost(failure, &message) : ConnectionRecovery::Outcome::NotLost;
    if (outcome == ConnectionRecovery::Outcome::Unreachable) {
        if (error)
            *error = message;
        return false;
    }
    if (outcome == ConnectionRecovery::Outcome::Reconnected) {
        // A new query on the new session: the old one's statement was
        // prepared on the session that is gone.
        QSqlQuery again(ADOCon());
        again.setForwardOnly(q.isForwardOnly());
        again.setNumericalPrecisionPolicy(q.numericalPrecisionPolicy());
        if (prepare(again) && again.exec()) {
            q = std::move(again);
            return true;
        }
        if (error)
            *error = DbError::text(again);
        return false;
    }
    // The query's own overload: a statement refused on a closed connection
    // carries no error, and only the query knows its driver.
    if (error)
        *error = DbError::text(q);
    return false;
}

bool Tdm::DataModuleCreate(QStringList *errors)
{
    SysVar.HelpFile = SysVar.AppPath + QStringLiteral("Help/index.html");
    if (errors)
        errors->clear();
    const bool server = SysVar.DBType == SwitchOn;
    QString error, lookupRefusal;
    if (!(server ? ConnToMSSQL2000(&error, &lookupRefusal) : ConnToAccess(&error))) {
        if (errors) {
            if (!lookupRefusal.isEmpty())
                *errors << lookupRefusal;
            *errors << error;
        }
        return false;
    }
    if (server)
        SetDBTimeOut();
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
    closeOtherSets();
    if (QSqlDatabase::contains(m_connectionName)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    m_connectedFile.clear();
    m_journalProblems.clear();
}

bool Tdm::openSqlite(const QString &file, QString *error)
{
    dropConnection();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(file);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(SqliteBusyTimeoutMs));
    m_dialect = SqlDialect::create(SqlDialect::Backend::SQLite);
    if (!db.open()) {
        if (error)
            *error = DbError::text(db.lastError());
        return false;
    }
    // SQLite opens anything; the first read tells whether the file is an
    // account set of this program.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT UserCode FROM ZlUserInfo LIMIT 1"))) {
        if (error)
            *error = DbError::text(probe.lastError());
        probe.finish();
        db.close();
        return false;
    }
    probe.finish();
    applyFileSettings(db);
    m_connectedFile = file;
    upgradeSchema();
    bindDataSets();
    return true;
}

void Tdm::applyFileSettings(QSqlDatabase &db)
{
    // A note save is a handful of small writes in one transaction; with a
    // write-ahead log and a sync at checkpoints instead of at every commit it
    // does not wait for the disk each time, and readers on other
    // workstations do not hold up a save. A power cut may lose the last
    // commits, never the file's consistency. SQLite answers a journal mode it
    // cannot use with the mode it keeps, not with an error, so every setting
    // is read back.
    m_journalProblems.clear();
    const QString file = QDir::toNativeSeparators(db.databaseName());
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The first value a PRAGMA returns; a null QVariant with *why set when
    // the statement failed.
    const auto pragma = [&q](const QString &sql, QString *why) {
        QVariant value;
        if (!q.exec(sql))
            *why = DbError::text(q);
        else if (q.next())
            value = q.value(0);
        else if (q.lastError().isValid())
            *why = DbError::text(q);
        q.finish();
        return value;
    };

    QString why;
    const QString mode =
        pragma(QStringLiteral("PRAGMA journal_mode=WAL"), &why).toString().trimmed().toLower();
    const QString walAdvice =
        QStringLiteral("账套仍可使用，但每次保存都要等磁盘写完，几台电脑同时使用时也更容易互相等待。") +
        QStringLiteral(
            "常见的原因是账套所在的文件夹只读，或它所在的文件系统（例如网络共享文件夹）不支持共享内存。") +
        QStringLiteral("请把账套放到本机可以写入的文件夹中，再重新启动本软件。");
    if (!why.isEmpty())
        m_journalProblems << QStringLiteral("账套文件“%1”不能使用预写日志（WAL）：%2").arg(file, why) +
                                 walAdvice;
    else if (mode != QStringLiteral("wal"))
        m_journalProblems << QStringLiteral(
                                 "账套文件“%1”不能使用预写日志（WAL），SQLite 仍在使用“%2”日志模式。")
                                     .arg(file, mode.isEmpty() ? QStringLiteral("未知") : mode) +
                                 walAdvice;

    // NORMAL is 1. A refusal here leaves every commit waiting for the disk.
    why.clear();
    pragma(QStringLiteral("PRAGMA synchronous=NORMAL"), &why);
    const QVariant sync = why.isEmpty() ? pragma(QStringLiteral("PRAGMA synchronous"), &why) : QVariant();
    if (!why.isEmpty() || sync.toInt() != 1)
        m_journalProblems << QStringLiteral("账套文件“%1”的同步方式未能设为 NORMAL（synchronous=1）：%2")
                                 .arg(file, why.isEmpty()
                                                ? QStringLiteral("读回的值为 %1。").arg(sync.toString())
                                                : why);

    // Without the wait a save that meets another workstation's write fails
    // at once instead of waiting its turn.
    why.clear();
    const QVariant timeout = pragma(QStringLiteral("PRAGMA busy_timeout"), &why);
    if (!why.isEmpty() || timeout.toInt() != SqliteBusyTimeoutMs)
        m_journalProblems << QStringLiteral("账套文件“%1”的等待时间未能设为 %2 毫秒（busy_timeout）：%3")
                                 .arg(file, QString::number(SqliteBusyTimeoutMs),
                                      why.isEmpty()
                                          ? QStringLiteral("读回的值为 %1。").arg(timeout.toString())
                                          : why);

    // Lists and reports read the same pages again and again; SQLite's own
    // cache of 2 MB would read them from the file each time. Without it
    // everything still works, only slower, so a refusal is not reported.
    why.clear();
    constexpr int CacheKiB = 65536;
    pragma(QStringLiteral("PRAGMA cache_size=-%1").arg(CacheKiB), &why);

    // The keyword search of the lists and lookups calls the program's own
    // function; without it every such search fails.
    why.clear();
    if (!SqliteFunctions::install(db, &why))
        m_journalProblems << QStringLiteral("账套文件“%1”未能加入本软件的查询函数：%2").arg(file, why);

    for (const QString &problem : std::as_const(m_journalProblems))
        AppLog::write(QStringLiteral("数据库"), problem);
}

void Tdm::upgradeSchema()
{
    m_schemaProblems.clear();
    QSqlDatabase db = ADOCon();
    QString error;
    // Nothing here stops the program: an account set that cannot be brought
    // up to date is used as it is.
    if (!Schema::upgrade(db, *m_dialect, &m_schemaProblems, &error))
        m_schemaProblems << QStringLiteral("账套升级未能完成：") + error;
    for (const QString &problem : std::as_const(m_schemaProblems))
        AppLog::write(QStringLiteral("账套升级"), problem);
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
                               const QString &lookupText, const QString &afterLookup, QString *why,
                               QString *lookupRefusal)
{
    if (lookupRefusal)
        lookupRefusal->clear();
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
        if (lookupRefusal)
            *lookupRefusal = r.message;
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
        reason = DbError::text(db.lastError());
    if (reason.isEmpty())
        return true;
    db.close();
    if (why)
        *why = reason;
    return false;
}

bool Tdm::ConnToMSSQL2000(QString *error, QString *lookupRefusal)
{
    ProgressNote note(QStringLiteral("正在连接到指定账套..."));
    dropConnection();
    m_dialect = SqlDialect::create(SqlDialect::Backend::PostgreSQL);
    QString why;
    if (!openServerConnection(m_connectionName, SysVar.DBName.trimmed(), note, QString(), QString(), &why,
                              lookupRefusal)) {
        dropConnection();
        if (error)
            *error = QStringLiteral("连接到远程服务器失败，请正确配置服务器信息。\r\n") + why;
        return false;
    }
    m_connectedFile.clear();
    upgradeSchema();
    listenForNotes();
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
    SysVar.UseLastPrice = ini.readInteger(SecSysSet, QStringLiteral("UseLastPrice"), 0);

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
    QSqlQuery q(ADOCon());
    q.setForwardOnly(true);
    if (exec(q, QStringLiteral("SELECT EmpName FROM ZlEmployee WHERE EmpName=:sName"),
             {{QStringLiteral(":sName"), SysVar.DefaultEmp.trimmed()}}) &&
        q.next())
        return q.value(0).toString();
    return QString();
}

namespace {

QString unknownColumnText(const QString &table, const QString &field)
{
    return QStringLiteral("未知的表或字段：%1.%2").arg(table, field);
}

// After exec() succeeded: whether the first row is there. A row the driver
// failed to read is a failure, not an empty result.
Tdm::Lookup firstRow(QSqlQuery &q, QString *error)
{
    if (q.next())
        return Tdm::Lookup::Found;
    if (q.lastError().isValid()) {
        if (error)
            *error = DbError::text(q);
        return Tdm::Lookup::Failed;
    }
    return Tdm::Lookup::NotFound;
}

} // namespace

Tdm::Lookup Tdm::HaveValue(const QString &tableName, const QString &fieldName, const QString &fieldValue,
                           QString *error)
{
    const QString table = tableName.trimmed();
    const QString field = fieldName.trimmed();
    if (!Schema::isKnownColumn(table, field)) {
        if (error)
            *error = unknownColumnText(table, field);
        return Lookup::Failed;
    }
    const QString test =
        Schema::ignoresCase(table, field) ? QStringLiteral("lower(%1)=lower(:v)") : QStringLiteral("%1=:v");
    QSqlQuery q(ADOCon());
    q.setForwardOnly(true);
    if (!exec(q,
              m_dialect->limit(QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(field, table) + test.arg(field),
                               1),
              {{QStringLiteral(":v"), fieldValue.trimmed()}}, error))
        return Lookup::Failed;
    return firstRow(q, error);
}

Tdm::Lookup Tdm::GetSpField(const QString &spCode, const QString &spField, QString *value, QString *error)
{
    if (value)
        value->clear();
    const QString table = QStringLiteral("ZlSpInfo");
    const QString field = spField.trimmed();
    if (!Schema::isKnownColumn(table, field)) {
        if (error)
            *error = unknownColumnText(table, field);
        return Lookup::Failed;
    }
    QSqlQuery q(ADOCon());
    q.setForwardOnly(true);
    if (!exec(q,
              m_dialect->limit(QStringLiteral("SELECT %1 FROM ZlSpInfo WHERE SpCode=:sCode").arg(field), 1),
              {{QStringLiteral(":sCode"), spCode}}, error))
        return Lookup::Failed;
    const Lookup found = firstRow(q, error);
    if (found == Lookup::Found && value)
        *value = q.value(0).toString();
    return found;
}

bool Tdm::hasAnyRow(const QString &table, const QString &column)
{
    QSqlQuery q(ADOCon());
    q.setForwardOnly(true);
    return exec(q, m_dialect->limit(QStringLiteral("SELECT %1 FROM %2").arg(column, table), 1)) && q.next();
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

namespace {

// The folding of SQL's lower() on both editions: A-Z only.
QString foldCase(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return out;
}

} // namespace

QString Tdm::nextCode(const QString &tableName, const QString &fieldName, const QString &prefix,
                      int digitsFrom, const QString &separator, bool *ok, QString *error)
{
    *ok = false;
    const QString table = tableName.trimmed();
    const QString field = fieldName.trimmed();
    if (!Schema::isKnownColumn(table, field)) {
        if (error)
            *error = unknownColumnText(table, field);
        return QString();
    }
    // In a save, the drawing waits for the saves of other workstations
    // that drew from this table, up to their commit: the highest code read
    // below is then the highest there will be until this save ends, and the
    // code drawn is never refused as taken.
    if (TransactionRunning(m_connectionName)) {
        for (const QString &sql : m_dialect->serialiseSql(QStringLiteral("code:") + table)) {
            QSqlQuery lock(ADOCon());
            if (!lock.exec(sql)) {
                if (error)
                    *error = DbError::text(lock);
                return QString();
            }
        }
    }
    // The highest stored code with this prefix in any letter case. A range
    // on the index of the folded codes finds it without reading every row.
    const QString lower = foldCase(prefix);
    QString upper = lower;
    upper[upper.size() - 1] = QChar(upper.at(upper.size() - 1).unicode() + 1);
    QSqlQuery q(ADOCon());
    q.setForwardOnly(true);
    const QString sql =
        m_dialect->limit(QStringLiteral("SELECT %1 AS MAXNO FROM %2 WHERE lower(%1) >= :lo AND "
                                        "lower(%1) < :hi ORDER BY lower(%1) DESC")
                             .arg(field, table),
                         1);
    if (!exec(q, sql, {{QStringLiteral(":lo"), lower}, {QStringLiteral(":hi"), upper}}, error))
        return QString();
    const QString maxNo = q.next() ? q.value(0).toString().trimmed() : QString();
    q.finish();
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
    // Declared before the savepoints: a failed statement aborts the
    // transaction up to the savepoint's rollback, and on the server a
    // prepared statement freed meanwhile could not be deallocated and would
    // stay in the session. Preparing it again frees the previous one.
    QSqlQuery query(ADOCon());
    for (int attempt = 0; attempt < attempts; ++attempt) {
        QString why;
        const QString candidate = draw(&why);
        if (candidate.isEmpty()) {
            if (error)
                *error = why.isEmpty() ? QStringLiteral("不能生成新的编号。") : why;
            return false;
        }
        Savepoint sp(ADOCon(), QStringLiteral("fresh_code"));
        if (insert(query, candidate)) {
            sp.release();
            if (code)
                *code = candidate;
            return true;
        }
        const QSqlError sqlError = query.lastError();
        sp.rollback();
        if (!m_dialect->isUniqueViolation(sqlError)) {
            if (error)
                *error = DbError::text(sqlError);
            return false;
        }
        AppLog::write(QStringLiteral("数据库"),
                      QStringLiteral("编号 %1 已被占用，重新生成。").arg(candidate));
    }
    if (error)
        *error = QStringLiteral("编号已被其它工作站占用，多次重新生成仍未成功，请稍后再试。");
    return false;
}

bool Tdm::CompressDB(const QString &fileName, QString *error)
{
    if (error)
        error->clear();
    if (!QFileInfo::exists(fileName))
        return false;
    // A compacted copy is checked first and only then written into the set
    // through SQLite; the connection is open again afterwards.
    return AccountSetFile::compact(*this, fileName, error);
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
