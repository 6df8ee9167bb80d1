#include "fixtures.h"

#include <map>
#include <stdexcept>

namespace jet_test {

std::string hexText(std::size_t n, unsigned seed) {
  std::string s(n, '0');
  std::uint32_t x = seed * 2654435761u + 12345u;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = "0123456789ABCDEF"[(x >> 16) & 15];
  }
  return s;
}

jet::DateTime editDate(unsigned i) {
  // 2010-10-10 is day 40461; whole seconds through the three days.
  const unsigned seconds = (i * 7919u) % (3 * 86400u);
  return jet::DateTime{40461.0 + seconds / 86400u + static_cast<double>(seconds % 86400u) / 86400.0};
}

std::vector<jet::Table> sampleTables() {
  using jet::Row;
  using V = jet::Value;
  const V null = std::monostate{};
  auto s = [](const std::string& t) { return V(t); };
  auto id = [](std::int64_t i) { return V(i); };
  jet::Table a = jet::articleTable();
  struct Term {
    std::int64_t id;
    V title, body, cls;
  };
  const std::vector<Term> terms = {
      {1, s("阴阳"), s(hexText(40, 1)), s("0,27,28,")},
      {2, s("标题JetJet"), s(hexText(3000, 2)), s("0,27,28,")},
      {3, s("五行学说"), s(hexText(60000, 3)), s("0,27,29,")},
      {5, s("Qi 气"), null, s("0,27,30,")},
      {6, s("一贯煎"), s(""), s("0,27,31,")},  // U+4E00 has a zero low byte
      {9, s("气"), s(hexText(32, 9)), s("0,27,32,")},
      {10, s("AB"), s(hexText(33, 10)), s("0,27,33,")},
      {11, s("abc"), s(hexText(2038, 11)), s("0,27,34,")},
      {12, s(""), s(hexText(2039, 12)), s("0,27,35,")},
      {17, null, s(hexText(4072, 17)), null},
      {18, s("足三里 ST36"), s(hexText(8145, 18)), s("0,27,36,")},
      {19, s("川芎 Chuanxiong"), s(hexText(64, 19)), s("0,27,37,")},
      {20, s("中医 Traditional Chinese Medicine"), s(hexText(384, 20)), s("0,27,38,")},
      {100, s("﻿头痛"), s(hexText(26336, 100)), s("0,27,39,")},  // starts with U+FEFF
      {101, s("桂枝汤"), s("正文 mixed memo, not compressed: 一二三"), s("0,27,40,")},
      {2671, s("十九个字的标题十九个字的标题十九个字的"), s(hexText(16, 2671)), s("0,27,41,")},
  };
  for (std::size_t i = 0; i < terms.size(); ++i)
    a.rows.push_back(Row{id(terms[i].id), terms[i].title, terms[i].body, V(editDate(static_cast<unsigned>(i))), terms[i].cls});
  a.rows[4][3] = null;  // a NULL date

  jet::Table c = jet::classTable();
  c.rows.push_back(Row{id(27), s("中医基础"), id(0), id(0), s("中医基础"), s("0,27,"), null, V(true)});
  c.rows.push_back(Row{id(28), s("阴阳五行"), id(27), id(1), s(""), s("0,27,28,"), s(""), V(false)});
  c.rows.push_back(Row{id(29), s("经络"), null, id(2), null, s(std::string(1500, '7') + ","), s("http://example.com/经络"), V(true)});
  c.rows.push_back(Row{id(42), s("方剂 Formulas"), id(27), id(2), s(hexText(5000, 42)), null, s("abc"), V(false)});
  return {a, c};
}

