#pragma once

#include <QString>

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
};
