#pragma once
// Term bodies for benchmark databases.

#include <cstddef>
#include <string>

namespace benchsupport {

// Code-page 936 text of the given length in bytes (two-byte characters from the common hanzi
// rows, every tenth piece "<br>"), enciphered and stored as the program expects.
std::string StoredBody(std::size_t bytes);

}  // namespace benchsupport
