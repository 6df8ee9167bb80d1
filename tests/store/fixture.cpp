#include "fixture.h"

#include <cstdint>
#include <string>

namespace fixture {

namespace {

jet::Row term(std::int64_t number, const std::string& title, const std::string& path) {
  // Bodies are hex text, as stored; their content does not matter here.
  return {number, title, std::string("0123456789ABCDEF") + std::to_string(number),
          jet::DateTime{kFirstEditDays + static_cast<double>(number) / 24.0}, path};
}

jet::Row category(std::int64_t id, const std::string& name, std::int64_t parent,
                  std::int64_t order, jet::Value path) {
  return {id, name, parent, order, name, std::move(path), std::monostate{}, false};
}

}  // namespace

std::vector<jet::Table> Tables() {
  jet::Table article = jet::articleTable();
  article.rows = {
      term(1, "阴阳", "0,27,28,"),
      term(2, "五行学说", "0,27,28,"),
      term(5, "Qi 气", "0,27,3,"),
      term(7, "气血津液", "0,27,3,"),
      term(8, "100%纯度", "0,27,30,"),
      term(9, "a_b", "0,27,30,"),
      term(10, "it's", "0,27,30,"),
      term(11, "say \"hi\"; -- [x] \\y", "0,27,30,"),
      term(12, "🌿草药", "0,27,30,"),
      term(14, "axb", "0,27,28,"),
      term(15, "100x纯度", "0,27,30,"),
      term(16, "阴阳", "0,27,3,"),
      term(20, "经络", "0,27,3,"),
      term(kHighestNumber, "脏腑", "0,27,28,"),
  };
  jet::Table classes = jet::classTable();
  classes.rows = {
      category(27, "中医术语", 0, 0, std::string("0,27,")),
      category(28, "阴阳五行", 27, 1, std::string("0,27,28,")),
      category(30, "方剂", 27, 3, std::string("0,27,30,")),
      category(3, "气血", 27, 2, std::string("0,27,3,")),
      category(31, "空分类", 27, 4, std::string("0,27,31,")),
      category(40, "无路径", 27, 5, std::monostate{}),
      category(32, "针灸", 27, 6, std::string("0,27,32,")),
  };
  return {article, classes};
}

std::vector<jet::Table> LargeTables(int terms) {
  jet::Table article = jet::articleTable();
  article.rows.reserve(static_cast<std::size_t>(terms));
  const std::string hex = "0123456789ABCDEF";
  for (int i = 1; i <= terms; ++i) {
    const std::uint32_t hash = static_cast<std::uint32_t>(i) * 2654435761u;
    // Half the bodies of 4 to 24 blocks (64 to 384 hex digits), most others up to 100 blocks,
    // one in a hundred up to 1,646 blocks (26,336 digits).
    const std::uint32_t pick = hash % 100;
    const std::uint32_t blocks = pick < 50   ? 4 + (hash >> 8) % 21
                                 : pick < 99 ? 25 + (hash >> 8) % 76
                                             : 4 + (hash >> 8) % 1643;
    std::string body(static_cast<std::size_t>(blocks) * 16, '0');
    for (std::size_t k = 0; k < body.size(); ++k) body[k] = hex[(k * 7 + hash) % 16];
    const int category = 28 + i % 15;
    article.rows.push_back({std::int64_t{i}, "术语" + std::to_string(i) + "号", std::move(body),
                            jet::DateTime{kFirstEditDays + (i % 48) / 24.0},
                            "0,27," + std::to_string(category) + ","});
  }
  jet::Table classes = jet::classTable();
  classes.rows.push_back(category(27, "中医术语", 0, 0, std::string("0,27,")));
  for (int id = 28; id <= 42; ++id) {
    classes.rows.push_back(category(id, "分类" + std::to_string(id), 27, id - 27,
                                    "0,27," + std::to_string(id) + ","));
  }
  return {article, classes};
}

std::vector<ado::Table> ForConnection(const std::vector<jet::Table>& tables) {
  std::vector<ado::Table> result;
  for (const jet::Table& table : tables) result.push_back({table.name, table.columns, table.rows});
  return result;
}

}  // namespace fixture
