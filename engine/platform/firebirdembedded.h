#pragma once

#include <QString>
#include <QStringList>

class QReadWriteLock;
class QVariant;

// The one place that talks to the Firebird client library directly. The
// engine reaches Firebird databases through Qt's QIBASE driver in embedded
// mode (no server); this class prepares the process for that, creates new
// database files and backs them up, which the driver cannot do.
class FirebirdEmbedded
{
public:
    FirebirdEmbedded() = delete;

    // Points the embedded engine's lock files at a folder of the current user
    // unless FIREBIRD_LOCK is set already. Must run before the first attach;
    // later calls do nothing.
    static void prepareEnvironment();
    // The folder chosen for the lock files (after prepareEnvironment).
    static QString lockFolder();
    // Empty when the lock folder can be written; otherwise one line naming
    // it and why not.
    static QString lockFolderProblem();
    // Creates an empty UTF8 database file at an absolute path. False with the
    // client library's message in errorText when the file exists or cannot be made.
    static bool createDatabase(const QString &path, QString *errorText = nullptr);
    // True when the file starts with the header page of a Firebird database.
    static bool isDatabaseFile(const QString &path);
    // Writes a copy of the database at path to target that is consistent
    // even while other connections write to the database: the engine's own
    // online backup, turned back into a database file of its own that opens
    // as it is. target is replaced only once the copy is complete and has
    // passed the engine's validation. False
    // with the client library's message in errorText when it fails.
    // Before it works, a backup removes the working folders that backups
    // killed part-way left beside target.
    static bool backupDatabase(const QString &path, const QString &target, QString *errorText = nullptr);
    // Checks every page and record of the database file at path with the
    // engine's own validation; false with what it found in errorText. The
    // check needs the file to itself.
    static bool validateDatabase(const QString &path, QString *errorText = nullptr);
    // What the validation's report and its ending failure (empty when it
    // ended well) tell of damage: empty when they tell only of warnings.
    static QStringList validationDamage(const QStringList &report, const QString &failure);
    // Ends the backup state that a backup killed part-way left the database
    // at path in (its writes going to a ".delta" file beside it), merging
    // those writes back. True when the database is not in that state or no
    // longer; false with the engine's message otherwise.
    static bool endBackupState(const QString &path, QString *errorText = nullptr);
    // True when a descriptor of this process has the file at path open:
    // the embedded engine keeps a database open while a connection of any
    // thread is attached to it.
    static bool openInThisProcess(const QString &path);
    // How many other processes hold the database file at path open. The
    // embedded engine opens a file for one process only: another one can
    // neither attach to it nor back it up meanwhile.
    static int otherProcessesHolding(const QString &path);
    // Of a prepared statement of Qt's driver (its result's handle): true
    // when it runs to its end at once and gives back one row at most
    // (insert, update or delete with "returning", execute procedure), which
    // the driver would hand out again at every fetch of a forward-only query.
    static bool isSingletonStatement(const QVariant &statement);
    // The rows a statement of Qt's driver inserted, updated and deleted.
    static int changedRows(const QVariant &statement);
    // Read-locked by everything of the process that attaches to a database,
    // write-locked while a database file is replaced: a file replaced under
    // an attachment would go on being written unseen.
    static QReadWriteLock &attachLock();
};
