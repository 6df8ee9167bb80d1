#include "jet/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace jet {
namespace {

constexpr std::size_t kPageSize = 4096;
// Jet 4 files end at 2 GiB.
constexpr std::uint64_t kMaxFileSize = std::uint64_t{1} << 31;
// A row number is one byte in every row pointer, so no page can address more rows.
constexpr unsigned kMaxRowsPerPage = 256;
// Jet's limit on the columns of a table.
constexpr unsigned kMaxColumns = 255;
constexpr std::uint32_t kCatalogPage = 2;

constexpr std::uint8_t kPageData = 0x01;
constexpr std::uint8_t kPageTableDef = 0x02;
constexpr std::uint8_t kPageMapBits = 0x05;

constexpr std::uint16_t kRowOffsetMask = 0x1FFF;
// Flags of a row offset entry. An overflow slot holds only a row pointer to its row, which was
// moved to another place of the same table and carries kRowMoved there; both flags at once mark
// a deleted row.
constexpr std::uint16_t kRowOverflowSlot = 0x4000;
constexpr std::uint16_t kRowMoved = 0x8000;
constexpr std::uint16_t kRowDeleted = kRowOverflowSlot | kRowMoved;

constexpr std::uint8_t kColumnFixed = 0x01;
constexpr std::uint8_t kColumnAutoNumber = 0x04;
constexpr std::uint8_t kColumnCompressed = 0x01;  // extra flags

[[noreturn]] void fail(const std::string& message) { throw FormatError(message); }

std::string num(std::uint64_t v) { return std::to_string(v); }

std::string hex8(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFFu);
  return buf;
}

// A page's bytes, kept alive as long as any view on them.
using PageRef = std::shared_ptr<const std::uint8_t>;

// A checked window on bytes. Error messages name it: `what` (a string with static lifetime),
// or "page P" / "row R of page P" when it is a page or a row. A view into a page holds the page.
class View {
 public:
  View(const std::uint8_t* data, std::size_t size, const char* what) : data_(data), size_(size), what_(what) {}
  static View ofPage(PageRef page, std::uint32_t number) {
    View v(page.get(), kPageSize, nullptr);
    v.keep_ = std::move(page);
    v.page_ = number;
    return v;
  }
  // Row `row` of this page: `len` bytes at `off`.
  View row(std::size_t off, std::size_t len, unsigned row) const {
    View v = sub(off, len, nullptr);
    v.page_ = page_;
    v.row_ = static_cast<int>(row);
    return v;
  }

  std::size_t size() const { return size_; }
  const std::uint8_t* data() const { return data_; }

  std::string name() const {
    if (what_ != nullptr) return what_;
    if (row_ >= 0) return "row " + num(static_cast<std::uint64_t>(row_)) + " of page " + num(page_);
    return "page " + num(page_);
  }

  void need(std::size_t off, std::size_t len) const {
    if (off > size_ || len > size_ - off) {
      fail(name() + " is too short: wanted " + num(len) + " bytes at offset " + num(off) + " of " + num(size_));
    }
  }
  std::uint8_t u8(std::size_t off) const {
    need(off, 1);
    return data_[off];
  }
  std::uint16_t u16(std::size_t off) const {
    need(off, 2);
    return static_cast<std::uint16_t>(data_[off] | (data_[off + 1] << 8));
  }
  std::uint32_t u32(std::size_t off) const {
    need(off, 4);
    return static_cast<std::uint32_t>(data_[off]) | (static_cast<std::uint32_t>(data_[off + 1]) << 8) |
           (static_cast<std::uint32_t>(data_[off + 2]) << 16) |
           (static_cast<std::uint32_t>(data_[off + 3]) << 24);
  }
  std::uint64_t u64(std::size_t off) const {
    need(off, 8);
    return static_cast<std::uint64_t>(u32(off)) | (static_cast<std::uint64_t>(u32(off + 4)) << 32);
  }
  View sub(std::size_t off, std::size_t len, const char* what) const {
    if (off > size_ || len > size_ - off) {
      fail(std::string(what ? what : "a row") + " lies outside " + name() + ": " + num(len) + " bytes at offset " +
           num(off) + " of " + num(size_));
    }
    View v(data_ + off, len, what);
    v.keep_ = keep_;
    return v;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  const char* what_;
  PageRef keep_;
  std::uint32_t page_ = 0;
  int row_ = -1;
};

// Where pages come from: a buffer in memory, or a file read page by page as needed.
class PageSource {
 public:
  virtual ~PageSource() = default;
  virtual std::uint64_t size() const = 0;
  // Page n, which lies wholly inside the file.
  virtual PageRef load(std::uint32_t n) const = 0;
  // Reads pages n, n + 1, ... (at most count of them, all inside the file as it was opened) into
  // `into`, as the file holds them now, and returns how many whole pages it read: at least page n,
  // or it throws as load does. Sources held in memory read nothing and return 0 (load costs them
  // no copy).
  virtual std::uint32_t loadRun(std::uint32_t /*n*/, std::uint32_t /*count*/,
                                std::uint8_t* /*into*/) const {
    return 0;
  }
  // Whether loadRun reads anything.
  virtual bool readsRuns() const { return false; }
};

class MemoryPages final : public PageSource {
 public:
  explicit MemoryPages(std::vector<std::uint8_t> bytes)
      : bytes_(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))) {}
  std::uint64_t size() const override { return bytes_->size(); }
  PageRef load(std::uint32_t n) const override {
    return PageRef(bytes_, bytes_->data() + static_cast<std::size_t>(n) * kPageSize);
  }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
};

