// opencode.db under the test's home, made with the tables the real OpenCode creates and written through a
// connection of the test's own: for the tests of the readers and the finder of OpenCode's sessions.
#pragma once

#include "TestPaths.h"
#include "TestSupport.h"
#include "ZovirOrez/Discovery/OpenCodeFactorySessions.h"
#include "ZovirOrez/Support/Time.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vidav::testing {

class OpenCodeTestDatabase {
protected:
    void openOpenCodeDatabase() {
        const std::filesystem::path path = OpenCodeFactorySessions::openCodeDatabasePath();
        std::filesystem::create_directories(path.parent_path());
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        run(readFile(std::filesystem::path(paths::ownFixtures) / "opencode/tables.sql"));
    }
    void closeOpenCodeDatabase() {
        sqlite3_close_v2(db);
        db = nullptr;
    }

    void run(const std::string& sql) {
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
            << (message ? message : "") << " in " << sql;
        sqlite3_free(message);
    }
    void session(const std::string& id, const std::string& directory, std::int64_t updated,
                 const char* archived = "NULL") {
        run("INSERT INTO session (id, project_id, slug, directory, title, version, time_created, "
            "time_updated, "
            "time_archived) VALUES ('" +
            id + "', 'global', 'slug', '" + directory + "', 'title', '1.19.5', 0, " +
            std::to_string(updated) + ", " + archived + ");");
    }
    void message(const std::string& id, const std::string& sessionId, std::int64_t updated,
                 const std::string& data) {
        run("INSERT INTO message (id, session_id, time_created, time_updated, data) VALUES ('" + id + "', '" +
            sessionId + "', 0, " + std::to_string(updated) + ", '" + data + "');");
    }
    void part(const std::string& id, const std::string& messageId, const std::string& sessionId,
              std::int64_t created, const std::string& data) {
        run("INSERT INTO part (id, message_id, session_id, time_created, time_updated, data) VALUES ('" + id +
            "', '" + messageId + "', '" + sessionId + "', " + std::to_string(created) + ", 0, '" + data +
            "');");
    }
    static std::int64_t milliseconds(TimePoint time) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    }

    sqlite3* db = nullptr;
};

} // namespace vidav::testing
