#pragma once

#include <QMap>
#include <QString>

// How a port name of the device configuration ("COM1", "LPT1", a printer
// queue) becomes a port on this machine. The kind follows the name's
// beginning, case-sensitive:
//   "COM..."  serial line; "COMn" is /dev/ttyS<n-1>
//   "LPT..."  printer device file; "LPTn" is /dev/lp<n-1>
//   "/..."    a path already: /dev/tty*, /dev/pts/*, /dev/serial/* are serial
//             lines, any other path a device file (/dev/usb/lp0) or plain file
//   anything else, the empty name included: a print queue of that name
// The section [PORTS] of the configuration maps a name to another path
// ("COM1=/dev/ttyUSB0", "LPT1=receipt.prn"; relative paths lie in the
// program folder, and one that climbs out of it, "../x.prn", is Refused).
// A serial name mapped to a plain file (not a link into /dev) writes to
// that file like a device file.
class PortNames
{
public:
    PortNames() = delete;

    enum Kind { Serial, DeviceFile, Spooler, Refused };
    struct Target
    {
        Kind kind;
        QString path; // the device path, the queue name for Spooler, the mapped text for Refused
    };

    static Target resolve(const QString &portName, const QMap<QString, QString> &configured);
};
