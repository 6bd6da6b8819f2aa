#pragma once
// What we answer when another client asks for a selection we own (the
// clipboard, a drag's data): the targets we offer and each one's bytes.
#include <optional>
#include <string>
#include <vector>

namespace Sys::Win {

struct SelectionData {
    std::vector<std::string> paths;
    std::u16string text;
    bool hasText = false;
};

// Target names in order of preference, without TARGETS.
std::vector<std::string> selectionTargets(const SelectionData& d);
// The bytes of one target, or none when we do not offer it.
std::optional<std::string> selectionBytes(const std::string& target, const SelectionData& d);
// Reading a drop or the clipboard: the best of the offered targets we take,
// or empty.
std::string bestTarget(const std::vector<std::string>& offered, bool wantFiles);
// Fills d from the bytes of a target we asked for.
void readSelection(const std::string& target, const std::string& bytes, SelectionData& d);

}  // namespace Sys::Win
