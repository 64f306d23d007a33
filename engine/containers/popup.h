#pragma once

// Process-wide switch, on at start: while it is off, hiding a popup that
// deletes itself on hiding does nothing, so a popup that opened a modal
// dialog outlives the dialog. Used on the GUI thread only.
bool popupHideDeleteEnabled();
void setPopupHideDeleteEnabled(bool enabled);
