#pragma once

#include <QString>

#include <sqlite3.h>

// SQLite's C interface, for what Qt's driver does not offer (functions and
// collations of our own, page-level copies, reading rows in bulk). The library
// is opened at the first call that needs it: Qt's driver brings the same one
// in when a database is opened, and a program without a database maps none.
struct SqliteLibrary
{
    decltype(&::sqlite3_aggregate_context) aggregate_context = nullptr;
    decltype(&::sqlite3_backup_finish) backup_finish = nullptr;
    decltype(&::sqlite3_backup_init) backup_init = nullptr;
    decltype(&::sqlite3_backup_step) backup_step = nullptr;
    decltype(&::sqlite3_busy_handler) busy_handler = nullptr;
    decltype(&::sqlite3_busy_timeout) busy_timeout = nullptr;
    decltype(&::sqlite3_close) close = nullptr;
    decltype(&::sqlite3_close_v2) close_v2 = nullptr;
    decltype(&::sqlite3_column_blob) column_blob = nullptr;
    decltype(&::sqlite3_column_bytes) column_bytes = nullptr;
    decltype(&::sqlite3_column_double) column_double = nullptr;
    decltype(&::sqlite3_column_int64) column_int64 = nullptr;
    decltype(&::sqlite3_column_text) column_text = nullptr;
    decltype(&::sqlite3_column_type) column_type = nullptr;
    decltype(&::sqlite3_create_collation_v2) create_collation_v2 = nullptr;
    decltype(&::sqlite3_create_function_v2) create_function_v2 = nullptr;
    decltype(&::sqlite3_db_handle) db_handle = nullptr;
    decltype(&::sqlite3_errcode) errcode = nullptr;
    decltype(&::sqlite3_errmsg) errmsg = nullptr;
    decltype(&::sqlite3_errstr) errstr = nullptr;
    decltype(&::sqlite3_exec) exec = nullptr;
    decltype(&::sqlite3_finalize) finalize = nullptr;
    decltype(&::sqlite3_get_autocommit) get_autocommit = nullptr;
    decltype(&::sqlite3_free) free = nullptr;
    decltype(&::sqlite3_open_v2) open_v2 = nullptr;
    decltype(&::sqlite3_prepare_v2) prepare_v2 = nullptr;
    decltype(&::sqlite3_realloc64) realloc64 = nullptr;
    decltype(&::sqlite3_result_error_nomem) result_error_nomem = nullptr;
    decltype(&::sqlite3_result_int64) result_int64 = nullptr;
    decltype(&::sqlite3_result_text) result_text = nullptr;
    decltype(&::sqlite3_result_text64) result_text64 = nullptr;
    decltype(&::sqlite3_step) step = nullptr;
    decltype(&::sqlite3_value_bytes) value_bytes = nullptr;
    decltype(&::sqlite3_value_double) value_double = nullptr;
    decltype(&::sqlite3_value_int64) value_int64 = nullptr;
    decltype(&::sqlite3_value_text) value_text = nullptr;
    decltype(&::sqlite3_value_type) value_type = nullptr;
    // false (with the reason in error) when the library or a function is missing.
    bool ready = false;
    QString error;

    static const SqliteLibrary &get();
};
