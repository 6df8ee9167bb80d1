#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <string>

#include "platform/utf8.h"
#include "quorvia_config.h"

namespace platform {
namespace {

std::string IconvName(unsigned codePage) {
  switch (codePage) {
    case 65001:
      return "UTF-8";
    case 20127:
      return "ASCII";
    case 28591:
      return "ISO-8859-1";
    default:
      return "CP" + std::to_string(codePage);
  }
}

// One conversion descriptor for the length of one call.
class Converter {
 public:
  Converter(unsigned codePage, bool toCodePage) {
    const std::string cp = IconvName(codePage);
    cd_ = toCodePage ? iconv_open(cp.c_str(), "UTF-8") : iconv_open("UTF-8", cp.c_str());
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw CodePageError("code page " + std::to_string(codePage) + " is not known to this system");
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts the input; at every sequence it cannot take it calls onBad(in, left), which returns
  // how many input bytes to pass over and what to write instead.
  template <typename OnBad>
  std::string Run(std::string_view input, OnBad onBad) {
    std::string out;
    out.reserve(input.size() * 2 + 16);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char buffer[4096];
    while (inLeft > 0) {
      char* o = buffer;
      std::size_t oLeft = sizeof buffer;
      const std::size_t r = iconv(cd_, &in, &inLeft, &o, &oLeft);
      out.append(buffer, static_cast<std::size_t>(o - buffer));
      if (r != static_cast<std::size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: a sequence the conversion cannot take.
      const auto [skip, replacement] = onBad(std::string_view(in, inLeft));
      out += replacement;
      in += skip;
      inLeft -= skip;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    char* o = buffer;
    std::size_t oLeft = sizeof buffer;
    iconv(cd_, nullptr, nullptr, &o, &oLeft);
    out.append(buffer, static_cast<std::size_t>(o - buffer));
    return out;
  }

 private:
  iconv_t cd_;
};

// Length of the well-formed UTF-8 sequence at the start of s, or 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view s) {
  char32_t unused;
  return DecodeUtf8(s, unused);
}

}  // namespace

unsigned GetACP() { return quorvia::config::kAnsiCodePage; }

std::string WideCharToMultiByte(unsigned codePage, std::string_view text) {
  Converter converter(codePage, true);
  return converter.Run(text, [](std::string_view rest) {
    const std::size_t n = Utf8SequenceLength(rest);
    return std::pair<std::size_t, std::string_view>(n == 0 ? 1 : n, "?");
  });
}

std::string MultiByteToWideChar(unsigned codePage, std::string_view bytes) {
  Converter converter(codePage, false);
  return converter.Run(bytes, [](std::string_view) {
    return std::pair<std::size_t, std::string_view>(1, "\xEF\xBF\xBD");
  });
}

bool Representable(unsigned codePage, std::string_view text) {
  bool ok = true;
  Converter converter(codePage, true);
  converter.Run(text, [&ok](std::string_view rest) {
    ok = false;
    const std::size_t n = Utf8SequenceLength(rest);
    return std::pair<std::size_t, std::string_view>(n == 0 ? 1 : n, "");
  });
  return ok;
}

}  // namespace platform
