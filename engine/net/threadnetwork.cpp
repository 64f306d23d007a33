#include "net/threadnetwork.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>

QNetworkAccessManager *threadNetworkManager()
{
    thread_local QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager;
        // Its replies must not outlive the thread they belong to.
        QObject::connect(
            QThread::currentThread(), &QThread::finished, manager.data(), &QObject::deleteLater, Qt::DirectConnection);
    }
    return manager;
}
