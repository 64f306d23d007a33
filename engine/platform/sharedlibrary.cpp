/*
 * Wraps QLibrary so that the library is loaded the moment one of these objects is built. A failed
 * load is not reported there: it shows later in isLoaded(), errorString() and bind() returning
 * false.
 */
#include "platform/sharedlibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

SharedLibrary::SharedLibrary(const QString &name, int majorVersion)
    : m_library(name, majorVersion)
{
    m_library.load();
}

SharedLibrary::SharedLibrary(const QString &fileName)
    : m_library(fileName)
{
    m_library.load();
}

SharedLibrary SharedLibrary::programLibrary(const QString &name)
{
    const QString fileName = QStringLiteral("libvesk_%1.so").arg(name);
    QStringList folders { QCoreApplication::applicationDirPath() };
#ifdef VESK_BUILD_BIN_DIR
    folders << QStringLiteral(VESK_BUILD_BIN_DIR);
#endif
    // The first folder that holds the file wins, so the program's own folder comes before the
    // build folder.
    for (const QString &folder : qAsConst(folders)) {
        const QString path = QDir(folder).filePath(fileName);
        if (QFileInfo::exists(path))
            return SharedLibrary(path);
    }
    // Not found: the loader's own search, and its message when that fails.
    return SharedLibrary(fileName);
}

bool SharedLibrary::isLoaded() const
{
    return m_library.isLoaded();
}

QString SharedLibrary::errorString() const
{
    return m_library.errorString();
}
