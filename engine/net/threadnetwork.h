#pragma once

class QNetworkAccessManager;

// The network access manager of the calling thread, made at its first use.
// A manager may only be used on the thread that made it; sharing one per
// thread spares every client object a manager (and a network thread) of its
// own. It goes when its thread finishes; the main thread's lives as long as
// the process. Clients that keep cookies keep them in a jar of their own.
QNetworkAccessManager *threadNetworkManager();
