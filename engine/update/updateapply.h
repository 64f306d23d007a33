#pragma once

// The work of the "-update" copy, which runs from a finished download's
// version folder: puts its files over the installation with a small progress
// window, then hands over to the clean-up copy. When the files cannot all be
// put in place, the installation is left as it was, the download is kept and
// the old version is started again.
class UpdateApply
{
public:
    UpdateApply() = delete;
    // True when the new version is in place and the clean-up copy started.
    static bool applyUpdate();
};
