#pragma once

#include <QString>

// Makes a folder with every missing parent, as QDir::mkpath does, and says
// why it could not in the system's words ("Permission denied", "Not a
// directory"), which QDir keeps to itself.
class FolderMaker
{
public:
    FolderMaker() = delete;

    // True when the folder exists afterwards; otherwise why holds the cause.
    static bool makePath(const QString &path, QString *why);
};
