#pragma once

struct HttpRequest;

// How long a request may take, from the settings (seconds; README lists
// them). The sizes a peer may send are bounded in platform/httpplugin.h.
class HttpTimeouts
{
public:
    // Silence: "System/DownloadTimeout", 30 s.
    static int silenceMs();
    // A whole request whose answer is kept in memory, and the size request
    // of a download: "System/RequestTimeout", 120 s.
    static int requestMs();
    // A whole answer written to a file as it arrives: "System/FileTimeout", 3600 s.
    static int fileMs();
    // Both bounds on a request.
    static void apply(HttpRequest &request, bool toFile);
};
