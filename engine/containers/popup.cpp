#include "containers/popup.h"

namespace {
bool hideDeleteEnabled = true;
}

bool popupHideDeleteEnabled()
{
    return hideDeleteEnabled;
}

void setPopupHideDeleteEnabled(bool enabled)
{
    hideDeleteEnabled = enabled;
}
