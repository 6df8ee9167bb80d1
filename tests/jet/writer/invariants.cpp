#include "invariants.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>

namespace jet_test {
namespace {

constexpr std::size_t kPage = 4096;

// A fault that stops the walk of one structure (out of bounds, wrong type, ...).
struct Fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Span {
  const std::uint8_t* p = nullptr;
  std::size_t n = 0;
  void need(std::size_t off, std::size_t len, const char* what) const {
    if (off > n || len > n - off) throw Fault(std::string("out of bounds reading ") + what);
  }
  std::uint8_t u8(std::size_t off, const char* what = "byte") const {
    need(off, 1, what);
    return p[off];
  }
  std::uint16_t u16(std::size_t off, const char* what = "u16") const {
    need(off, 2, what);
    return static_cast<std::uint16_t>(p[off] | p[off + 1] << 8);
  }
  std::uint32_t u32(std::size_t off, const char* what = "u32") const {
    need(off, 4, what);
    return static_cast<std::uint32_t>(p[off] | p[off + 1] << 8 | p[off + 2] << 16) | static_cast<std::uint32_t>(p[off + 3]) << 24;
  }
  Span sub(std::size_t off, std::size_t len, const char* what) const {
    need(off, len, what);
    return Span{p + off, len};
  }
  std::vector<std::uint8_t> bytes() const { return std::vector<std::uint8_t>(p, p + n); }
};

std::string utf8(const std::u16string& u) {
  std::string s;
  for (std::size_t i = 0; i < u.size(); ++i) {
    char32_t c = u[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      s.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      s.push_back(static_cast<char>(0xC0 | c >> 6));
      s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      s.push_back(static_cast<char>(0xE0 | c >> 12));
      s.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      s.push_back(static_cast<char>(0xF0 | c >> 18));
      s.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
      s.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return s;
}

// Text as stored: UCS-2, or FF FE followed by one-byte/two-byte runs separated by 0 bytes.
std::u16string decodeText(Span s, bool& compressed) {
  std::u16string u;
  compressed = s.n >= 2 && s.p[0] == 0xFF && s.p[1] == 0xFE;
  if (compressed) {
    bool oneByte = true;
    for (std::size_t i = 2; i < s.n;) {
      if (s.p[i] == 0) {
        oneByte = !oneByte;
        ++i;
      } else if (oneByte) {
        u.push_back(s.p[i++]);
      } else {
        if (i + 1 >= s.n) throw Fault("compressed text ends inside a character");
        u.push_back(static_cast<char16_t>(s.p[i] | s.p[i + 1] << 8));
        i += 2;
      }
    }
    return u;
  }
  if (s.n % 2 != 0) throw Fault("UCS-2 text of odd length");
  for (std::size_t i = 0; i < s.n; i += 2) u.push_back(static_cast<char16_t>(s.p[i] | s.p[i + 1] << 8));
  return u;
}

struct ColInfo {
  std::uint8_t type = 0;
  std::uint16_t number = 0, varIndex = 0, fixedOffset = 0, length = 0;
  std::uint8_t flags = 0, extra = 0;
  std::uint8_t sort[4] = {};
  std::string name;
};
struct RealIndex {
  std::vector<std::uint16_t> columns;
  std::uint32_t map = 0, root = 0, distinct = 0;
  std::uint8_t flags = 0;
};
struct LvEntry {
  std::uint16_t column = 0;
  std::uint32_t owned = 0, free = 0;
};
struct Tdef {
  std::uint32_t page = 0;
  std::vector<std::uint32_t> pages;
  std::uint32_t rows = 0, autoNumber = 0, owned = 0, free = 0;
  std::uint8_t tableType = 0;
  std::uint16_t maxCols = 0, varCols = 0, cols = 0;
  std::vector<ColInfo> columns;  // sorted by column number
  std::vector<RealIndex> real;
  std::vector<std::pair<std::uint32_t, std::string>> logical;  // number, name
  std::vector<std::uint8_t> logicalTypes;
  std::vector<LvEntry> lv;
};

std::size_t fixedWidth(std::uint8_t type) {
  switch (type) {
    case 0x01: return 0;
    case 0x02: return 1;
    case 0x03: return 2;
    case 0x04:
    case 0x06: return 4;
    case 0x05:
    case 0x07:
    case 0x08: return 8;
    case 0x0F: return 16;
    case 0x10: return 17;
    default: return 0;
  }
}
bool isVariable(std::uint8_t type) { return type == 0x09 || type == 0x0A || type == 0x0B || type == 0x0C; }

class Checker {
 public:
  explicit Checker(const std::vector<std::uint8_t>& f) : file_(f) {}

  Report run() {
    if (file_.size() == 0 || file_.size() % kPage != 0) {
      problem("file length " + std::to_string(file_.size()) + " is not a whole number of pages");
      return std::move(report_);
    }
    n_ = static_cast<std::uint32_t>(file_.size() / kPage);
    report_.pageCount = n_;
    for (std::uint32_t p = 0; p < n_; ++p)
      if (page(p).p[1] != 0x01) problem("page " + std::to_string(p) + ": second byte is not 1");
    guard("page 0", [&] { checkPage0(); });
    guard("catalog", [&] { walkCatalog(); });
    guard("page ownership", [&] { checkOwnership(); });
    guard("global map", [&] { checkGlobalMap(); });
    return std::move(report_);
  }

 private:
  template <typename F>
  void guard(const std::string& what, F f) {
    try {
      f();
    } catch (const Fault& e) {
      problem(what + ": " + e.what());
    }
  }
  void problem(const std::string& s) { report_.problems.push_back(s); }

  Span page(std::uint32_t p) const {
    if (p >= n_) throw Fault("page " + std::to_string(p) + " beyond the end of the file");
    return Span{file_.data() + static_cast<std::size_t>(p) * kPage, kPage};
  }

  void checkPage0() {
    static constexpr std::uint8_t mask[128] = {
        0xB5, 0x6F, 0x03, 0x62, 0x61, 0x08, 0xC2, 0x55, 0xEB, 0xA9, 0x67, 0x72, 0x43, 0x3F, 0x00, 0x9C,
        0x7A, 0x9F, 0x90, 0xFF, 0x80, 0x9A, 0x31, 0xC5, 0x79, 0xBA, 0xED, 0x30, 0xBC, 0xDF, 0xCC, 0x9D,
        0x63, 0xD9, 0xE4, 0xC3, 0x7B, 0x42, 0xFB, 0x8A, 0xBC, 0x4E, 0x86, 0xFB, 0xEC, 0x37, 0x5D, 0x44,
        0x9C, 0xFA, 0xC6, 0x5E, 0x28, 0xE6, 0x13, 0xB6, 0x8A, 0x60, 0x54, 0x94, 0x7B, 0x36, 0xF5, 0x72,
        0xDF, 0xB1, 0x77, 0xF4, 0x13, 0x43, 0xCF, 0xAF, 0xB1, 0x33, 0x34, 0x61, 0x79, 0x5B, 0x92, 0xB5,
        0x7C, 0x2A, 0x05, 0xF1, 0x7C, 0x99, 0x01, 0x1B, 0x98, 0xFD, 0x12, 0x4F, 0x4A, 0x94, 0x6C, 0x3E,
        0x60, 0x26, 0x5F, 0x95, 0xF8, 0xD0, 0x89, 0x24, 0x85, 0x67, 0xC6, 0x1F, 0x27, 0x44, 0xD2, 0xEE,
        0xCF, 0x65, 0xED, 0xFF, 0x07, 0xC7, 0x46, 0xA1, 0x78, 0x16, 0x0C, 0xED, 0xE9, 0x2D, 0x62, 0xD4};
    Span p0 = page(0);
    if (p0.p[0] != 0x00) problem("page 0 is not a definition page");
    if (std::memcmp(p0.p + 4, "Standard Jet DB", 16) != 0) problem("page 0: engine name");
    if (p0.p[0x14] != 0x01) problem("page 0: version byte is not Jet 4");
    std::uint8_t plain[128];
    for (int i = 0; i < 128; ++i) plain[i] = p0.p[0x18 + i] ^ mask[i];
    Span h{plain, 128};
    auto at = [](std::size_t absolute) { return absolute - 0x18; };
    if (h.u16(at(0x3C)) != 936) problem("page 0: code page is not 936");
    if (h.u32(at(0x3E)) != 0) problem("page 0: database key is not 0 (pages would be read as encrypted)");
    if (h.u32(at(0x6E)) != 0x0409) problem("page 0: database sort order is not General");
    double date;
    std::memcpy(&date, plain + at(0x72), 8);
    const auto m = static_cast<std::uint32_t>(static_cast<std::int32_t>(date));
    for (int i = 0; i < 10; ++i)
      if (h.u32(at(0x42) + 4 * static_cast<std::size_t>(i)) != m) problem("page 0: password area does not unmask to an empty password");
  }

  // ---- rows and maps

  struct RowRef {
    Span bytes;
    std::uint32_t owner = 0;
  };

  RowRef row(std::uint32_t pointer, const char* what) {
    const std::uint32_t pg = pointer >> 8, r = pointer & 0xFF;
    Span p = page(pg);
    if (p.p[0] != 0x01) throw Fault(std::string(what) + ": row pointer to page " + std::to_string(pg) + ", not a data page");
    const std::uint16_t count = p.u16(12);
    if (r >= count) throw Fault(std::string(what) + ": row " + std::to_string(r) + " of page " + std::to_string(pg) + " does not exist");
    const std::size_t start = p.u16(14 + 2 * r) & 0x1FFF;
    const std::size_t end = r == 0 ? kPage : (p.u16(14 + 2 * (r - 1)) & 0x1FFF);
    if (start > end) throw Fault(std::string(what) + ": row bounds reversed");
    return RowRef{p.sub(start, end - start, what), p.u32(4)};
  }

  // A usage map row → its pages.
  std::set<std::uint32_t> map(std::uint32_t pointer, const char* what) {
    RowRef r = row(pointer, what);
    if (r.owner != 0) problem(std::string(what) + ": usage-map row on a page with an owner");
    mapPages_.insert(pointer >> 8);
    std::set<std::uint32_t> pages;
    const std::uint8_t type = r.bytes.u8(0, what);
    if (type == 0) {
      const std::uint32_t start = r.bytes.u32(1, what);
      for (std::size_t i = 5; i < r.bytes.n; ++i)
        for (int b = 0; b < 8; ++b)
          if (r.bytes.p[i] >> b & 1) pages.insert(start + static_cast<std::uint32_t>((i - 5) * 8 + static_cast<std::size_t>(b)));
    } else if (type == 1) {
      ++report_.referenceMaps;
      for (std::size_t k = 0; 1 + 4 * k + 4 <= r.bytes.n; ++k) {
        const std::uint32_t bm = r.bytes.u32(1 + 4 * k, what);
        if (bm == 0) continue;
        Span b = page(bm);
        if (b.p[0] != 0x05) throw Fault(std::string(what) + ": reference map points at a page that is not a bitmap page");
        bitmapPages_.insert(bm);
        for (std::size_t i = 4; i < kPage; ++i)
          for (int bit = 0; bit < 8; ++bit)
            if (b.p[i] >> bit & 1) pages.insert(static_cast<std::uint32_t>(k * 32736 + (i - 4) * 8 + static_cast<std::size_t>(bit)));
      }
    } else {
      throw Fault(std::string(what) + ": unknown usage map type");
    }
    for (std::uint32_t p : pages)
      if (p >= n_) throw Fault(std::string(what) + ": map lists page " + std::to_string(p) + " beyond the file");
    return pages;
  }

  void claim(std::uint32_t p, const std::string& who) {
    auto [it, fresh] = claimed_.emplace(p, who);
    if (!fresh) problem("page " + std::to_string(p) + " is in two maps: " + it->second + " and " + who);
  }

  void checkDataPage(std::uint32_t pg, const std::string& who) {
    if (!checkedDataPages_.insert(pg).second) return;
    Span p = page(pg);
    const std::size_t count = p.u16(12);
    if (count > 255) problem(who + ": page " + std::to_string(pg) + " has more than 255 rows");
    std::size_t sum = 0, prev = kPage;
    for (std::size_t r = 0; r < count; ++r) {
      const std::uint16_t raw = p.u16(14 + 2 * r);
      if (raw & 0xE000) problem(who + ": page " + std::to_string(pg) + " row " + std::to_string(r) + " has flag bits");
      const std::size_t off = raw & 0x1FFF;
      if (off >= prev || off < 14 + 2 * count) {
        problem(who + ": page " + std::to_string(pg) + " row offsets not strictly decreasing inside the page");
        return;
      }
      sum += prev - off;
      prev = off;
    }
    if (p.u16(2) != kPage - 14 - 2 * count - sum) problem(who + ": page " + std::to_string(pg) + " free-space field is wrong");
  }

  // ---- table definitions

  Tdef readTdef(std::uint32_t first) {
    Tdef t;
    t.page = first;
    std::vector<std::uint8_t> d;
    std::uint32_t pg = first;
    std::set<std::uint32_t> seen;
    while (pg != 0) {
      if (!seen.insert(pg).second) throw Fault("definition pages form a loop");
      Span p = page(pg);
      if (p.p[0] != 0x02) throw Fault("definition page " + std::to_string(pg) + " is not of type 2");
      t.pages.push_back(pg);
      if (d.empty()) d.assign(p.p, p.p + kPage);
      else d.insert(d.end(), p.p + 8, p.p + kPage);
      pg = p.u32(4);
    }
    Span s{d.data(), d.size()};
    const std::uint32_t len = s.u32(8);
    if (len > d.size()) throw Fault("definition length beyond its pages");
    s.n = len;
    // free-space fields: 4096 - 8 - bytes used on the page, 0 for a full page
    for (std::size_t i = 0; i < t.pages.size(); ++i) {
      const std::size_t used = i == 0 ? std::min<std::size_t>(len, kPage) : 8 + std::min<std::size_t>(len - kPage - (i - 1) * (kPage - 8), kPage - 8);
      const std::size_t expect = used + 8 >= kPage ? 0 : kPage - 8 - used;
      if (page(t.pages[i]).u16(2) != expect) problem("definition page " + std::to_string(t.pages[i]) + ": free-space field");
    }
    if (t.pages.size() != (len <= kPage ? 1 : 1 + (len - kPage + kPage - 9) / (kPage - 8)))
      problem("definition at page " + std::to_string(first) + " has pages beyond its length");
    if (s.u32(0x0C) != 0x659) problem("definition magic");
    t.rows = s.u32(0x10);
    t.autoNumber = s.u32(0x14);
    t.tableType = s.u8(0x28);
    t.maxCols = s.u16(0x29);
    t.varCols = s.u16(0x2B);
    t.cols = s.u16(0x2D);
    const std::uint32_t logical = s.u32(0x2F), real = s.u32(0x33);
    if (real > 1000 || logical > 1000) throw Fault("index counts out of range");
    t.owned = s.u32(0x37);
    t.free = s.u32(0x3B);
    std::size_t o = 0x3F;
    for (std::uint32_t i = 0; i < real; ++i, o += 12) {
      RealIndex x;
      x.distinct = s.u32(o + 4);
      t.real.push_back(x);
    }
    for (std::uint16_t i = 0; i < t.cols; ++i, o += 25) {
      ColInfo c;
      c.type = s.u8(o);
      if (s.u32(o + 1) != 0x659) problem("column descriptor magic");
      c.number = s.u16(o + 5);
      c.varIndex = s.u16(o + 7);
      std::memcpy(c.sort, s.p + o + 11, 4);
      c.flags = s.u8(o + 15);
      c.extra = s.u8(o + 16);
      c.fixedOffset = s.u16(o + 21);
      c.length = s.u16(o + 23);
      t.columns.push_back(c);
    }
    for (auto& c : t.columns) {
      const std::uint16_t l = s.u16(o);
      bool ignored;
      c.name = utf8(decodeText(s.sub(o + 2, l, "column name"), ignored));
      o += 2 + l;
    }
    for (auto& x : t.real) {
      if (s.u32(o) != 0x783) problem("real index magic");
      for (int k = 0; k < 10; ++k) {
        const std::uint16_t col = s.u16(o + 4 + 3 * static_cast<std::size_t>(k));
        if (col != 0xFFFF) x.columns.push_back(col);
      }
      x.map = s.u32(o + 34);
      x.root = s.u32(o + 38);
      x.flags = s.u8(o + 46);
      o += 52;
    }
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t i = 0; i < logical; ++i, o += 28) {
      if (s.u32(o) != 0x659) problem("logical index magic");
      numbers.push_back(s.u32(o + 4));
      if (s.u32(o + 8) != s.u32(o + 4)) problem("logical index does not use the real index of its own number");
      t.logicalTypes.push_back(s.u8(o + 23));
    }
    for (std::uint32_t i = 0; i < logical; ++i) {
      const std::uint16_t l = s.u16(o);
      bool ignored;
      t.logical.emplace_back(numbers[i], utf8(decodeText(s.sub(o + 2, l, "index name"), ignored)));
      o += 2 + l;
    }
    while (s.u16(o) != 0xFFFF) {
      LvEntry e{s.u16(o), s.u32(o + 2), s.u32(o + 6)};
      t.lv.push_back(e);
      o += 10;
    }
    if (o + 2 != len) problem("definition at page " + std::to_string(first) + ": length field does not end at FF FF");
    std::sort(t.columns.begin(), t.columns.end(), [](const ColInfo& a, const ColInfo& b) { return a.number < b.number; });
    for (std::size_t i = 0; i < t.columns.size(); ++i)
      if (t.columns[i].number != i) problem("column numbers are not 0..C-1");
    if (t.maxCols != t.cols) problem("max column count differs from the column count");
    std::uint16_t vars = 0;
    for (const auto& c : t.columns) vars = static_cast<std::uint16_t>(vars + (isVariable(c.type) ? 1 : 0));
    if (vars != t.varCols) problem("variable column count does not match the columns");
    for (std::uint32_t i = 0; i < real; ++i)
      if (std::count_if(t.logical.begin(), t.logical.end(), [i](const auto& l) { return l.first == i; }) != 1)
        problem("real index " + std::to_string(i) + " has no logical index of the same number");
    return t;
  }

  // ---- rows

  jet::Value decodeColumn(const ColInfo& c, Span r, std::size_t varStart, std::size_t varEnd, bool present,
                          std::size_t lvSlot, const std::string& who) {
    if (c.type == 0x01) return present;
    if (!present) {
      if (isVariable(c.type) && varEnd != varStart) problem(who + ": NULL variable column with data");
      return std::monostate{};
    }
    if (!isVariable(c.type)) {
      Span f = r.sub(2 + c.fixedOffset, fixedWidth(c.type), "fixed column");
      switch (c.type) {
        case 0x02: return static_cast<std::int64_t>(f.p[0]);
        case 0x03: return static_cast<std::int64_t>(static_cast<std::int16_t>(f.u16(0)));
        case 0x04: return static_cast<std::int64_t>(static_cast<std::int32_t>(f.u32(0)));
        case 0x05: {
          std::int64_t v;
          std::memcpy(&v, f.p, 8);
          return jet::Currency{v};
        }
        case 0x06: {
          float v;
          std::memcpy(&v, f.p, 4);
          return static_cast<double>(v);
        }
        case 0x07:
        case 0x08: {
          double v;
          std::memcpy(&v, f.p, 8);
          if (c.type == 0x08) return jet::DateTime{v};
          return v;
        }
        default:
          throw Fault("fixed column type not decoded");
      }
    }
    Span v = r.sub(varStart, varEnd - varStart, "variable column");
    if (c.type == 0x09) return v.bytes();
    if (c.type == 0x0A) {
      bool compressed;
      auto u = decodeText(v, compressed);
      if (compressed) {
        ++report_.compressedTexts;
        if (!(c.extra & 0x01)) problem(who + ": compressed text in a column without compression");
        if (u.size() < 3) problem(who + ": compressed text shorter than 3 characters");
      }
      return utf8(u);
    }
    // Memo / OLE: the long-value header.
    const std::uint32_t head = v.u32(0, "long-value header");
    const std::uint32_t len = head & 0xFFFFFF;
    const std::uint8_t kind = static_cast<std::uint8_t>(head >> 24);
    std::vector<std::uint8_t> data;
    auto lvalRow = [&](std::uint32_t ptr) {
      RowRef rr = row(ptr, "long-value row");
      if (std::memcmp(page(ptr >> 8).p + 4, "LVAL", 4) != 0) problem(who + ": long value on a page not marked LVAL");
      lvalUse_[lvSlot].insert(ptr >> 8);
      return rr.bytes;
    };
    if (v.u32(8) != 0) problem(who + ": long-value header bytes 8..11 not zero");
    if (kind == 0x80) {
      ++report_.inlineValues;
      if (v.n != 12 + len) problem(who + ": inline long value length differs from its header");
      if (len > 64) problem(who + ": inline long value over 64 bytes");
      Span d = v.sub(12, std::min<std::size_t>(len, v.n - 12), "inline value");
      data.assign(d.p, d.p + d.n);
    } else if (kind == 0x40) {
      ++report_.singleValues;
      if (v.n != 12) problem(who + ": long-value reference with trailing bytes");
      Span d = lvalRow(v.u32(4));
      if (d.n != len) problem(who + ": single long-value row length differs from the header length");
      if (len <= 64) problem(who + ": value of 64 bytes or less not kept inline");
      data.assign(d.p, d.p + d.n);
    } else if (kind == 0x00) {
      ++report_.chainedValues;
      std::uint32_t ptr = v.u32(4);
      std::set<std::uint32_t> seen;
      while (ptr != 0) {
        if (!seen.insert(ptr).second) throw Fault(who + ": long-value chain loops");
        Span d = lvalRow(ptr);
        if (d.n < 5) throw Fault(who + ": chain row too short");
        if (d.n > 4076) problem(who + ": chain row over 4076 bytes");
        data.insert(data.end(), d.p + 4, d.p + d.n);
        ptr = d.u32(0);
        if (data.size() > len) throw Fault(who + ": chain longer than its header length");
      }
      if (data.size() != len) problem(who + ": chain shorter than its header length");
      if (len <= 4076) problem(who + ": value that fits one long-value row was chained");
    } else {
      throw Fault(who + ": unknown long-value kind");
    }
    if (c.type == 0x0B) return data;
    bool compressed;
    auto u = decodeText(Span{data.data(), data.size()}, compressed);
    if (compressed) {
      ++report_.compressedTexts;
      if (!(c.extra & 0x01)) problem(who + ": compressed memo in a column without compression");
      if (u.size() > 1024) problem(who + ": compressed memo over 1024 characters");
    }
    return utf8(u);
  }

  struct TableRows {
    std::vector<jet::Row> rows;
    std::vector<std::uint32_t> where;  // row pointer of each row
  };

  TableRows readRows(const Tdef& t, const std::set<std::uint32_t>& owned, const std::string& name) {
    TableRows out;
    for (std::uint32_t pg : owned) {
      Span p = page(pg);
      if (p.p[0] != 0x01 || p.u32(4) != t.page) {
        problem(name + ": owned map lists page " + std::to_string(pg) + " that is not a data page of the table");
        continue;
      }
      checkDataPage(pg, name);
      const std::uint16_t count = p.u16(12);
      for (std::uint16_t r = 0; r < count; ++r) {
        const std::uint32_t ptr = pg << 8 | r;
        const std::string who = name + " row at page " + std::to_string(pg) + "/" + std::to_string(r);
        try {
          Span b = row(ptr, "table row").bytes;
          if (b.n > 4060) problem(who + ": row longer than 4060 bytes");
          if (b.u16(0) != t.cols) problem(who + ": column count field");
          const std::size_t maskLen = (t.cols + 7u) / 8u;
          if (b.n < 2 + maskLen) throw Fault("row too short");
          const std::size_t maskAt = b.n - maskLen;
          std::vector<std::size_t> offs;
          std::size_t fixedEnd = 2;
          for (const auto& c : t.columns)
            if (!isVariable(c.type)) fixedEnd = std::max(fixedEnd, 2 + c.fixedOffset + fixedWidth(c.type));
          if (t.varCols > 0) {
            if (b.u16(maskAt - 2) != t.varCols) problem(who + ": var_count");
            for (std::size_t j = 0; j < t.varCols; ++j) offs.push_back(b.u16(maskAt - 4 - 2 * j));
            offs.push_back(b.u16(maskAt - 4 - 2 * t.varCols));  // end of the variable data
            if (offs.back() != maskAt - 4 - 2 * t.varCols) problem(who + ": end of variable data does not meet the offset table");
            if (offs.front() != fixedEnd) problem(who + ": variable data does not follow the full fixed area");
            for (std::size_t j = 0; j + 1 < offs.size(); ++j)
              if (offs[j] > offs[j + 1]) throw Fault("variable offsets decrease");
          } else if (maskAt != fixedEnd) {
            problem(who + ": fixed area length");
          }
          jet::Row values;
          for (const auto& c : t.columns) {
            const bool present = b.p[maskAt + c.number / 8] >> (c.number % 8) & 1;
            std::size_t a = 0, e = 0;
            if (isVariable(c.type)) {
              if (c.varIndex >= t.varCols) throw Fault("variable index out of range");
              a = offs[c.varIndex];
              e = offs[c.varIndex + 1u];
            }
            std::size_t slot = 0;
            for (std::size_t k = 0; k < t.lv.size(); ++k)
              if (t.lv[k].column == c.number) slot = lvBase_ + k;
            values.push_back(decodeColumn(c, b, a, e, present, slot, who + " column " + c.name));
          }
          out.rows.push_back(std::move(values));
          out.where.push_back(ptr);
        } catch (const Fault& f) {
          problem(who + ": " + f.what());
        }
      }
    }
    return out;
  }

  // ---- indexes

  static std::vector<std::uint8_t> longKey(const jet::Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return {0x00};
    const auto u = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::get<std::int64_t>(v))) ^ 0x80000000u;
    return {0x7F, static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 8),
            static_cast<std::uint8_t>(u)};
  }
  // General sort order codes of ASCII letters, digits and '_'.
  std::vector<std::uint8_t> textKey(const jet::Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return {0x00};
    static const std::uint8_t codes[26] = {0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59, 0x5B, 0x5C, 0x5E, 0x60,
                                           0x62, 0x64, 0x66, 0x68, 0x69, 0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x75, 0x76, 0x78};
    std::vector<std::uint8_t> k{0x7F};
    for (char ch : std::get<std::string>(v)) {
      const char c = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
      if (c >= 'A' && c <= 'Z') k.push_back(codes[c - 'A']);
      else if (c >= '0' && c <= '9') k.push_back(static_cast<std::uint8_t>(0x36 + 2 * (c - '0')));
      else if (c == '_') k.insert(k.end(), {0x2B, 0x03});
      else throw Fault("catalog name with a character outside A-Z, 0-9, _");
    }
    k.insert(k.end(), {0x01, 0x00});
    return k;
  }

