#pragma once
// The changes the places page makes to the plug-in's list of places, apart
// from the table that shows it. Plain stores on the user-interface thread:
// nothing here is undoable or takes the engine's lock.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ZV::Ui {

using Places = std::vector<std::pair<std::u16string, std::u16string>>;  // path, name
// Asks the user (title, message); true for the affirmative answer.
using Confirm = std::function<bool(const std::u16string&, const std::u16string&)>;

// The move button: value −1 moves the current row down, +1 up. Swaps when
// both rows exist and answers the row to select, swapped or not.
int movePlace(Places& places, int current, int value);
// Removes the current row without a question; false when there is none.
bool deletePlace(Places& places, int current);
// A browsed folder replaces the path and clears the name.
bool browsePlace(Places& places, int current, const std::u16string& folder);
void addPlace(Places& places, const std::u16string& folder);
// A typed path is stored as typed when it names an existing folder (after
// cleaning), or when the user accepts it; false when nothing changed.
bool setPlacePath(Places& places, int row, const std::u16string& typed, const Confirm& confirm);
bool setPlaceName(Places& places, int row, const std::u16string& typed);

}  // namespace ZV::Ui
