#pragma once

#include "dataset.h"
#include "sqldialect.h"
#include "transaction.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class IniFile;
class ProgressNote;
class QSqlQuery;

// The data module: the one connection every statement of the program runs
// through, the named shared datasets list pages bind to, and the small data
// operations many forms call.
class Tdm : public QObject {
    Q_OBJECT
public:
    static const QString ConnectionName; // "ADOCon"
    static const QString MakerWebAddress;

    // The program has one data module on ADOCon; a second one (a test acting
    // as another workstation) takes a connection name of its own.
    explicit Tdm(QObject *parent = nullptr, const QString &connectionName = ConnectionName);
    ~Tdm() override;

    // Connects by SysVar.DBType and runs InitVar. False when the account set
    // cannot be reached, with what the operator is to read in *errors, in the
    // order it arose, one message box each (caption "错误提示"): in WAN link
    // mode a refused address lookup comes first, then why the connection
    // failed. The caller shows them and, in the network edition, then offers
    // the server settings (netConfigHook); the program then ends. Nothing is
    // shown here.
    bool DataModuleCreate(QStringList *errors);

    // The single-user edition: data/<SysVar.DBName>.db under the program folder.
    bool ConnToAccess(QString *error);
    // The network edition: the PostgreSQL database SysVar.DBName on the server
    // of section Servercfg, looking the address up first in WAN mode (a
    // refusal of the lookup in *lookupRefusal, see openServerConnection).
    bool ConnToMSSQL2000(QString *error, QString *lookupRefusal = nullptr);
    // Adds the PostgreSQL connection `connectionName` to `database` on the
    // server of section Servercfg and opens it. In link mode 2 the address is
    // looked up on the web first, the note reading `lookupText` meanwhile and
    // `afterLookup` after, when they are given; when the lookup service
    // refuses, its message for the operator goes to *lookupRefusal (empty
    // otherwise) and the connection then fails for want of an address.
    // False with the reason when the address is unusable or the server
    // refuses; the caller removes the connection and shows the refusal
    // before the reason.
    static bool openServerConnection(const QString &connectionName, const QString &database,
                                     ProgressNote &note, const QString &lookupText,
                                     const QString &afterLookup, QString *why, QString *lookupRefusal);
    // No statement time-out on the server.
    void SetDBTimeOut();
    // Loads SysSet.ini (writing its first-run contents when it is missing) and
    // the company profile into SysVar.
    void InitVar();

    QString GetIME();
    QString GetDefaultEmp();

    // What a look-up in the account set came to. Failed is never "not
    // there": the statement did not run (the connection is gone, the table
    // is missing, the server stays away) or the table or field is not one of
    // the program's schema, and *error then holds the operator's text
    // (Chinese, DbError::text). A caller stops its action on Failed and
    // shows the text, so that a save never goes ahead on a question the
    // database did not answer.
    enum class Lookup { Found, NotFound, Failed };
    Q_ENUM(Lookup)

    // Found when table.field holds the trimmed value. Table and field must be
    // names of the program's schema. Codes that are unique whatever their
    // letter case (Schema::ignoresCase) are compared ignoring it.
    Lookup HaveValue(const QString &tableName, const QString &fieldName, const QString &fieldValue,
                     QString *error);
    // Found with the goods' field `spField` in *value (which may be empty);
    // NotFound when no goods has the code.
    Lookup GetSpField(const QString &spCode, const QString &spField, QString *value, QString *error);
    bool CheckCus();
    bool CheckSp();
    bool CheckEmp();

    // Next master code (prefix + five digits); empty when it cannot be formed,
    // with the reason in *error when the five digits are used up.
    // Codes are the same code whatever their letter case: the next one
    // follows the highest stored code with the prefix in any case ("s00050"
    // gives "S00051"), and keeps the case of `header`.
    // Inside a transaction the drawing also makes every other workstation's
    // drawing from the same table wait until this transaction ends, so that
    // the code drawn cannot be stored by another one meanwhile.
    QString GetAutoCode(const QString &tableName, const QString &fieldName, const QString &header,
                        QString *error = nullptr);
    // Next note number "No." + today + "-" + five digits; empty with *error set
    // when the database fails, the stored number is unreadable or the day's
    // numbers are used up. Letter case and transactions as GetAutoCode.
    QString GetBillCode(const QString &tableName, const QString &fieldName, const QString &header,
                        QString *error = nullptr);

