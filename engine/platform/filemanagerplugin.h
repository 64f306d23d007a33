#pragma once

#include <QString>

// The file-manager library (libvesk_filemanager.so, opened when a script
// first asks to show a file in its folder) exports "vesk_show_in_file_manager"
// of this type: it asks the session's file manager to show the file selected
// and says whether the file manager took the request.
using ShowInFileManagerFunction = bool (*)(const QString &absoluteFile);