// Reads pages with pread and keeps the most recent ones (a direct-mapped cache of 1 MiB), so a
// table scan holds only the pages it is working on, whatever the size of the file.
class FilePages final : public PageSource {
 public:
  explicit FilePages(const std::filesystem::path& file) : name_(file.string()) {
    // O_NONBLOCK: a fifo or a device under the name must not keep the open waiting; it is
    // refused below as no regular file. Reads of a regular file are not affected by the flag.
    fd_ = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) fail("cannot open '" + name_ + "': " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd_);
      fail("cannot read '" + name_ + "': not a regular file");
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
  }
  ~FilePages() override { ::close(fd_); }
  FilePages(const FilePages&) = delete;
  FilePages& operator=(const FilePages&) = delete;

  std::uint64_t size() const override { return size_; }

  PageRef load(std::uint32_t n) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& slot = slots_[n % slots_.size()];
    if (slot.page && slot.number == n) return slot.page;
    std::shared_ptr<std::uint8_t> page(new std::uint8_t[kPageSize], std::default_delete<std::uint8_t[]>());
    loadRun(n, 1, page.get());
    slot.number = n;
    slot.page = page;
    return page;
  }

  bool readsRuns() const override { return true; }

  std::uint32_t loadRun(std::uint32_t n, std::uint32_t count, std::uint8_t* into) const override {
    const std::size_t want = static_cast<std::size_t>(count) * kPageSize;
    std::size_t done = 0;
    while (done < want) {
      const ssize_t got = ::pread(fd_, into + done, want - done,
                                  static_cast<off_t>(static_cast<std::uint64_t>(n) * kPageSize + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        // Pages read whole before the end or the failure are kept; the next read meets it again.
        if (done >= kPageSize) break;
        fail("cannot read page " + num(n) + " of '" + name_ + "'" +
             (got < 0 ? std::string(": ") + std::strerror(errno) : std::string(" (the file became shorter)")));
      }
      done += static_cast<std::size_t>(got);
    }
    return static_cast<std::uint32_t>(done / kPageSize);
  }

 private:
  struct Slot {
    std::uint32_t number = 0;
    PageRef page;
  };
  std::string name_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  mutable std::mutex mutex_;
  mutable std::array<Slot, 256> slots_{};
};

// The pages of one table scan, read from a file a run of consecutive pages at a time: a scan walks
// the table's pages in ascending order and its long values mostly lie close behind their rows, so
// one read serves many pages. Held by the scan alone and dropped with it, so that nothing read
// ahead outlives it.
class RunCache {
 public:
  // Runs of at most runPages pages (1 to kRunPages).
  RunCache(const PageSource& source, std::uint32_t pages, std::uint32_t runPages = kRunPages)
      : source_(source), pages_(pages), runPages_(std::clamp<std::uint32_t>(runPages, 1, kRunPages)) {}

  // Page n, which lies inside the file as it was opened.
  PageRef load(std::uint32_t n) {
    if (!source_.readsRuns()) return source_.load(n);
    for (const Run& run : runs_) {
      if (run.count != 0 && n - run.first < run.count) {
        return PageRef(run.bytes, run.bytes.get() + static_cast<std::size_t>(n - run.first) * kPageSize);
      }
    }
    // The next run in turn that no view holds (the scan holds its current page) is replaced; where
    // views hold them all, the old bytes are left to them.
    std::size_t pick = next_;
    for (std::size_t k = 0; k < runs_.size(); ++k) {
      const std::size_t i = (next_ + k) % runs_.size();
      if (runs_[i].bytes.use_count() <= 1) {
        pick = i;
        break;
      }
    }
    Run& run = runs_[pick];
    next_ = (pick + 1) % runs_.size();
    run.count = 0;
    if (!run.bytes || run.bytes.use_count() > 1) {
      run.bytes = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[runPages_ * kPageSize]);
    }
    const std::uint32_t got = source_.loadRun(n, std::min(runPages_, pages_ - n), run.bytes.get());
    run.first = n;
    run.count = got;
    return PageRef(run.bytes, run.bytes.get());
  }

 private:
  static constexpr std::uint32_t kRunPages = 32;
  struct Run {
    std::shared_ptr<std::uint8_t[]> bytes;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
  };
  const PageSource& source_;
  std::uint32_t pages_;
  std::uint32_t runPages_;
  std::array<Run, 4> runs_{};
  std::size_t next_ = 0;
};

// Writes UTF-16 code units as UTF-8 into a buffer the caller sized (at most 3 bytes a unit);
// unpaired surrogates become U+FFFD.
class Utf8Sink {
 public:
  explicit Utf8Sink(char* out) : o_(out) {}
  void put(std::uint16_t unit) {
    if (unit < 0x80 && high_ == 0) {
      *o_++ = static_cast<char>(unit);
      return;
    }
    if (high_ != 0) {
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        code(0x10000 + ((static_cast<std::uint32_t>(high_) - 0xD800) << 10) + (unit - 0xDC00u));
        high_ = 0;
        return;
      }
      code(0xFFFD);
      high_ = 0;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high_ = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      code(0xFFFD);
    } else {
      code(unit);
    }
  }
  char* finish() {
    if (high_ != 0) code(0xFFFD);
    high_ = 0;
    return o_;
  }

 private:
  void code(std::uint32_t cp) {
    if (cp < 0x80) {
      *o_++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
      *o_++ = static_cast<char>(0xC0 | (cp >> 6));
      *o_++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *o_++ = static_cast<char>(0xE0 | (cp >> 12));
      *o_++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *o_++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *o_++ = static_cast<char>(0xF0 | (cp >> 18));
      *o_++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *o_++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *o_++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  char* o_;
  std::uint16_t high_ = 0;
};

// Text as stored: UCS-2 little-endian, or the compressed form that starts FF FE (one byte a
// character, a 00 byte switching to two-byte characters and back). Decoded into a scratch buffer
// first so that the string returned is allocated at its exact size.
std::string decodeText(const std::uint8_t* p, std::size_t n) {
  thread_local std::string scratch;
  // A byte gives at most 2 UTF-8 bytes; a two-byte character at most 3.
  if (scratch.size() < 2 * n) scratch.resize(2 * n);
  char* const base = scratch.data();
  char* end = nullptr;
  if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
    Utf8Sink sink(base);
    bool compressed = true;
    std::size_t i = 2;
    while (i < n) {
      if (p[i] == 0) {
        compressed = !compressed;
        ++i;
      } else if (compressed) {
        sink.put(p[i]);
        ++i;
      } else {
        if (i + 1 >= n) fail("compressed text ends inside a character");
        sink.put(static_cast<std::uint16_t>(p[i] | (p[i + 1] << 8)));
        i += 2;
      }
    }
    end = sink.finish();
  } else {
    if (n % 2 != 0) fail("text of " + num(n) + " bytes is not whole UCS-2 characters");
    char* o = base;
    std::size_t i = 0;
    // Plain ASCII, the bulk of the term bodies, goes straight through.
    for (; i < n && p[i] < 0x80 && p[i + 1] == 0; i += 2) *o++ = static_cast<char>(p[i]);
    Utf8Sink sink(o);
    for (; i < n; i += 2) sink.put(static_cast<std::uint16_t>(p[i] | (p[i + 1] << 8)));
    end = sink.finish();
  }
  return std::string(base, end);
}

