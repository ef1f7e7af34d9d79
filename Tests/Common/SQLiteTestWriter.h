// A read-write SQLite connection of the test's own, for building the databases the readers under test open;
// every statement that fails fails the test.
#pragma once

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace vidav::testing {

class SQLiteTestWriter {
public:
    explicit SQLiteTestWriter(const std::filesystem::path& path) {
        EXPECT_EQ(sqlite3_open(path.c_str(), &database_), SQLITE_OK);
    }
    ~SQLiteTestWriter() { sqlite3_close_v2(database_); }
    SQLiteTestWriter(const SQLiteTestWriter&) = delete;
    SQLiteTestWriter& operator=(const SQLiteTestWriter&) = delete;

    void run(const std::string& sql) {
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
            << (message ? message : "") << " in " << sql;
        sqlite3_free(message);
    }

private:
    sqlite3* database_ = nullptr;
};

} // namespace vidav::testing
