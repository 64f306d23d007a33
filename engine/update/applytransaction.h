#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// Applies the files of a version folder over an installation so that the
// installation is always either wholly old or wholly new:
//  1. every new file is written beside its target under a temporary name,
//     and the file system is flushed;
//  2. each old file gets a hard-linked backup and the new one is renamed over it;
//  3. the backups go.
// A journal in the installation's data folder says which phase was reached,
// so that a start after a kill finishes phase 3 or undoes phases 1 and 2.
class ApplyTransaction
{
public:
    ApplyTransaction(const QString &source, const QString &target);

    // Files whose name is listed keep an existing non-empty target.
    void setSkipList(const QStringList &names) { m_skipList = names; }
    // Called once per file of source, after it is written or kept.
    void setProgress(std::function<void(const QString &sourcePath)> progress) { m_progress = std::move(progress); }

    // False: nothing of the installation changed (it was put back).
    bool run();

    enum class Recovery { Nothing, Settled, Busy };
    // Finishes or undoes an apply that a killed process left in installation.
    // Busy: another process is applying right now; nothing was touched.
    static Recovery recover(const QString &installation);
    static QString journalPath(const QString &installation);

    struct Entry
    {
        QString relative;
        bool isFolder = false;
        bool existed = false;
        bool kept = false;
    };

private:
    bool plan();
    bool stage();
    bool commit();
    void finish();
    void rollBack(bool placed);
    bool writeJournal(const QString &state) const;
    void passKillPoint();

    QString m_source;
    QString m_target;
    QStringList m_skipList;
    std::function<void(const QString &)> m_progress;
    QVector<Entry> m_entries;
    int m_steps = 0;
};