    // Runs insert(query, code) with a code from draw(); when the code is
    // stored already (a unique-key conflict: a code typed elsewhere, or a
    // workstation of an earlier version), draws again, up to `attempts`
    // times, each attempt inside a savepoint. Must run inside a transaction
    // of ADOCon(). On success *code holds the code stored.
    // insert prepares, binds and runs its statement on `query` and returns
    // what exec() returned; the query belongs to this function and outlives
    // the rollback of a failed attempt: on the server a statement freed while
    // its transaction is aborted stays behind in the session.
    using CodeDraw = std::function<QString(QString *error)>;
    using CodeInsert = std::function<bool(QSqlQuery &query, const QString &code)>;
    bool insertWithFreshCode(const CodeDraw &draw, const CodeInsert &insert, QString *code, QString *error,
                             int attempts = 5);

    // What the schema upgrade at the last connection could not do
    // (Schema::upgrade: letter-case twins among codes, an index refused),
    // as texts for the operator; each is also written to the log. Empty
    // when the account set is up to date.
    QStringList schemaProblems() const { return m_schemaProblems; }

    // The single-user edition's file runs with a write-ahead log
    // (journal_mode=WAL), synchronous=NORMAL and a busy timeout of
    // SqliteBusyTimeoutMs, set at every connect and read back. What did not
    // take (SQLite keeps another journal mode where the folder is read-only
    // or the file system has no shared memory; a setting refused) is here as
    // texts for the operator, each also written to the log; the set is used
    // all the same. Empty on the network edition and when all took.
    QStringList journalProblems() const { return m_journalProblems; }
    static constexpr int SqliteBusyTimeoutMs = 30000;

    // Compacts the account-set file: a compacted copy is written beside it,
    // checked, and only then written into the set. False when the file is
    // missing (*error then empty) or when compaction fails (the operator's
    // text in *error, for a box captioned "错误提示"); the connection is open
    // again afterwards.
    bool CompressDB(const QString &fileName, QString *error);

    // Writes a consistent, checked copy of the open single-user account set
    // to a new file; an existing file is never overwritten
    // (AccountSetFile::backup).
    bool BackupTo(const QString &targetFile, QString *error);

    // Reads the remaining rows of every open shared set. A list read on
    // demand keeps its statement running on the connection, and SQLite
    // refuses VACUUM and schema changes while one does.
    void finishReads();

    // The account-set file of the single-user edition.
    QString accountSetFile() const;
    bool isConnected() const;
    void closeConnection();
    bool reopenConnection(QString *error = nullptr);

    // Lost server connections. The network edition's connection can die
    // under a running program (the server restarts, the network breaks); the
    // next action notices it and the connection is reopened quietly, so the
    // operator never has to restart the program. Only a step that has not
    // written yet is repeated: a read, Transaction::begin and DataSet::open do
    // it themselves (through the handler this module installs in
    // ConnectionRecovery); a failure inside a running transaction is reported
    // as it is, and the next action reconnects. The embedded edition's file
    // connection is never lost and costs nothing here.
    static const QString ReconnectingText;      // the progress note meanwhile
    static const QString ServerUnreachableText; // when the server stays away

    // Prepares `sql` on q (a query on ADOCon()), binds `values` by name and
    // runs it: a read, or a statement that may safely run twice. When it
    // fails because the connection is lost and no transaction runs on it,
    // reconnects and runs it once more on the new session (q then holds
    // that run, with q's forward-only and precision settings). False with
    // the operator's text (Chinese) in *error. The text comes here rather
    // than prepared by the caller: once the driver has seen the connection
    // fail it refuses every prepare without keeping its text, and nothing
    // would be left to run again.
    bool exec(QSqlQuery &q, const QString &sql, const QVariantMap &values = {}, QString *error = nullptr);

