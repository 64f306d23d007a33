/*
 * Binds SQLite's C functions from the shared library into one process-wide table, built the first
 * time get() is called and handed out by reference after that. Callers should check ready before
 * calling any pointer, and read error when it is false.
 */
#include "platform/sqlitelibrary.h"

#include "platform/sharedlibrary.h"

const SqliteLibrary &SqliteLibrary::get()
{
    // A function-local static is initialised once, even under concurrent first calls, so the
    // binding lambda runs a single time and its result is never rebuilt.
    static const SqliteLibrary functions = [] {
        // Static so the library stays loaded for the whole program; the bound pointers point into
        // it.
        static SharedLibrary library(QStringLiteral("sqlite3"), 0);
        SqliteLibrary f;
        // The && chain stops at the first symbol that fails to bind, so every pointer after it
        // stays nullptr and ready is false.
        f.ready = library.bind(f.aggregate_context, "sqlite3_aggregate_context")
            && library.bind(f.backup_finish, "sqlite3_backup_finish")
            && library.bind(f.backup_init, "sqlite3_backup_init") && library.bind(f.backup_step, "sqlite3_backup_step")
            && library.bind(f.busy_handler, "sqlite3_busy_handler")
            && library.bind(f.busy_timeout, "sqlite3_busy_timeout") && library.bind(f.close, "sqlite3_close")
            && library.bind(f.close_v2, "sqlite3_close_v2") && library.bind(f.column_blob, "sqlite3_column_blob")
            && library.bind(f.column_bytes, "sqlite3_column_bytes")
            && library.bind(f.column_double, "sqlite3_column_double")
            && library.bind(f.column_int64, "sqlite3_column_int64")
            && library.bind(f.column_text, "sqlite3_column_text") && library.bind(f.column_type, "sqlite3_column_type")
            && library.bind(f.create_collation_v2, "sqlite3_create_collation_v2")
            && library.bind(f.create_function_v2, "sqlite3_create_function_v2")
            && library.bind(f.db_handle, "sqlite3_db_handle") && library.bind(f.errmsg, "sqlite3_errmsg")
            && library.bind(f.errcode, "sqlite3_errcode") && library.bind(f.errstr, "sqlite3_errstr")
            && library.bind(f.exec, "sqlite3_exec") && library.bind(f.finalize, "sqlite3_finalize")
            && library.bind(f.get_autocommit, "sqlite3_get_autocommit") && library.bind(f.free, "sqlite3_free")
            && library.bind(f.open_v2, "sqlite3_open_v2") && library.bind(f.prepare_v2, "sqlite3_prepare_v2")
            && library.bind(f.realloc64, "sqlite3_realloc64")
            && library.bind(f.result_error_nomem, "sqlite3_result_error_nomem")
            && library.bind(f.result_int64, "sqlite3_result_int64")
            && library.bind(f.result_text, "sqlite3_result_text")
            && library.bind(f.result_text64, "sqlite3_result_text64") && library.bind(f.step, "sqlite3_step")
            && library.bind(f.value_bytes, "sqlite3_value_bytes")
            && library.bind(f.value_double, "sqlite3_value_double")
            && library.bind(f.value_int64, "sqlite3_value_int64") && library.bind(f.value_text, "sqlite3_value_text")
            && library.bind(f.value_type, "sqlite3_value_type");
        // The reason is kept only on failure; a ready table has an empty error.
        if (!f.ready)
            f.error = library.errorString();
        return f;
    }();
    return functions;
}
