/*
 * Only passes parent on to EventArgs; every member keeps its in-class default.
 */
#include "update/downloadinfoeventargs.h"

DownloadInfoEventArgs::DownloadInfoEventArgs(QObject *parent)
    : EventArgs(parent)
{
}
