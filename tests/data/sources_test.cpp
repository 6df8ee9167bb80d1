// The structural rules of the glossary that ships with the program.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tools/glossary.h"

namespace {

std::size_t Chars(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

class ShippedGlossary : public ::testing::Test {
 protected:
  // Load() itself refuses empty bodies, text outside code page 936, bad titles and bad categories.
  static void SetUpTestSuite() { glossary_ = new glossary::Glossary(glossary::Load(QUORVIA_DATA_DIR)); }
  static void TearDownTestSuite() { delete glossary_; }
  static inline glossary::Glossary* glossary_ = nullptr;
};

TEST_F(ShippedGlossary, FifteenBranchesBelowOneTop) {
  const auto& cats = glossary_->categories;
  ASSERT_EQ(cats.size(), 16u);
  EXPECT_EQ(cats[0].id, 27);
  EXPECT_EQ(cats[0].parent, 0);
  EXPECT_EQ(cats[0].path, "0,27,");
  std::set<int> orders;
  for (std::size_t i = 1; i < cats.size(); ++i) {
    EXPECT_EQ(cats[i].id, static_cast<int>(27 + i));
    EXPECT_EQ(cats[i].parent, 27);
    EXPECT_EQ(cats[i].path, "0,27," + std::to_string(cats[i].id) + ",");
    orders.insert(cats[i].order);
  }
  EXPECT_EQ(orders, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST_F(ShippedGlossary, EveryBranchHoldsAtLeastThirtyTermsAndTheWholeSixHundred) {
  std::map<int, int> perCategory;
  for (const auto& t : glossary_->terms) ++perCategory[t.category];
  EXPECT_EQ(perCategory.count(27), 0u) << "terms belong to the branches, not to the top";
  for (int id = 28; id <= 42; ++id) EXPECT_GE(perCategory[id], 30) << "category " << id;
  EXPECT_GE(glossary_->terms.size(), 600u);
}

TEST_F(ShippedGlossary, TitlesAndBodies) {
  std::map<std::string, std::vector<int>> byTitle;
  for (const auto& t : glossary_->terms) {
    const std::size_t n = Chars(t.title);
    EXPECT_TRUE(n >= 1 && n <= 19) << t.where << " \"" << t.title << "\"";
    EXPECT_EQ(t.title.find(' '), std::string::npos) << t.where;
    const std::size_t body = Chars(t.body);
    EXPECT_TRUE(body >= 60 && body <= 400) << t.where << " body of " << body << " characters";
    byTitle[t.title].push_back(t.category);
  }
  int shared = 0;
  for (const auto& [title, categories] : byTitle) {
    if (categories.size() == 1) continue;
    ++shared;
    EXPECT_EQ(categories.size(), 2u) << title;
    EXPECT_NE(categories[0], categories[1]) << title << " is shared within one category";
  }
  EXPECT_EQ(shared, 1) << "exactly one title is shared by two terms";
}

}  // namespace
