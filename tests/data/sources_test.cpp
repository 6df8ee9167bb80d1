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

// The branch a category belongs to: itself for a branch, its parent for a sub-category.
int BranchOf(const glossary::Glossary& g, int category) {
  for (const auto& c : g.categories)
    if (c.id == category) return c.parent == 27 ? c.id : c.parent;
  return 0;
}

TEST_F(ShippedGlossary, FifteenBranchesBelowOneTopWithChaptersOneLevelDown) {
  const auto& cats = glossary_->categories;
  ASSERT_GE(cats.size(), 16u);
  EXPECT_EQ(cats[0].id, 27);
  EXPECT_EQ(cats[0].parent, 0);
  EXPECT_EQ(cats[0].path, "0,27,");
  std::set<int> orders;
  std::map<int, std::set<int>> chapterOrders;
  for (std::size_t i = 1; i < cats.size(); ++i) {
    const auto& c = cats[i];
    if (c.id <= 42) {
      EXPECT_EQ(c.id, static_cast<int>(27 + i));
      EXPECT_EQ(c.parent, 27) << c.where;
      EXPECT_EQ(c.path, "0,27," + std::to_string(c.id) + ",");
      orders.insert(c.order);
    } else {
      EXPECT_TRUE(c.parent >= 28 && c.parent <= 42) << c.where << ": a sub-category sits right below a branch";
      EXPECT_EQ(c.path, "0,27," + std::to_string(c.parent) + "," + std::to_string(c.id) + ",");
      EXPECT_TRUE(chapterOrders[c.parent].insert(c.order).second) << c.where << ": order given twice";
    }
  }
  EXPECT_EQ(orders, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

TEST_F(ShippedGlossary, EveryBranchHoldsEnoughTerms) {
  std::map<int, int> perBranch;
  for (const auto& t : glossary_->terms) ++perBranch[BranchOf(*glossary_, t.category)];
  EXPECT_EQ(perBranch.count(27), 0u) << "terms belong to the branches, not to the top";
  for (int id = 28; id <= 42; ++id) EXPECT_GE(perBranch[id], 120) << "category " << id;
  EXPECT_GE(glossary_->terms.size(), 2700u);
}

// Numbers up to 3000 stay in the first edition's block of their branch; later ones may be anywhere
// above it. Reuse of a retired number is refused by the loader itself.
TEST_F(ShippedGlossary, TermNumbersFollowTheNumberRule) {
  std::map<int, int> branchOrder;
  for (const auto& c : glossary_->categories)
    if (c.parent == 27) branchOrder[c.id] = c.order;
  for (const auto& t : glossary_->terms) {
    if (t.id > 3000) continue;
    const int k = branchOrder[BranchOf(*glossary_, t.category)];
    EXPECT_TRUE(t.id > 200 * (k - 1) && t.id <= 200 * k) << t.where << ": number " << t.id << " lies outside its branch's block";
  }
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
