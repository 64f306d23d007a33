#pragma once

#include <QHash>
#include <QScriptValue>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

#include "core/control.h"

class QSqlQuery;

// Script access to the client database. Every object of the application's
// thread works on the one connection "VESK_DB" (an SQLite file, or an embedded
// Firebird file when DatabaseKind is "QIBASE") and opens it on demand; the
// objects of a worker thread share a connection of that thread.
class ClientDb : public Control
{
    Q_OBJECT
    Q_PROPERTY(bool FieldNameToLower READ get_FieldNameToLower WRITE set_FieldNameToLower)
    Q_PROPERTY(QVariant LastInsertedId READ get_LastInsertedId)
    Q_PROPERTY(QString DbName READ get_DbName WRITE set_DbName)
    Q_PROPERTY(QString DatabaseKind READ get_DatabaseKind WRITE set_DatabaseKind)
    Q_PROPERTY(QString Procedure READ get_Procedure WRITE set_Procedure)
    Q_PROPERTY(QString FileName READ get_FileName WRITE set_FileName)
public:
    ClientDb();
    ~ClientDb() override;

    // The connection of the calling thread's objects.
    static QString connectionName();

    // Opens the shared connection on this object's file unless this object's
    // handle is open already; false (with a script error) when it cannot.
    bool openDatabase();
    // Closes the shared connection for every object.
    void closeDatabase();

    bool get_FieldNameToLower() const { return m_fieldNameToLower; }
    void set_FieldNameToLower(bool value) { m_fieldNameToLower = value; }
    QVariant get_LastInsertedId() const { return m_lastInsertedId; }
    QString get_DbName() const { return m_dbName; }
    void set_DbName(const QString &value) { m_dbName = value; }
    QString get_DatabaseKind();
    void set_DatabaseKind(const QString &value) { m_databaseKind = value; }
    QString get_Procedure() const { return m_procedure; }
    void set_Procedure(const QString &value) { m_procedure = value; }
    QString get_FileName() const { return m_fileName; }
    void set_FileName(const QString &value) { m_fileName = value; }

public slots:
    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();
    void batchExecute(const QVariantList &sqlList);
    void addParameter(const QString &parameterName, const QVariant &value);
    void addDef(const QString &def);
    void clearDef();
    int insert(const QString &tableName, const QVariantList &fields, const QVariantMap &values);
    int update(
        const QString &tableName, const QString &primaryKey, const QVariantList &fields, const QVariantMap &values);
    int del(const QString &tableName, const QString &field, const QVariant &value);
    int executeNonQuerySQL(const QString &sql, const QVariantList &params = QVariantList());
    QVariant selectFirstRow(const QString &sql, const QVariantList &params = QVariantList());
    QVariant selectSingleRow(const QString &sql, const QVariantList &params = QVariantList());
    QVariantList select(const QString &sql, const QVariantList &params = QVariantList());
    QVariantList executeProcedure(
        const QString &filename, const QString &procedurename, const QVariantList &defs, const QVariantList &params);
    QVariantList executeProcedure();
    QString previewSql(const QString &casename);
    QScriptValue executeSQL(const QString &sql, const QVariantList &params = QVariantList());
    QVariantList getCaseNames();
    QVariantList getProcedureNames();
    void free();

private:
    bool openConnection(QSqlDatabase &db);
    void rollBackOnRelease();
    bool checkNames(const QString &parameter, const QStringList &names, bool qualified = false);
    std::shared_ptr<QSqlQuery> prepareStatement(const QString &statement, const QString &sql);
    bool executeStatement(QSqlQuery &query, const QString &sql);
    bool bindParameters(QSqlQuery &query, const QStringList &names, const QVariantList &params, const QString &sql);
    void setParameter(const QString &parameterName, const QVariant &value);
    int executeWrite(QSqlQuery &query, const QString &sql, bool takeInsertedId);
    void readCaseFile();
    void loadProcedure();
    QVariantList runProcedure(const QVariantList &params);
    QStringList defines() const;
    bool refuseFragment(const QString &key);

    QString m_dbName;
    QString m_databaseKind;
    QVariant m_lastInsertedId;
    QHash<QString, QVariant> m_parameters;
    QVariantList m_defines;
    QSqlDatabase m_db;
    bool m_fieldNameToLower = false;
    bool m_inTransaction = false;
    QVariantList m_caseNames;
    QString m_procedure;
    QVariantList m_procedureChildren;
    QString m_fileText;
    QString m_fileName;
    QString m_openRefusal;
};
