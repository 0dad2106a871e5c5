#include "SyncWorld.h"

#include <sqlcipher/sqlite3.h>

namespace e2e {

void SyncWorld::dumpRows(sqlite3* handle, const std::string& sql, std::vector<RowDump>& rows) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        throw std::runtime_error("cannot dump '" + sql + "': " + sqlite3_errmsg(handle));
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        RowDump row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            std::string value;
            switch (sqlite3_column_type(statement, column)) {
                case SQLITE_NULL:
                    value = "null";
                    break;
                case SQLITE_BLOB: {
                    const auto* bytes =
                        static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
                    value = "blob:" + std::string(reinterpret_cast<const char*>(bytes),
                                                  static_cast<std::size_t>(
                                                      sqlite3_column_bytes(statement, column)));
                    break;
                }
                case SQLITE_FLOAT: {
                    char text[64];
                    std::snprintf(text, sizeof text, "%.17g",
                                  sqlite3_column_double(statement, column));
                    value = text;
                    break;
                }
                default:
                    value = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                    break;
            }
            row.push_back(std::string(sqlite3_column_name(statement, column)) + "=" + value);
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
}

}  // namespace e2e
