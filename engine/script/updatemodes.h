#pragma once

#include <QString>

// The three modes of start-up that carry the update chain: "-downloadupdate"
// (fetch, verify and unpack in the background), "-update" (apply, from the
// version folder) and "-clearupdate" (remove the download, run the update
// script, restart the application).
class UpdateModes
{
public:
    UpdateModes() = delete;

    // Runs the mode named by the first argument and ends the process; returns
    // the exit code only when the process is to end normally; -1 when mode is
    // none of the three.
    static int run(const QString &mode);
    // Settles an apply that a killed "-update" copy left half done, before
    // anything of the installation runs; waits, with a window that says so,
    // for one that is still at work. False: the user left while waiting.
    static bool finishInterruptedApply();
};