std::string decodeName(View v) {
  if (v.size() % 2 != 0) fail("a name of " + num(v.size()) + " bytes is not whole UCS-2 characters");
  return decodeText(v.data(), v.size());
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool knownType(std::uint8_t t) {
  switch (t) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07:
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0F: case 0x10:
      return true;
    default:
      return false;
  }
}


std::string guidText(const std::uint8_t* p) {
  static const char* digits = "0123456789ABCDEF";
  // The first three groups are little-endian numbers, the last two plain bytes.
  static constexpr int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::string out = "{";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(digits[p[order[i]] >> 4]);
    out.push_back(digits[p[order[i]] & 0xF]);
  }
  out.push_back('}');
  return out;
}

// Decimal: a sign byte (0x80 = negative), then a 128-bit magnitude as four little-endian 32-bit
// words, most significant word first.
std::string numericText(const std::uint8_t* p, unsigned scale) {
  std::array<std::uint32_t, 4> words{};
  for (int w = 0; w < 4; ++w) {
    const std::uint8_t* q = p + 1 + 4 * (3 - w);
    words[w] = static_cast<std::uint32_t>(q[0]) | (static_cast<std::uint32_t>(q[1]) << 8) |
               (static_cast<std::uint32_t>(q[2]) << 16) | (static_cast<std::uint32_t>(q[3]) << 24);
  }
  std::string digitsRev;
  for (;;) {
    bool zero = true;
    std::uint64_t rem = 0;
    for (int w = 3; w >= 0; --w) {
      std::uint64_t cur = (rem << 32) | words[w];
      words[w] = static_cast<std::uint32_t>(cur / 10);
      rem = cur % 10;
      if (words[w] != 0) zero = false;
    }
    digitsRev.push_back(static_cast<char>('0' + rem));
    if (zero) break;
  }
  while (digitsRev.size() <= scale) digitsRev.push_back('0');
  std::string out;
  if ((p[0] & 0x80) != 0) out.push_back('-');
  for (std::size_t i = digitsRev.size(); i-- > 0;) {
    out.push_back(digitsRev[i]);
    if (i == scale && scale != 0) out.push_back('.');
  }
  return out;
}

struct ColumnDef {
  Column column;
  std::uint16_t number = 0;
  std::uint16_t varIndex = 0;
  std::uint16_t fixedOffset = 0;
  std::uint16_t length = 0;
  std::uint8_t flags = 0;
  std::uint8_t scale = 0;
  bool fixed = false;
  std::size_t fixedRank = 0;  // place among the fixed columns, in column order
  std::string longValueName;  // "the long value of column '<name>'", for messages
};

struct TableDef {
  std::string name;
  std::uint32_t page = 0;
  std::uint32_t rowCount = 0;
  std::uint32_t ownedMap = 0;
  bool exactCount = true;  // rows found must equal rowCount (else at least rowCount)
  std::size_t variableColumns = 0;
  std::vector<ColumnDef> columns;  // in column order
};

struct CatalogEntry {
  std::string name;
  std::uint32_t page = 0;
  bool user = false;
};

}  // namespace

struct Reader::Impl {
  std::unique_ptr<PageSource> source;
  std::uint64_t fileSize = 0;
  std::uint32_t pages = 0;
  std::vector<CatalogEntry> catalog;

  explicit Impl(std::unique_ptr<PageSource> src) : source(std::move(src)) {
    fileSize = source->size();
    checkHeader();
    pages = static_cast<std::uint32_t>(fileSize / kPageSize);
    readCatalog();
  }

  // --- pages --------------------------------------------------------------------------------

  // Page n, through the scan's run cache where one is given.
  View page(std::uint64_t n, std::string_view what, RunCache* runs = nullptr) const {
    if (n >= pages) {
      fail(std::string(what) + " names page " + num(n) + ", beyond the end of the file (" + num(pages) +
           " pages)");
    }
    const auto number = static_cast<std::uint32_t>(n);
    return View::ofPage(runs != nullptr ? runs->load(number) : source->load(number), number);
  }

  void checkHeader() {
    const std::uint64_t size = fileSize;
    if (size < kPageSize) fail("not a Jet database: the file holds only " + num(size) + " bytes");
    if (size > kMaxFileSize) fail("the file of " + num(size) + " bytes is larger than a Jet 4 database can be");
    const PageRef first = source->load(0);
    const std::uint8_t* p = first.get();
    static constexpr std::uint8_t kMagic[4] = {0x00, 0x01, 0x00, 0x00};
    if (std::memcmp(p, kMagic, 4) != 0) fail("not a Jet database: the first page has no database header");
    const std::string_view engine(reinterpret_cast<const char*>(p + 4), 15);
    const unsigned version = p[0x14];
    if (engine == "Standard ACE DB" || (version >= 2 && version <= 6)) {
      fail("an Access 2007 or later (ACE) database, not a Jet 4 database; it cannot be read");
    }
    if (engine != "Standard Jet DB") fail("not a Jet database: the engine name in the header is unknown");
    if (version == 0) fail("a Jet 3 (Access 97) database, not a Jet 4 database; it cannot be read");
    if (version != 1) fail("unknown database format version " + hex8(version));
    if (size % kPageSize != 0) {
      fail("the file of " + num(size) + " bytes does not end on a page boundary (cut short?)");
    }
    // The database key at 0x3E is stored XOR a constant key stream; a non-zero key means every
    // page is enciphered, which this reader does not do.
    static constexpr std::uint8_t kKeyStreamAt3E[4] = {0xFB, 0x8A, 0xBC, 0x4E};
    for (int i = 0; i < 4; ++i) {
      if ((p[0x3E + i] ^ kKeyStreamAt3E[i]) != 0) fail("the database is enciphered; it cannot be read");
    }
  }

