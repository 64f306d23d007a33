#include "platform/sharedlibrary.h"

SharedLibrary::SharedLibrary(const QString &name, int majorVersion)
    : m_library(name, majorVersion)
{
    m_library.load();
}

bool SharedLibrary::isLoaded() const
{
    return m_library.isLoaded();
}

QString SharedLibrary::errorString() const
{
    return m_library.errorString();
}
