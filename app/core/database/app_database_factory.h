#pragma once

#include <QString>

#include <memory>

namespace kivora {

class AppDatabase;

inline constexpr const char* kDatabaseFileName = "kivora_db.sqlite";

// The user's documents folder, where the database file lives.
QString defaultDatabaseFolder();
// `folder`/kivora_db.sqlite; the documents folder when `folder` is empty.
QString databaseFilePath(const QString& folder = {});
// The process's database object over that file; opens nothing until its first statement.
std::unique_ptr<AppDatabase> createAppDatabase(const QString& folder = {});

} // namespace kivora