  struct Walk {
    std::set<std::uint32_t> pages;
    std::vector<std::vector<std::uint8_t>> leafEntries;  // in tree order
    std::vector<std::uint32_t> leaves;
    int depth = 0;
  };

  // Returns the largest entry below `pg`.
  std::vector<std::uint8_t> walkIndex(std::uint32_t pg, std::uint32_t tdef, Walk& w, int level, const std::string& who) {
    if (level > 8) throw Fault(who + ": index deeper than 8 levels");
    if (!w.pages.insert(pg).second) throw Fault(who + ": index page reached twice");
    Span p = page(pg);
    const std::uint8_t type = p.p[0];
    if (type != 0x03 && type != 0x04) throw Fault(who + ": index page " + std::to_string(pg) + " of type " + std::to_string(type));
    if (p.u32(4) != tdef) problem(who + ": index page " + std::to_string(pg) + " owner field");
    if (p.u16(0x18) != 0) problem(who + ": prefix length not 0");
    std::vector<std::size_t> ends;
    for (std::size_t bit = 1; bit <= 3616; ++bit)
      if (p.p[0x1B + bit / 8] >> (bit % 8) & 1) ends.push_back(bit);
    const std::size_t used = ends.empty() ? 0 : ends.back();
    if (p.u16(2) != 3616 - used) problem(who + ": index page " + std::to_string(pg) + " free-space field");
    std::vector<std::vector<std::uint8_t>> entries;
    std::size_t a = 0;
    for (std::size_t e : ends) {
      entries.emplace_back(p.p + 0x1E0 + a, p.p + 0x1E0 + e);
      a = e;
    }
    for (std::size_t i = 1; i < entries.size(); ++i)
      if (!(entries[i - 1] < entries[i])) problem(who + ": entries on page " + std::to_string(pg) + " not in order");
    w.depth = std::max(w.depth, level + 1);
    if (type == 0x04) {
      if (p.u32(0x14) != 0) problem(who + ": leaf with a tail page");
      w.leaves.push_back(pg);
      for (auto& e : entries) w.leafEntries.push_back(e);
      return entries.empty() ? std::vector<std::uint8_t>{} : entries.back();
    }
    const std::uint32_t tail = p.u32(0x14);
    if (entries.empty()) throw Fault(who + ": empty node page");
    if (entries.size() == 1 && tail == 0) {
      // a node with a single child: its one entry, no tail
    } else if (tail == 0) {
      problem(who + ": node with several children but no tail page");
    }
    std::vector<std::uint8_t> last;
    for (auto& e : entries) {
      if (e.size() < 9) throw Fault(who + ": node entry too short");
      const std::uint32_t child = static_cast<std::uint32_t>(e[e.size() - 4]) << 24 | e[e.size() - 3] << 16 | e[e.size() - 2] << 8 | e[e.size() - 1];
      last = walkIndex(child, tdef, w, level + 1, who);
      if (!std::equal(last.begin(), last.end(), e.begin(), e.end() - 4) || last.size() != e.size() - 4)
        problem(who + ": node entry on page " + std::to_string(pg) + " differs from its child's last entry");
    }
    if (tail != 0) last = walkIndex(tail, tdef, w, level + 1, who);
    return last;
  }