    // What a statement's failure on ADOCon() means: NotLost for its own
    // error (and always on the embedded edition or inside a running
    // transaction); otherwise the connection is reopened (Reconnected) or
    // the server stays away (Unreachable, *message = ServerUnreachableText).
    // A failure without a server error code is checked by a "SELECT 1".
    ConnectionRecovery::Outcome recoverIfLost(const QSqlError &error, QString *message = nullptr);
    // Closes and reopens the server connection once the server answers: a
    // few tries a second apart (one when it failed to answer moments ago),
    // the progress note reading ReconnectingText meanwhile. On success every
    // data set that was open on the connection is opened again on its
    // current row. False with ServerUnreachableText, the connection left as
    // it was.
    bool recoverConnection(QString *error = nullptr);
    // For a step about to start that checks the connection first (a window
    // opening): when the driver already saw the connection fail, reconnects
    // now. True when the connection is open. Never inside a running
    // transaction; on the embedded edition only tells whether it is open.
    bool ensureConnected(QString *error = nullptr);

    // Live lists (network edition). While on, the connection listens on
    // Schema::NotesChannel, on which the server announces every committed
    // transaction that wrote note headers, and notesChangedElsewhere() is
    // emitted for those of other workstations (this connection's own writes
    // are shown by the windows that make them). It listens again after every
    // reconnection, the quiet one included. A lost connection is noticed by
    // the next action, as ever; until then lists change only when read by
    // hand. Nothing on the embedded edition, whose account set is one
    // workstation's.
    void watchNoteChanges(bool on);
    // Whether the connection listens now.
    bool isWatchingNoteChanges() const;

    QSqlDatabase ADOCon() const;
    QString connectionName() const { return m_connectionName; }
    const SqlDialect &dialect() const { return *m_dialect; }

    // The server configuration dialog, which the windows that connect show
    // after a failed connection in the network edition, once its messages
    // are read, before the program ends. Replaceable for tests.
    static std::function<void()> netConfigHook;
    // Lists the input methods installed on this machine (replaceable for tests).
    static std::function<QStringList()> inputMethodsHook;

    QList<DataSet *> dataSets() const { return m_dataSets; }
    DataSet *dataSet(const QString &name) const;

    DataSet *dsQryZlEmployee;
    DataSet *dsQryZlCustom;
    DataSet *dsQrySp;
    DataSet *dsQrySelectSp;
    DataSet *dsQrySXCH1;
    DataSet *dsQrySXCH2;
    DataSet *dsQryCountNotGet;
    DataSet *dsQrySXCHDetail;
    DataSet *dsQryDaySale;
    DataSet *dsQryMonthSale;
    DataSet *dsQryYearSale;
    DataSet *dsQryKHDetail;
    DataSet *dsQryEmpSum;
    DataSet *dsSpQtySum;
    DataSet *dsQryYsSum;
    DataSet *dsQryYfSum;
    DataSet *dsQryUser;
    DataSet *dsQryQueryPrice;
    DataSet *dsQrySpClass;
    DataSet *ADO_Pop;
    DataSet *ADOQUer;
    DataSet *dsQryBase;
    DataSet *dsQryShare;

Q_SIGNALS:
    // Another workstation committed a change of notes (several in a moment
    // may come as several signals).
    void notesChangedElsewhere();

private:
    QString m_connectionName;
    bool m_watchNotes = false;
    // Listens on the connection when watching is on and the edition has it.
    void listenForNotes();
    void onNotification(const QString &name, QSqlDriver::NotificationSource source);
    std::unique_ptr<SqlDialect> m_dialect;
    QList<DataSet *> m_dataSets;
    QString m_connectedFile;
    // The column naming a row of each shared set, to find it again after a
    // reconnection.
    QHash<const DataSet *, QString> m_rowKeys;
    bool m_recovering = false;
    QElapsedTimer m_lastFailedRecovery;
    QStringList m_schemaProblems;
    QStringList m_journalProblems;

    DataSet *makeDataSet(const QString &name, const QString &sql, const QString &rowKey = QString());
    bool serverAnswers();
    // Whether a connection of its own, with the same settings, opens.
    bool serverReachable(int attempt);

    bool hasAnyRow(const QString &table, const QString &column);
    void bindDataSets();
    bool openSqlite(const QString &file, QString *error);
    void upgradeSchema();
    void applyFileSettings(QSqlDatabase &db);
    void dropConnection();
    void closeOtherSets();
    QString nextCode(const QString &tableName, const QString &fieldName, const QString &prefix,
                     int digitsFrom, const QString &separator, bool *ok, QString *error);
};

// The single instance, created by start-up.
extern Tdm *dm;

// Installed input methods found on this machine (fcitx5, fcitx, ibus).
QStringList InstalledInputMethods();
