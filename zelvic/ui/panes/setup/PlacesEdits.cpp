/*
 * Edits a list of path and name pairs in place, one change per call. The calls that take a row
 * check it first, so an empty list or a row of −1 for no selection leaves the list as it was.
 * Apart from the move and the append, the result tells the caller whether there is something to
 * redraw and announce.
 */
#include "zelvic/ui/panes/setup/PlacesEdits.h"

#include "mvlib/Path.h"
#include "mvlib/Text.h"

namespace ZV::Ui {

namespace {

bool valid(const Places& places, int row) {
    return row >= 0 && std::size_t(row) < places.size();
}

}  // namespace

int movePlace(Places& places, int current, int value) {
    // A positive value goes towards the start: from row 2, value 1 gives target 1 and value −1
    // gives 3. From row 0, value 1 gives −1, which is answered without a swap.
    const int target = current - value;
    if (valid(places, current) && valid(places, target))
        std::swap(places[std::size_t(current)], places[std::size_t(target)]);
    return target;
}

bool deletePlace(Places& places, int current) {
    if (!valid(places, current)) return false;
    places.erase(places.begin() + current);
    return true;
}

bool browsePlace(Places& places, int current, const std::u16string& folder) {
    if (!valid(places, current)) return false;
    places[std::size_t(current)] = {folder, u""};
    return true;
}

void addPlace(Places& places, const std::u16string& folder) {
    places.emplace_back(folder, u"");
}

bool setPlacePath(Places& places, int row, const std::u16string& typed, const Confirm& confirm) {
    if (!valid(places, row)) return false;
    const std::u16string cleaned = MvLib::FS::sanitizedPath(typed);
    if (cleaned.empty() || !MvLib::FS::isFolder(cleaned)) {
        const std::u16string message = MvLib::format(u"No such directory: %s. Use this value anyway?", typed);
        if (!confirm || !confirm(u"Path does not exist", message)) return false;
    }
    auto& path = places[std::size_t(row)].first;
    if (path == typed) return false;
    path = typed;
    return true;
}

bool setPlaceName(Places& places, int row, const std::u16string& typed) {
    if (!valid(places, row) || places[std::size_t(row)].second == typed) return false;
    places[std::size_t(row)].second = typed;
    return true;
}

}  // namespace ZV::Ui