  void checkIndex(const Tdef& t, std::size_t i, const TableRows& rows, const std::string& name) {
    const RealIndex& x = t.real[i];
    const std::string who = name + " index " + std::to_string(i);
    Walk w;
    const std::vector<std::uint8_t> rootLast = walkIndex(x.root, t.page, w, 0, who);
    (void)rootLast;
    indexDepths_.push_back(w.depth);
    const std::set<std::uint32_t> m = map(x.map, "index map");
    if (m != w.pages) problem(who + ": index map differs from the pages reachable from the root");
    for (std::uint32_t p : m) claim(p, who);
    // leaf chain
    for (std::size_t k = 0; k < w.leaves.size(); ++k) {
      Span p = page(w.leaves[k]);
      if (p.u32(0x0C) != (k > 0 ? w.leaves[k - 1] : 0) || p.u32(0x10) != (k + 1 < w.leaves.size() ? w.leaves[k + 1] : 0))
        problem(who + ": leaf chain prev/next links");
    }
    for (std::size_t k = 1; k < w.leafEntries.size(); ++k)
      if (!(w.leafEntries[k - 1] < w.leafEntries[k])) {
        problem(who + ": entries not strictly ascending across leaves");
        break;
      }
    // recompute from rows
    std::vector<std::vector<std::uint8_t>> expect;
    std::set<std::vector<std::uint8_t>> keys;
    bool duplicate = false;
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
      std::vector<std::uint8_t> e;
      for (std::uint16_t col : x.columns) {
        if (col >= t.columns.size()) throw Fault(who + ": key column out of range");
        const auto& v = rows.rows[r][col];
        const auto k = t.columns[col].type == 0x0A ? textKey(v) : longKey(v);
        e.insert(e.end(), k.begin(), k.end());
      }
      if (!keys.insert(e).second) duplicate = true;
      const std::uint32_t ptr = rows.where[r];
      e.insert(e.end(), {static_cast<std::uint8_t>(ptr >> 24), static_cast<std::uint8_t>(ptr >> 16), static_cast<std::uint8_t>(ptr >> 8),
                         static_cast<std::uint8_t>(ptr)});
      expect.push_back(std::move(e));
    }
    std::sort(expect.begin(), expect.end());
    if (expect != w.leafEntries)
      problem(who + ": leaf entries (" + std::to_string(w.leafEntries.size()) + ") are not exactly one per row with its key (" +
              std::to_string(expect.size()) + " rows)");
    if ((x.flags & 0x01) && duplicate) problem(who + ": duplicate key in a unique index");
    if (x.distinct != keys.size()) problem(who + ": distinct-key count");
  }

  // ---- the catalog and every table

  void walkCatalog() {
    const Tdef cat = readTdef(2);
    std::vector<std::string> catNames;
    const TableRows objects = walkTable(cat, "MSysObjects", false);
    auto col = [&](const char* n) -> std::size_t {
      for (std::size_t i = 0; i < cat.columns.size(); ++i)
        if (cat.columns[i].name == n) return i;
      throw Fault(std::string("MSysObjects lacks column ") + n);
    };
    const std::size_t cId = col("Id"), cName = col("Name"), cType = col("Type"), cFlags = col("Flags");
    std::set<std::string> names;
    for (const auto& r : objects.rows) {
      const std::string name = std::get<std::string>(r[cName]);
      std::string folded = name;
      for (char& ch : folded) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (!names.insert(std::to_string(std::get<std::int64_t>(r[col("ParentId")])) + "/" + folded).second)
        problem("catalog: duplicate name " + name);
      if ((std::get<std::int64_t>(r[cType]) & 0x7F) != 1) continue;
      const auto id = static_cast<std::uint32_t>(std::get<std::int64_t>(r[cId])) & 0xFFFFFF;
      const auto flags = static_cast<std::uint32_t>(std::get<std::int64_t>(r[cFlags]));
      if (id == 2) continue;
      const bool user = (flags & 0x80000002u) == 0;
      try {
        const Tdef t = readTdef(id);
        if (t.tableType != (user ? 0x4E : 0x53)) problem(name + ": table type byte");
        walkTable(t, name, user);
      } catch (const Fault& f) {
        problem(name + ": " + f.what());
      }
    }
  }

  TableRows walkTable(const Tdef& t, const std::string& name, bool user) {
    for (std::uint32_t p : t.pages) tdefPages_.insert(p);
    const std::set<std::uint32_t> owned = map(t.owned, "owned map");
    const std::set<std::uint32_t> free = map(t.free, "free map");
    for (std::uint32_t p : owned) claim(p, name + " data");
    ownedBy_[t.page] = owned;
    if (!std::includes(owned.begin(), owned.end(), free.begin(), free.end())) problem(name + ": free map is not inside the owned map");
    lvBase_ = lvalUse_.size();
    lvalUse_.resize(lvBase_ + t.lv.size());
    indexDepths_.clear();
    TableRows rows = readRows(t, owned, name);
    if (rows.rows.size() != t.rows)
      problem(name + ": definition says " + std::to_string(t.rows) + " rows, the data pages hold " + std::to_string(rows.rows.size()));
    for (std::size_t k = 0; k < t.lv.size(); ++k) {
      const std::string who = name + " long-value column " + std::to_string(t.lv[k].column);
      const auto lvOwned = map(t.lv[k].owned, "long-value owned map");
      const auto lvFree = map(t.lv[k].free, "long-value free map");
      for (std::uint32_t p : lvOwned) {
        claim(p, who);
        Span pg = page(p);
        if (pg.p[0] != 0x01 || std::memcmp(pg.p + 4, "LVAL", 4) != 0) problem(who + ": map lists a page that is not a long-value page");
        else checkDataPage(p, who);
      }
      if (lvOwned != lvalUse_[lvBase_ + k]) problem(who + ": owned map is not exactly the pages its values use");
      if (!std::includes(lvOwned.begin(), lvOwned.end(), lvFree.begin(), lvFree.end())) problem(who + ": free map outside the owned map");
    }
    for (std::size_t i = 0; i < t.real.size(); ++i) {
      try {
        checkIndex(t, i, rows, name);
      } catch (const Fault& f) {
        problem(name + ": " + f.what());
      }
    }
    // AutoNumber
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
      if (!(t.columns[c].flags & 0x04)) continue;
      std::int64_t top = 0;
      for (const auto& r : rows.rows)
        if (std::holds_alternative<std::int64_t>(r[c])) top = std::max(top, std::get<std::int64_t>(r[c]));
      if (static_cast<std::int64_t>(t.autoNumber) != top) problem(name + ": AutoNumber field is not the highest value written");
    }
    if (user) {
      DecodedTable d;
      d.name = name;
      d.tdefPage = t.page;
      d.storedRowCount = t.rows;
      d.storedAutoNumber = t.autoNumber;
      d.definitionPages = t.pages.size();
      d.indexDepths = indexDepths_;
      for (const auto& c : t.columns) {
        jet::Column out;
        out.name = c.name;
        out.type = static_cast<jet::ColumnType>(c.type);
        out.maxChars = c.type == 0x0A ? static_cast<std::uint16_t>(c.length / 2) : 0;
        out.autoNumber = (c.flags & 0x04) != 0;
        out.compressed = (c.extra & 0x01) != 0;
        d.columns.push_back(out);
        const bool textual = c.type == 0x0A || c.type == 0x0C;
        if (textual && std::memcmp(c.sort, "\x04\x08\x00\x00", 4) != 0) problem(name + "." + c.name + ": sort order is not Chinese (PRC)");
      }
      d.rows = rows.rows;
      report_.tables.push_back(std::move(d));
    }
    return rows;
  }

  void checkOwnership() {
    for (std::uint32_t p = 2; p < n_; ++p) {
      Span pg = page(p);
      const std::string at = "page " + std::to_string(p);
      switch (pg.p[0]) {
        case 0x01: {
          const std::uint32_t owner = pg.u32(4);
          if (std::memcmp(pg.p + 4, "LVAL", 4) == 0 || ownedBy_.count(owner)) {
            if (!claimed_.count(p)) problem(at + ": data page in no map");
          } else if (owner == 0) {
            if (!mapPages_.count(p)) problem(at + ": usage-map page that no definition uses");
            checkDataPage(p, "usage-map page");
          } else {
            problem(at + ": data page of an unknown owner");
          }
          break;
        }
        case 0x02:
          if (!tdefPages_.count(p)) problem(at + ": definition page of no catalog table");
          break;
        case 0x03:
        case 0x04:
          if (!claimed_.count(p)) problem(at + ": index page in no index map");
          break;
        case 0x05:
          if (!bitmapPages_.count(p)) problem(at + ": bitmap page no map uses");
          break;
        default:
          problem(at + ": unknown page type " + std::to_string(pg.p[0]));
      }
    }
  }

  void checkGlobalMap() {
    Span p = page(1);
    if (p.p[0] != 0x01 || p.u32(4) != 1 || p.u16(12) != 2) problem("page 1 is not the global map page");
    checkDataPage(1, "page 1");
    RowRef r = row(1u << 8, "global map");
    if (r.bytes.u8(0) != 0) throw Fault("global map is not an inline map");
    const std::uint32_t start = r.bytes.u32(1);
    for (std::size_t i = 5; i < r.bytes.n; ++i)
      for (int b = 0; b < 8; ++b) {
        const std::uint64_t pg = start + (i - 5) * 8 + static_cast<std::size_t>(b);
        const bool freeBit = r.bytes.p[i] >> b & 1;
        if (freeBit && pg < n_) problem("global map marks existing page " + std::to_string(pg) + " free");
        if (!freeBit && pg >= n_) problem("global map does not mark page " + std::to_string(pg) + " beyond the end as free");
      }
  }

  const std::vector<std::uint8_t>& file_;
  std::uint32_t n_ = 0;
  Report report_;
  std::map<std::uint32_t, std::string> claimed_;
  std::set<std::uint32_t> checkedDataPages_, mapPages_, bitmapPages_, tdefPages_;
  std::map<std::uint32_t, std::set<std::uint32_t>> ownedBy_;
  std::vector<std::set<std::uint32_t>> lvalUse_;
  std::size_t lvBase_ = 0;
  std::vector<int> indexDepths_;
};

}  // namespace

Report checkFile(const std::vector<std::uint8_t>& file) { return Checker(file).run(); }

}  // namespace jet_test
