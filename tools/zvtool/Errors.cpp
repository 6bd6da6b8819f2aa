#include <exception>
#include <string>

#include "tools/zvtool/Commands.h"

namespace ZvTool {

std::string errorText(const std::exception& e) {
    std::string s = e.what();
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        s += ": " + errorText(inner);
    } catch (...) {
    }
    return s;
}

}  // namespace ZvTool