  // The bytes of row `row` on data page `pageNo`, or nullopt for a slot that holds no row of its
  // own (deleted or moved elsewhere).
  std::optional<View> rowOnPage(View pg, std::uint32_t pageNo, unsigned row, bool skipFlagged,
                                std::string_view what) const {
    const unsigned count = pg.u16(0x0C);
    if (row >= count) {
      fail(std::string(what) + " names row " + num(row) + " of page " + num(pageNo) + ", which holds " +
           num(count) + " rows");
    }
    return rowAt(pg, pageNo, count, row, skipFlagged);
  }

  static std::optional<View> rowAt(View pg, std::uint32_t pageNo, unsigned count, unsigned row,
                                   bool skipFlagged) {
    const std::uint16_t entry = pg.u16(0x0E + 2 * row);
    if (skipFlagged && (entry & kRowOverflowSlot) != 0) return std::nullopt;
    const std::size_t start = entry & kRowOffsetMask;
    const std::size_t end = row == 0 ? kPageSize : (pg.u16(0x0E + 2 * (row - 1)) & kRowOffsetMask);
    const std::size_t tableEnd = 0x0E + 2 * static_cast<std::size_t>(count);
    if (start < tableEnd || start > end || end > kPageSize) {
      fail("row " + num(row) + " of page " + num(pageNo) + " lies outside its page (bytes " + num(start) +
           " to " + num(end) + ")");
    }
    return pg.row(start, end - start, row);
  }

  View dataPage(std::uint64_t n, std::string_view what, RunCache* runs = nullptr) const {
    View pg = page(n, what, runs);
    if (pg.u8(0) != kPageData) {
      fail(std::string(what) + " names page " + num(n) + ", which is not a data page (type " +
           hex8(pg.u8(0)) + ")");
    }
    const unsigned count = pg.u16(0x0C);
    if (count > kMaxRowsPerPage || 0x0E + 2 * count > kPageSize) {
      fail("data page " + num(n) + " claims " + num(count) + " rows, more than a page can hold");
    }
    return pg;
  }

  // --- usage maps ---------------------------------------------------------------------------

  // The pages of a usage map, in ascending order.
  std::vector<std::uint32_t> mapPages(std::uint32_t pointer, std::string_view what) const {
    const std::uint32_t mapPageNo = pointer >> 8;
    View row(nullptr, 0, "the usage map");
    try {
      View pg = dataPage(mapPageNo, "its row pointer");
      row = *rowOnPage(pg, mapPageNo, pointer & 0xFF, false, "its row pointer");
    } catch (const FormatError& e) {
      fail(std::string(what) + " cannot be found: " + e.what());
    }
    if (row.size() == 0) fail(std::string(what) + " is empty");
    std::vector<std::uint32_t> out;
    const unsigned kind = row.u8(0);
    if (kind == 0) {
      const std::uint64_t start = row.u32(1);
      for (std::size_t i = 5; i < row.size(); ++i) {
        const std::uint8_t b = row.data()[i];
        if (b == 0) continue;
        for (int bit = 0; bit < 8; ++bit) {
          if ((b & (1u << bit)) == 0) continue;
          const std::uint64_t p = start + (i - 5) * 8 + bit;
          if (p >= pages) {
            fail(std::string(what) + " lists page " + num(p) + ", beyond the end of the file (" + num(pages) +
                 " pages)");
          }
          out.push_back(static_cast<std::uint32_t>(p));
        }
      }
    } else if (kind == 1) {
      constexpr std::uint64_t kBitsPerPage = (kPageSize - 4) * 8;
      for (std::size_t k = 0; 1 + 4 * k + 4 <= row.size(); ++k) {
        const std::uint32_t bitsPageNo = row.u32(1 + 4 * k);
        if (bitsPageNo == 0) continue;
        View bits = page(bitsPageNo, what);
        if (bits.u8(0) != kPageMapBits) {
          fail(std::string(what) + " names page " + num(bitsPageNo) + " as a map page, but its type is " +
               hex8(bits.u8(0)));
        }
        for (std::size_t i = 4; i < kPageSize; ++i) {
          const std::uint8_t b = bits.data()[i];
          if (b == 0) continue;
          for (int bit = 0; bit < 8; ++bit) {
            if ((b & (1u << bit)) == 0) continue;
            const std::uint64_t p = k * kBitsPerPage + (i - 4) * 8 + bit;
            if (p >= pages) {
              fail(std::string(what) + " lists page " + num(p) + ", beyond the end of the file (" + num(pages) +
                   " pages)");
            }
            out.push_back(static_cast<std::uint32_t>(p));
          }
        }
      }
    } else {
      fail(std::string(what) + " has unknown map type " + hex8(kind));
    }
    return out;
  }

  // --- table definitions --------------------------------------------------------------------

