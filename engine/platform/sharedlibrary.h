#pragma once

#include <QLibrary>

// A system library opened at the first call that needs it rather than by the
// program loader: every library linked in is mapped and relocated before
// main() runs, which start-up pays for even when nothing uses it.
class SharedLibrary
{
public:
    // name without "lib" and suffix; majorVersion picks the run-time file
    // (libname.so.<major>), which needs no development package.
    SharedLibrary(const QString &name, int majorVersion);
    // One of the program's own libraries (libvesk_<name>.so), looked for
    // beside the program, then in the build's program folder, which the
    // tests and benchmarks run beside.
    static SharedLibrary programLibrary(const QString &name);

    bool isLoaded() const;
    QString errorString() const;

    // Points target at the exported function; false (and null) when the
    // library or the function is missing.
    template <typename Pointer>
    bool bind(Pointer &target, const char *symbol)
    {
        target = reinterpret_cast<Pointer>(m_library.resolve(symbol));
        return target != nullptr;
    }

private:
    explicit SharedLibrary(const QString &fileName);

    QLibrary m_library;
};
