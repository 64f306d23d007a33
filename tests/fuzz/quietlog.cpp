// The settings reader tells the log why it leaves a file alone; a fuzz target
// has no log, and linking the engine's would pull in the whole program folder.
#include "core/logutils.h"

void LogUtils::debug(const QString &) {}
void LogUtils::info(const QString &) {}
void LogUtils::update(const QString &) {}
void LogUtils::warn(const QString &) {}
void LogUtils::error(const QString &) {}
void LogUtils::fatal(const QString &) {}
