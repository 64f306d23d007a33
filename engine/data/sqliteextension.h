#pragma once

class QSqlDatabase;

// The engine's own SQL on SQLite connections: the collation "pinyin" and the
// functions "toPinyin", "getbirthday", "joinwith" and "getnexttimeofalarm".
// Texts are compared and spelled through their GBK bytes, as the pinyin
// tables are laid out by GBK code.
class SqliteExtension
{
public:
    // Registers everything on the open SQLite connection of db; false when db
    // is not an open SQLite connection or SQLite refused a registration. The
    // functions keep no state beyond a statement, so closing needs nothing.
    static bool install(const QSqlDatabase &db);
};
