#pragma once
// Refusals that say where: the same kind of error, its own words first,
// the place after them, and the cause it carried still behind it.
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace ZV {

template <typename E>
[[noreturn]] void rethrowPlaced(const E& e, const std::string& text) {
    if (const auto* n = dynamic_cast<const std::nested_exception*>(&e); n && n->nested_ptr()) {
        try {
            n->rethrow_nested();
        } catch (...) {
            std::throw_with_nested(E(text));
        }
    }
    throw E(text);
}

// Runs f; a bounds, argument or run-time error leaves it with place(e)
// as its text.
template <typename F, typename Place>
auto withPlace(F&& f, Place&& place) -> decltype(f()) {
    try {
        return f();
    } catch (const std::out_of_range& e) {
        rethrowPlaced(e, place(e));
    } catch (const std::invalid_argument& e) {
        rethrowPlaced(e, place(e));
    } catch (const std::runtime_error& e) {
        rethrowPlaced(e, place(e));
    }
}

}  // namespace ZV
