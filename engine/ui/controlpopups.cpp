/*
 * Holds the single installed IControlPopups, which is null until install is called.
 */
#include "ui/controlpopups.h"

namespace {

IControlPopups *s_popups = nullptr;

} // namespace

IControlPopups *IControlPopups::installed()
{
    return s_popups;
}

void IControlPopups::install(IControlPopups *popups)
{
    s_popups = popups;
}