  TableDef readTableDef(const std::string& name, std::uint32_t first) const {
    std::vector<std::uint8_t> def;
    std::unordered_set<std::uint32_t> seen;
    std::uint32_t p = first;
    while (true) {
      if (!seen.insert(p).second) fail("the table definition's page chain comes back to page " + num(p));
      View pg = page(p, "the table definition");
      if (pg.u8(0) != kPageTableDef) {
        fail("page " + num(p) + " should hold the table definition but has type " + hex8(pg.u8(0)));
      }
      if (def.empty()) {
        def.insert(def.end(), pg.data(), pg.data() + kPageSize);
      } else {
        def.insert(def.end(), pg.data() + 8, pg.data() + kPageSize);
      }
      p = pg.u32(4);
      if (p == 0) break;
    }
    View d(def.data(), def.size(), "the table definition");

    TableDef t;
    t.name = name;
    t.page = first;
    t.rowCount = d.u32(0x10);
    const unsigned columnCount = d.u16(0x2D);
    const std::uint32_t realIndexes = d.u32(0x33);
    t.ownedMap = d.u32(0x37);
    if (columnCount > kMaxColumns) fail("the table definition claims " + num(columnCount) + " columns");
    if (realIndexes > def.size() / 12) {
      fail("the table definition claims " + num(realIndexes) + " indexes, more than it can hold");
    }
    std::size_t pos = 0x3F + 12 * static_cast<std::size_t>(realIndexes);
    d.need(pos, 25 * static_cast<std::size_t>(columnCount));
    t.columns.resize(columnCount);
    for (unsigned i = 0; i < columnCount; ++i, pos += 25) {
      ColumnDef& c = t.columns[i];
      const std::uint8_t type = d.u8(pos);
      c.number = d.u16(pos + 5);
      c.varIndex = d.u16(pos + 7);
      c.scale = d.u8(pos + 12);
      c.flags = d.u8(pos + 15);
      c.fixedOffset = d.u16(pos + 21);
      c.length = d.u16(pos + 23);
      c.fixed = (c.flags & kColumnFixed) != 0;
      c.column.type = static_cast<ColumnType>(type);
      c.column.autoNumber = (c.flags & kColumnAutoNumber) != 0;
      c.column.compressed = (d.u8(pos + 16) & kColumnCompressed) != 0;
    }
    for (unsigned i = 0; i < columnCount; ++i) {
      const unsigned len = d.u16(pos);
      t.columns[i].column.name = decodeName(d.sub(pos + 2, len, "a column name"));
      t.columns[i].longValueName = "the long value of column '" + t.columns[i].column.name + "'";
      pos += 2 + len;
    }
    for (ColumnDef& c : t.columns) {
      const auto type = static_cast<std::uint8_t>(c.column.type);
      if (!knownType(type)) fail("column '" + c.column.name + "' has unsupported type " + hex8(type));
      if (c.column.type == ColumnType::Text) c.column.maxChars = static_cast<std::uint16_t>(c.length / 2);
    }
    std::stable_sort(t.columns.begin(), t.columns.end(),
                     [](const ColumnDef& a, const ColumnDef& b) { return a.number < b.number; });
    std::size_t rank = 0;
    for (ColumnDef& c : t.columns) {
      if (c.fixed) {
        c.fixedRank = rank++;
      } else {
        ++t.variableColumns;
      }
    }
    return t;
  }

  // --- rows ---------------------------------------------------------------------------------

  struct ScanState {
    std::uint64_t longValueBytes = 0;
    RunCache* runs = nullptr;  // a table scan's pages
  };

  // With keep false the value is walked and checked all the same, but not copied: the result is
  // then an empty Binary value.
  Value readLongValue(const ColumnDef& c, View v, ScanState& st, bool keep = true) const {
    if (v.size() < 12) fail("the long value of column '" + c.column.name + "' has a header of " + num(v.size()) + " bytes");
    const std::uint32_t head = v.u32(0);
    const std::size_t length = head & 0x00FFFFFF;
    const unsigned kind = head >> 24;
    const std::string& what = c.longValueName;
    auto result = [&](const std::uint8_t* p, std::size_t n) -> Value {
      if (!keep) return Bytes();
      if (c.column.type == ColumnType::Memo) return decodeText(p, n);
      return Bytes(p, p + n);
    };
    if (kind == 0x80) {
      if (length > v.size() - 12) {
        fail(what + " claims " + num(length) + " inline bytes, but " + num(v.size() - 12) + " follow");
      }
      return result(v.data() + 12, length);
    }
    if (kind != 0x40 && kind != 0x00) fail(what + " has unknown storage kind " + hex8(kind));
    st.longValueBytes += length;
    if (st.longValueBytes > fileSize) {
      fail("the long values of the table add up to more bytes than the file holds");
    }
    std::uint32_t pointer = v.u32(4);
    if (kind == 0x40) {
      View pg = dataPage(pointer >> 8, what, st.runs);
      View row = *rowOnPage(pg, pointer >> 8, pointer & 0xFF, false, what);
      if (row.size() < length) {
        fail(what + " claims " + num(length) + " bytes, but its row on page " + num(pointer >> 8) + " holds " +
             num(row.size()));
      }
      return result(row.data(), length);
    }
    // Read on its own (a single value asked for), a chain is read a run of about its own length
    // at a time: its rows mostly lie on pages one after the other.
    std::optional<RunCache> chainRuns;
    RunCache* runs = st.runs;
    if (runs == nullptr) {
      constexpr std::size_t kChainRowBytes = 4000;  // a little less than a page holds
      chainRuns.emplace(*source, pages, static_cast<std::uint32_t>(std::min<std::size_t>(length / kChainRowBytes + 1, 32)));
      runs = &*chainRuns;
    }
    std::vector<std::uint8_t> data;
    std::size_t walked = 0;
    if (keep) data.reserve(length);
    // Rows of the chain seen so far: a short list searched in turn, a hash set for long chains.
    std::vector<std::uint32_t> seenList;
    std::unordered_set<std::uint32_t> seenSet;
    auto seenBefore = [&](std::uint32_t ptr) {
      if (seenList.size() < 64) {
        if (std::find(seenList.begin(), seenList.end(), ptr) != seenList.end()) return true;
        seenList.push_back(ptr);
        if (seenList.size() == 64) seenSet.insert(seenList.begin(), seenList.end());
        return false;
      }
      return !seenSet.insert(ptr).second;
    };
    while (walked < length) {
      if (pointer == 0) {
        fail(what + " ends after " + num(walked) + " of its " + num(length) + " bytes");
      }
      if (seenBefore(pointer)) {
        fail(what + " comes back to row " + num(pointer & 0xFF) + " of page " + num(pointer >> 8));
      }
      View pg = dataPage(pointer >> 8, what, runs);
      View row = *rowOnPage(pg, pointer >> 8, pointer & 0xFF, false, what);
      if (row.size() < 4) fail(what + " has a chain row of " + num(row.size()) + " bytes");
      const std::size_t chunk = row.size() - 4;
      if (chunk > length - walked) {
        fail(what + " has chain rows holding more than its " + num(length) + " bytes");
      }
      if (keep) data.insert(data.end(), row.data() + 4, row.data() + row.size());
      walked += chunk;
      pointer = row.u32(0);
      if (chunk == 0 && walked < length) fail(what + " has an empty chain row");
    }
    return result(data.data(), data.size());
  }

