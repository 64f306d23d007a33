#pragma once

class HttpClient;
class QString;

// A new client of the HTTP library (platform/httpplugin.h), owned by the
// caller and bound to the calling thread. When the library cannot be opened
// the client still answers, but every request it sends fails.
HttpClient *newHttpClient();
// The same from the program's library libvesk_<libraryName>.so.
HttpClient *newHttpClient(const QString &libraryName);

// The HTTP client of the calling thread, made at its first use. A client may
// only be used on the thread that made it; sharing one per thread spares
// every client object a network stack (and a network thread) of its own. It
// goes when its thread finishes; the main thread's lives as long as the
// process. Clients that keep cookies keep them in a jar of their own.
HttpClient *threadHttpClient();
