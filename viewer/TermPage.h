#pragma once
// The page of a clicked term, written into the page folder, and the removal of that folder.

#include <filesystem>
#include <string>
#include <string_view>

namespace viewer {

// The browser pane's start page: the text after "about:" is the page itself.
extern const char kStartPage[];

// <programFolder>/Temp
std::filesystem::path PageFolder(const std::filesystem::path& programFolder);
// The title with every character a Windows file name cannot hold replaced by one fixed character.
std::string SafeBaseName(std::string_view titleUtf8);
// <programFolder>/Temp/<safe title>.htm
std::filesystem::path PagePath(const std::filesystem::path& programFolder, std::string_view titleUtf8);
// The eleven CR LF-ended lines of the page, in the given code page, title and body as they stand.
std::string PageBytes(std::string_view titleUtf8, std::string_view bodyUtf8, unsigned codePage);
// Creates (or replaces) the file and writes the bytes; refuses a path over 259 characters.
// Throws std::runtime_error on every failure; the file is closed on every path.
void WritePage(const std::filesystem::path& path, std::string_view bytes);
// Deletes the folder and everything under it without following links out of it. Returns whether
// the folder was there and is gone now.
bool DeleteDir(const std::filesystem::path& folder);

}  // namespace viewer