  // A value of a fixed-width type; v holds at least FixedWidth(type) bytes.
  static Value fixedValue(const ColumnDef& c, View v) {
    switch (c.column.type) {
      case ColumnType::Byte: return std::int64_t{v.u8(0)};
      case ColumnType::Integer: return std::int64_t{static_cast<std::int16_t>(v.u16(0))};
      case ColumnType::Long: return std::int64_t{static_cast<std::int32_t>(v.u32(0))};
      case ColumnType::Currency: return Currency{static_cast<std::int64_t>(v.u64(0))};
      case ColumnType::Single: {
        const std::uint32_t bits = v.u32(0);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return static_cast<double>(f);
      }
      case ColumnType::Double:
      case ColumnType::DateTime: {
        const std::uint64_t bits = v.u64(0);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (c.column.type == ColumnType::Double) return d;
        return DateTime{d};
      }
      case ColumnType::Guid: v.need(0, 16); return guidText(v.data());
      case ColumnType::Numeric: v.need(0, 17); return numericText(v.data(), c.scale);
      default: fail("column '" + c.column.name + "' has a type that cannot be fixed length");
    }
  }

  // Memo and OLE columns whose entry in unread is true are checked but not copied: a present value
  // comes as an empty Binary value.
  void decodeRow(const TableDef& t, View r, Row& out, ScanState& st,
                 const std::vector<bool>* unread = nullptr) const {
    if (r.size() < 2) fail("the row has " + num(r.size()) + " bytes");
    const unsigned colsInRow = r.u16(0);
    const std::size_t maskSize = (colsInRow + 7) / 8;
    if (maskSize + 2 > r.size()) fail("the row of " + num(r.size()) + " bytes is too short for " + num(colsInRow) + " columns");
    const std::size_t maskAt = r.size() - maskSize;
    auto present = [&](unsigned number) {
      if (number >= colsInRow) return false;
      return (r.data()[maskAt + number / 8] & (1u << (number % 8))) != 0;
    };

    std::size_t varsInRow = 0;
    std::size_t fixedEnd = maskAt;  // end of the area that holds fixed and variable data
    std::size_t varTableAt = 0;
    if (t.variableColumns > 0) {
      if (maskAt < 4) fail("the row of " + num(r.size()) + " bytes has no room for its variable columns");
      varsInRow = r.u16(maskAt - 2);
      const std::size_t tableBytes = 2 * (varsInRow + 1);
      if (tableBytes + 2 > maskAt - 2) {
        fail("the row claims " + num(varsInRow) + " variable columns, more than its " + num(r.size()) +
             " bytes hold");
      }
      varTableAt = maskAt - 2 - tableBytes;
      fixedEnd = varTableAt;
    }
    auto varOffset = [&](std::size_t j) -> std::size_t { return r.u16(maskAt - 4 - 2 * j); };
    const std::size_t fixedInRow = colsInRow > varsInRow ? colsInRow - varsInRow : 0;

    out.clear();
    out.reserve(t.columns.size());
    for (std::size_t k = 0; k < t.columns.size(); ++k) {
      const ColumnDef& c = t.columns[k];
      if (c.column.type == ColumnType::Boolean) {
        out.emplace_back(present(c.number));
        continue;
      }
      if (!present(c.number)) {
        out.emplace_back(std::monostate{});
        continue;
      }
      if (c.fixed) {
        if (c.fixedRank >= fixedInRow) {
          out.emplace_back(std::monostate{});
          continue;
        }
        // Text and Binary may be declared fixed length; they then fill their declared length.
        const bool sized = c.column.type == ColumnType::Text || c.column.type == ColumnType::Binary;
        const std::size_t width = sized ? c.length : FixedWidth(c.column.type);
        const std::size_t at = 2 + static_cast<std::size_t>(c.fixedOffset);
        if (at + width > fixedEnd) {
          fail("column '" + c.column.name + "' at offset " + num(c.fixedOffset) + " lies beyond the row's fixed data");
        }
        View v = r.sub(at, width, "a fixed column");
        if (c.column.type == ColumnType::Text) {
          out.emplace_back(decodeText(v.data(), v.size()));
        } else if (c.column.type == ColumnType::Binary) {
          out.emplace_back(Bytes(v.data(), v.data() + v.size()));
        } else {
          out.push_back(fixedValue(c, v));
        }
        continue;
      }
      if (c.varIndex >= varsInRow) {
        out.emplace_back(std::monostate{});
        continue;
      }
      const std::size_t start = varOffset(c.varIndex);
      const std::size_t end = varOffset(c.varIndex + 1u);
      if (start < 2 || start > end || end > varTableAt) {
        fail("column '" + c.column.name + "' lies outside its row (bytes " + num(start) + " to " + num(end) +
             " of " + num(r.size()) + ")");
      }
      View v = r.sub(start, end - start, "a variable column");
      switch (c.column.type) {
        case ColumnType::Byte: case ColumnType::Integer: case ColumnType::Long: case ColumnType::Currency:
        case ColumnType::Single: case ColumnType::Double: case ColumnType::DateTime: case ColumnType::Guid:
        case ColumnType::Numeric:
          // Tables that Access 2007 and later add to a Jet 4 file keep numbers as variable columns.
          if (v.size() < FixedWidth(c.column.type)) {
            fail("column '" + c.column.name + "' holds " + num(v.size()) + " bytes, too few for its type");
          }
          out.push_back(fixedValue(c, v));
          break;
        case ColumnType::Text: out.emplace_back(decodeText(v.data(), v.size())); break;
        case ColumnType::Binary: out.emplace_back(Bytes(v.data(), v.data() + v.size())); break;
        case ColumnType::Memo:
        case ColumnType::Ole:
          if (unread != nullptr && k < unread->size() && (*unread)[k]) {
            if (v.size() == 0) {
              out.emplace_back(Bytes());
            } else {
              out.push_back(readLongValue(c, v, st, false));
            }
          } else if (v.size() == 0) {
            if (c.column.type == ColumnType::Memo) {
              out.emplace_back(std::string());
            } else {
              out.emplace_back(Bytes());
            }
          } else {
            out.push_back(readLongValue(c, v, st));
          }
          break;
        default: fail("column '" + c.column.name + "' has a type that cannot be variable length");
      }
    }
  }

