#pragma once

#include <QString>

class QLibrary;

// Where the libraries a deployment supplies (device, bill-printing and call
// libraries) are looked for. They keep their Windows names in scripts and
// settings; the file beside the program follows one rule:
//   "norvikDevice.dll" -> <program folder>/libnorvikDevice.so
//   "sub/TavikBase.ocx" -> <program folder>/sub/libTavikBase.so
//   "/opt/pos/scale.dll" -> /opt/pos/libscale.so
// The suffix (any, or none) becomes ".so" and "lib" is put before the base
// name unless it starts with it already; a name ending in ".so" or holding
// ".so." is a Linux library name already and is only made absolute.
class VendorLibrary
{
public:
    VendorLibrary() = delete;

    static QString filePath(const QString &windowsName);
    // Why a library at filePath() did not load, naming that file. Qt's own
    // message names the last of the other names it tried as well
    // (".../liblibnorvikDevice.so"), a file nobody was asked for.
    static QString loadError(const QLibrary &library);
};