jet::Table articleRows(std::size_t rows, std::size_t maxBody) {
  jet::Table a = jet::articleTable();
  a.rows.reserve(rows);
  std::uint32_t x = 7;
  std::int64_t number = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    x = x * 1664525u + 1013904223u;
    number += 1 + (x >> 28 == 0 ? 3 : 0);  // some gaps
    std::size_t len;
    const double u = static_cast<double>(x >> 8 & 0xFFFF) / 65536.0;
    if (i % 2 == 0) len = 64 + static_cast<std::size_t>(u * 320);
    else len = 384 + static_cast<std::size_t>(static_cast<double>(maxBody - 384) * u * u * u * u);
    len = len / 16 * 16;
    if (i == 1) len = maxBody;
    std::string title = "术语" + std::to_string(number);
    a.rows.push_back(jet::Row{number, title, hexText(len, static_cast<unsigned>(i)), editDate(static_cast<unsigned>(i)),
                              std::string("0,27,") + std::to_string(28 + i % 15) + ","});
  }
  return a;
}

namespace {

constexpr std::size_t kPage = 4096;

std::uint16_t get16(const std::vector<std::uint8_t>& f, std::size_t at) {
  return static_cast<std::uint16_t>(f.at(at) | (f.at(at + 1) << 8));
}
std::uint32_t get32(const std::vector<std::uint8_t>& f, std::size_t at) {
  return get16(f, at) | static_cast<std::uint32_t>(get16(f, at + 2)) << 16;
}
void put16(std::vector<std::uint8_t>& f, std::size_t at, std::uint16_t v) {
  f.at(at) = static_cast<std::uint8_t>(v);
  f.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
  put16(f, at, static_cast<std::uint16_t>(v));
  put16(f, at + 2, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

std::vector<std::size_t> moveRows(std::vector<std::uint8_t>& file, std::size_t rows) {
  // Data pages of user tables by owner (the table definition's page), in file order.
  std::map<std::uint32_t, std::vector<std::uint32_t>> pagesOf;
  const std::size_t pages = file.size() / kPage;
  for (std::uint32_t p = 3; p < pages; ++p) {
    const std::size_t at = p * kPage;
    const std::uint32_t owner = get32(file, at + 4);
    if (file[at] == 0x01 && owner > 2 && owner < pages && file[owner * kPage] == 0x02) pagesOf[owner].push_back(p);
  }
  const std::vector<std::uint32_t>* table = nullptr;
  for (const auto& [owner, list] : pagesOf)
    if (table == nullptr || list.size() > table->size()) table = &list;
  if (table == nullptr || table->size() < 2) throw std::logic_error("no table with two data pages");

  const std::uint32_t last = table->back();
  const std::size_t lastAt = last * kPage;
  std::vector<std::size_t> moved;
  std::size_t before = 0;  // rows on the pages already passed
  for (std::size_t k = 0; k + 1 < table->size() && moved.size() < rows; ++k) {
    const std::uint32_t page = (*table)[k];
    const std::size_t at = page * kPage;
    const unsigned count = get16(file, at + 0x0C);
    for (unsigned slot = 0; slot < count; ++slot) {
      const std::size_t start = get16(file, at + 0x0E + 2 * slot) & 0x1FFF;
      const std::size_t end = slot == 0 ? kPage : get16(file, at + 0x0E + 2 * (slot - 1)) & 0x1FFF;
      const std::size_t length = end - start;
      const unsigned lastCount = get16(file, lastAt + 0x0C);
      const std::size_t lowest = get16(file, lastAt + 0x0E + 2 * (lastCount - 1)) & 0x1FFF;
      if (length < 4 || lowest < 0x0E + 2 * (lastCount + 1) + length) continue;
      // The copy below the last page's rows, then the pointer in the old slot.
      const std::size_t copyAt = lowest - length;
      std::copy(file.begin() + at + start, file.begin() + at + end, file.begin() + lastAt + copyAt);
      put16(file, lastAt + 0x0E + 2 * lastCount, static_cast<std::uint16_t>(copyAt | 0x8000));
      put16(file, lastAt + 0x0C, static_cast<std::uint16_t>(lastCount + 1));
      put16(file, lastAt + 2, static_cast<std::uint16_t>(get16(file, lastAt + 2) - length - 2));
      put32(file, at + start, last << 8 | lastCount);
      put16(file, at + 0x0E + 2 * slot, static_cast<std::uint16_t>(start | 0x4000));
      moved.push_back(before + slot);
      break;
    }
    before += count;
  }
  return moved;
}

}  // namespace jet_test