  void scan(const TableDef& t, const std::function<void(Row&, RowPlace)>& visit,
            const std::vector<bool>* unread = nullptr) const {
    const std::vector<std::uint32_t> dataPages = mapPages(t.ownedMap, "the table's usage map");
    RunCache runs(*source, pages);
    ScanState st;
    st.runs = &runs;
    std::uint64_t found = 0;
    Row row;
    // Moved rows are returned where they are stored; each must be the target of exactly one
    // overflow slot of this table, and every overflow slot must lead to one of them.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> overflowSlots;  // (target, slot)
    std::vector<std::uint32_t> movedRows;
    for (std::uint32_t p : dataPages) {
      View pg = dataPage(p, "the table's usage map", &runs);
      const std::uint32_t owner = pg.u32(4);
      if (owner != t.page) {
        fail("the usage map lists page " + num(p) + ", which belongs to another table (owner " + num(owner) + ")");
      }
      const unsigned count = pg.u16(0x0C);
      // Rows returned from one page must not overlap, whatever the slots between them say.
      const std::uint8_t* limit = pg.data() + kPageSize;
      for (unsigned i = 0; i < count; ++i) {
        const std::uint16_t flags = pg.u16(0x0E + 2 * i) & kRowDeleted;
        if (flags == kRowDeleted) continue;
        const std::uint32_t here = p << 8 | i;
        if (flags == kRowOverflowSlot) {
          const View slot = *rowAt(pg, p, count, i, false);
          if (slot.size() < 4) {
            fail("the overflow slot at " + rowName(here) + " holds " + num(slot.size()) +
                 " bytes, too few for a row pointer");
          }
          overflowSlots.emplace_back(slot.u32(0), here);
          continue;
        }
        std::optional<View> r = rowAt(pg, p, count, i, false);
        if (flags == kRowMoved) movedRows.push_back(here);
        if (r->data() + r->size() > limit) {
          fail("row " + num(i) + " of page " + num(p) + " overlaps the row stored before it");
        }
        limit = r->data();
        if (++found > t.rowCount && t.exactCount) {
          fail("holds more rows than the " + num(t.rowCount) + " its definition states");
        }
        try {
          decodeRow(t, *r, row, st, unread);
        } catch (const FormatError& e) {
          fail("row " + num(i) + " of page " + num(p) + ": " + e.what());
        }
        visit(row, RowPlace{p, static_cast<std::uint16_t>(i)});
      }
    }
    checkMovedRows(overflowSlots, movedRows);
    // Jet does not keep the stored count of some of its own tables (MSysACEs) up to date; there
    // extra rows are real rows. Fewer rows than stated is damage everywhere.
    if (found < t.rowCount || (found > t.rowCount && t.exactCount)) {
      fail("holds " + num(found) + " rows, but its definition states " + num(t.rowCount));
    }
  }

  static std::string rowName(std::uint32_t pointer) {
    return "row " + num(pointer & 0xFF) + " of page " + num(pointer >> 8);
  }

  // Overflow slots and moved rows must pair off one to one.
  static void checkMovedRows(std::vector<std::pair<std::uint32_t, std::uint32_t>>& overflowSlots,
                             std::vector<std::uint32_t>& movedRows) {
    if (overflowSlots.empty() && movedRows.empty()) return;
    std::sort(overflowSlots.begin(), overflowSlots.end());
    std::sort(movedRows.begin(), movedRows.end());
    for (std::size_t k = 0; k < overflowSlots.size(); ++k) {
      const auto [target, slot] = overflowSlots[k];
      if (k > 0 && overflowSlots[k - 1].first == target) {
        fail("the overflow slots at " + rowName(overflowSlots[k - 1].second) + " and at " + rowName(slot) +
             " both point to " + rowName(target));
      }
      if (!std::binary_search(movedRows.begin(), movedRows.end(), target)) {
        fail("the overflow slot at " + rowName(slot) + " points to " + rowName(target) +
             ", which is no moved row of this table");
      }
    }
    for (std::uint32_t moved : movedRows) {
      const auto at = std::lower_bound(overflowSlots.begin(), overflowSlots.end(),
                                       std::make_pair(moved, std::uint32_t{0}));
      if (at == overflowSlots.end() || at->first != moved) {
        fail(rowName(moved) + " is marked as moved, but no overflow slot points to it");
      }
    }
  }

  template <typename F>
  auto inTable(const std::string& name, F&& f) const {
    try {
      return f();
    } catch (const FormatError& e) {
      fail("table '" + name + "': " + e.what());
    }
  }

  // --- catalog ------------------------------------------------------------------------------

