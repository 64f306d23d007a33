#pragma once

// Gives the lower floors of the engine what they reach only through an
// interface of their own: the form's main panel, the memo's pop-ups, the
// resource server's files and the log for doubts about a file's encoding.
// Runs once on the GUI thread when the application object is made, before
// any script, window or worker thread.
void installLowerFloorLinks();
