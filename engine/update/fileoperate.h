#pragma once

#include "core/control.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

// File operations for scripts, and the folder work of the update chain:
// counting, deleting and applying a version folder over an installation.
// The folder operations write each step to the update log.
class FileOperate : public Control
{
    Q_OBJECT
public:
    FileOperate();

    static void resetFileCount();
    // Counts the files under entry (entry itself when it is no folder), hidden
    // ones included, onto the process-wide counter; returns the counter.
    static int countFiles(const QFileInfo &entry);
    // Removes entry with everything in it. Parents left empty are removed as
    // well, but never one outside the installation's "data/update" folder.
    static void deleteFolder(const QFileInfo &entry);
    static void deleteFileWithRetry(int attempt, const QString &path);
    // Puts every file of source into target at once or not at all (see
    // ApplyTransaction); skipList names files that an existing non-empty
    // target keeps. Raises FileCopyStart once per file. False: target is as
    // it was before.
    bool copyFolder(const QDir &source, const QDir &target, bool useSkipList, const QStringList &skipList);
    // Runs the calling thread's events for at least milliseconds.
    static void waitWithEvents(int milliseconds);
    // The newest version among the sub-folders of folder; "" when none is
    // named like a version.
    static QString versionFolderName(const QDir &folder);

signals:
    void FileCopyStart(const QString &path);
    void FilePackageStart(int index, int count);

public slots:
    void copyFile(const QString &sourceFile, const QString &targetDir);
    void renameFile(const QString &fileName, const QString &newName);
    bool packageExe(const QString &exeName, const QString &resName, const QString &storyString);
    void add_PackageStepChanged(const QScriptValue &receiver, const QScriptValue &function);
};
