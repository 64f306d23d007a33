#pragma once

// A script engine that holds ClientDb objects as script globals, so that a
// test drives them the way application scripts do and reads back the script
// error that an operation raised.

#include <QFile>
#include <QScriptEngine>
#include <QScriptValue>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

#include "data/clientdb.h"
#include "platform/firebirdembedded.h"

class DbScript
{
public:
    ~DbScript() { clear(); }

    // Deletes the objects, then forgets the shared connection, so that the
    // next test starts as a fresh process would.
    void clear()
    {
        m_objects.clear();
        if (QSqlDatabase::contains(ClientDb::connectionName()))
            QSqlDatabase::removeDatabase(ClientDb::connectionName());
    }

    ClientDb *add(const QString &global, const QString &dbName, const QString &kind = QStringLiteral("QSQLITE"))
    {
        auto *db = new ClientDb;
        db->setEngine(&m_engine);
        db->set_DbName(dbName);
        db->set_DatabaseKind(kind);
        m_engine.globalObject().setProperty(global, m_engine.newQObject(db, QScriptEngine::QtOwnership));
        m_objects.emplace_back(db);
        return db;
    }

    // Deletes one object as free() would, without waiting for the event loop.
    void remove(ClientDb *db)
    {
        for (auto it = m_objects.begin(); it != m_objects.end(); ++it) {
            if (it->get() == db) {
                m_objects.erase(it);
                return;
            }
        }
    }

    QScriptValue eval(const QString &code)
    {
        m_error.clear();
        const QScriptValue result = m_engine.evaluate(code);
        if (m_engine.hasUncaughtException()) {
            m_error = result.property(QStringLiteral("message")).toString();
            m_engine.clearExceptions();
        }
        return result;
    }

    QVariant value(const QString &code) { return eval(code).toVariant(); }
    QString error() const { return m_error; }
    QScriptEngine &engine() { return m_engine; }

    // An empty database file of the kind, ready to be opened by ClientDb.
    static bool createFile(const QString &path, const QString &kind, QString *errorText = nullptr)
    {
        if (kind == QLatin1String("QIBASE"))
            return FirebirdEmbedded::createDatabase(path, errorText);
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    }

private:
    QScriptEngine m_engine;
    std::vector<std::unique_ptr<ClientDb>> m_objects;
    QString m_error;
};