  void readCatalog() {
    try {
      TableDef sys = readTableDef("MSysObjects", kCatalogPage);
      sys.exactCount = false;
      auto find = [&](std::string_view n) -> std::size_t {
        for (std::size_t i = 0; i < sys.columns.size(); ++i) {
          if (sys.columns[i].column.name == n) return i;
        }
        for (std::size_t i = 0; i < sys.columns.size(); ++i) {
          if (equalsIgnoringAsciiCase(sys.columns[i].column.name, n)) return i;
        }
        fail("the catalog has no column '" + std::string(n) + "'");
      };
      // Only these four columns are decoded: damage to the others (property blobs and the like)
      // does not keep the tables from being found.
      std::vector<ColumnDef> wanted;
      for (std::string_view n : {"Id", "Name", "Type", "Flags"}) wanted.push_back(sys.columns[find(n)]);
      sys.columns = std::move(wanted);
      const std::size_t id = 0, nm = 1, ty = 2, fl = 3;
      scan(sys, [&](Row& r, RowPlace) {
        const auto* idv = std::get_if<std::int64_t>(&r[id]);
        const auto* name = std::get_if<std::string>(&r[nm]);
        const auto* type = std::get_if<std::int64_t>(&r[ty]);
        if (idv == nullptr || name == nullptr || type == nullptr) return;
        if ((*type & 0x7F) != 1) return;
        const auto* flags = std::get_if<std::int64_t>(&r[fl]);
        const std::uint32_t f = flags ? static_cast<std::uint32_t>(*flags) : 0;
        catalog.push_back({*name, static_cast<std::uint32_t>(*idv) & 0x00FFFFFF, (f & 0x80000002u) == 0});
      });
    } catch (const FormatError& e) {
      fail(std::string("the catalog (MSysObjects): ") + e.what());
    }
  }

  const CatalogEntry& entry(const std::string& name) const {
    for (const CatalogEntry& e : catalog) {
      if (e.name == name) return e;
    }
    for (const CatalogEntry& e : catalog) {
      if (equalsIgnoringAsciiCase(e.name, name)) return e;
    }
    fail("no table '" + name + "' in the database");
  }

  // A table's definition, read once: reading a value of a row (a term's body, say) needs it
  // every time.
  std::shared_ptr<const TableDef> tableDef(const std::string& name) const {
    const CatalogEntry& e = entry(name);
    {
      std::lock_guard<std::mutex> lock(definitionsMutex);
      const auto found = definitions.find(e.page);
      if (found != definitions.end()) return found->second;
    }
    auto t = std::make_shared<TableDef>(inTable(e.name, [&] { return readTableDef(e.name, e.page); }));
    t->exactCount = e.user;
    std::lock_guard<std::mutex> lock(definitionsMutex);
    return definitions.emplace(e.page, std::move(t)).first->second;
  }

  mutable std::mutex definitionsMutex;
  mutable std::map<std::uint32_t, std::shared_ptr<const TableDef>> definitions;  // by first page
};

Reader::Reader(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

Reader::Reader(const std::filesystem::path& file)
    : impl_(std::make_shared<const Impl>(std::make_unique<FilePages>(file))) {}

Reader Reader::fromBytes(std::vector<std::uint8_t> bytes) {
  return Reader(std::make_shared<const Impl>(std::make_unique<MemoryPages>(std::move(bytes))));
}

std::vector<std::string> Reader::tableNames() const {
  std::vector<std::string> out;
  for (const CatalogEntry& e : impl_->catalog) {
    if (e.user) out.push_back(e.name);
  }
  return out;
}

std::vector<std::string> Reader::allTableNames() const {
  std::vector<std::string> out;
  for (const CatalogEntry& e : impl_->catalog) out.push_back(e.name);
  return out;
}

TableInfo Reader::table(const std::string& name) const {
  const std::shared_ptr<const TableDef> def = impl_->tableDef(name);
  const TableDef& t = *def;
  TableInfo info;
  info.name = t.name;
  info.rowCount = t.rowCount;
  for (const ColumnDef& c : t.columns) info.columns.push_back(c.column);
  return info;
}

std::vector<Row> Reader::rows(const std::string& name) const {
  std::vector<Row> out;
  forEachRow(name, [&](Row& r) { out.push_back(std::move(r)); });
  return out;
}

void Reader::forEachRow(const std::string& name, const std::function<void(Row&)>& visit) const {
  const std::shared_ptr<const TableDef> def = impl_->tableDef(name);
  const TableDef& t = *def;
  impl_->inTable(t.name, [&] { impl_->scan(t, [&visit](Row& r, RowPlace) { visit(r); }); });
}

void Reader::forEachRowAt(const std::string& name, const std::vector<bool>& unread,
                          const std::function<void(Row&, RowPlace)>& visit) const {
  const std::shared_ptr<const TableDef> def = impl_->tableDef(name);
  const TableDef& t = *def;
  impl_->inTable(t.name, [&] { impl_->scan(t, visit, &unread); });
}

Value Reader::readValue(const std::string& name, RowPlace place, std::size_t column) const {
  const std::shared_ptr<const TableDef> def = impl_->tableDef(name);
  const TableDef& t = *def;
  return impl_->inTable(t.name, [&]() -> Value {
    if (column >= t.columns.size()) {
      fail("has no column " + num(column) + " (it has " + num(t.columns.size()) + ")");
    }
    const std::string what = "row " + num(place.slot) + " of page " + num(place.page);
    View pg = impl_->dataPage(place.page, what);
    if (pg.u32(4) != t.page) fail(what + " belongs to another table");
    std::optional<View> r = impl_->rowOnPage(pg, place.page, place.slot, true, what);
    if (!r) fail(what + " holds no row");
    Row row;
    Impl::ScanState st;
    try {
      impl_->decodeRow(t, *r, row, st);
    } catch (const FormatError& e) {
      fail(what + ": " + e.what());
    }
    return std::move(row[column]);
  });
}

std::uint32_t Reader::pageCount() const { return impl_->pages; }

}  // namespace jet
