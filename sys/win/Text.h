#pragma once
// Text conversions of the window layer: UTF-8, UTF-16 and Latin-1 (the X
// STRING type), and file lists as text/uri-list.
#include <string>
#include <vector>

namespace Sys::Win {

std::u16string utf8ToUtf16(const std::string& s);  // bad sequences become U+FFFD
std::string utf16ToUtf8(const std::u16string& s);
std::u16string latin1ToUtf16(const std::string& s);
std::string utf16ToLatin1(const std::u16string& s);  // characters outside Latin-1 become '?'

// The local paths of a text/uri-list: file URIs of this host (or none),
// percent-decoded; comments, other schemes and other hosts are skipped.
std::vector<std::string> pathsFromUriList(const std::string& list);
// file:// URIs, percent-encoded, each line ended by CR LF.
std::string uriListFromPaths(const std::vector<std::string>& paths);

}  // namespace Sys::Win
