#pragma once
// The database file beside the executable, the connection to it, and the statements that fill
// the term grid and the category list.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado.h"

namespace store {

inline constexpr char kSelectAll[] = "Select * from Article";
inline constexpr char kRefresh[] = "Select 编号,标题,内容 from Article order by 编号 desc";
inline constexpr char kTitleSearch[] = "Select * from Article where 标题 like ?";
inline constexpr char kClassFilter[] = "Select * from Article where ClassName like ?";
inline constexpr char kLoadClasses[] = "Select Classid,ClassName,ClassIDPath from Class";

// <folder>/data.mdb: the name used for the existence test and for writing the file.
std::filesystem::path DatabaseFile(const std::filesystem::path& programFolder);
// Writes the database the executable carries when no file of that name exists; an existing
// file is never touched. Throws on failure.
void EnsureDatabaseFile(const std::filesystem::path& programFolder);
// "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<folder>/Data.mdb;Persist Security Info=False";
// a file name holding ';' or a quote stands in double quotes (inner ones doubled).
std::string ConnectionString(const std::filesystem::path& programFolder);
// Deletes <folder>/Data.mdb (matched without regard to case); the result is not reported.
void DiscardDatabaseFile(const std::filesystem::path& programFolder) noexcept;

// Close, clear the statement, set the one new statement with its parameters, open.
void ReplaceQuery(ado::Query& query, const std::string& statement,
                  std::vector<std::string> parameters = {});
// "%" + text + "%"
std::string LikePattern(std::string_view text);

struct Categories {
  std::vector<std::string> names;  // Class.ClassName
  std::vector<std::string> paths;  // Class.ClassIDPath, NULL as the empty text
};
// Runs the category load on its own query, then closes that query.
Categories LoadCategories(ado::Query& categoryQuery);

}  // namespace store
