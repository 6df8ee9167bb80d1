#pragma once
// Code pages: the stand-ins for GetACP, WideCharToMultiByte and MultiByteToWideChar (flags 0).
// Text is UTF-8 in std::string; code-page text is the raw bytes of the code page.

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class CodePageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The code page that stands for the system ANSI code page (a setting of the build, 936 unless
// configured otherwise).
unsigned GetACP();

// Text to code-page bytes. A character the code page cannot represent becomes the code page's
// default character "?". Invalid UTF-8 in the input is treated the same way. Throws
// CodePageError only for a code page the system does not know.
std::string WideCharToMultiByte(unsigned codePage, std::string_view text);

// Code-page bytes to text. A byte sequence that is not valid in the code page becomes U+FFFD;
// everything else is kept. Throws CodePageError only for an unknown code page.
std::string MultiByteToWideChar(unsigned codePage, std::string_view bytes);

// Whether every character of the text can be written in the code page.
bool Representable(unsigned codePage, std::string_view text);

}  // namespace platform
