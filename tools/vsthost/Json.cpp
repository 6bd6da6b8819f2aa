/*
 * Builds JSON text by appending to one string, with a single flag that says whether the next item
 * needs a comma in front. A value or a closing bracket sets the flag, and separate() spends it
 * ahead of the next key, value or opening bracket. Nesting is not checked: the caller must pair
 * begins with ends and keys with values.
 */
#include "tools/vsthost/Json.h"

#include <cmath>
#include <cstdio>

namespace vsthost {

std::string jsonEscape(std::string_view s) {
    std::string r = "\"";
    // Unsigned, so that bytes from 0x80 up do not turn negative and pass for control characters;
    // UTF-8 sequences go through unchanged.
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                r += "\\\"";
                break;
            case '\\':
                r += "\\\\";
                break;
            case '\n':
                r += "\\n";
                break;
            case '\r':
                r += "\\r";
                break;
            case '\t':
                r += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    r += buf;
                } else {
                    r += static_cast<char>(c);
                }
        }
    }
    return r + "\"";
}

void Json::separate() {
    if (needComma_) out_ += ',';
    // Opening brackets and keys leave the flag cleared, so no comma follows them.
    needComma_ = false;
}

Json& Json::beginObject() {
    separate();
    out_ += '{';
    return *this;
}
Json& Json::endObject() {
    out_ += '}';
    needComma_ = true;
    return *this;
}
Json& Json::beginArray() {
    separate();
    out_ += '[';
    return *this;
}
Json& Json::endArray() {
    out_ += ']';
    needComma_ = true;
    return *this;
}
Json& Json::key(std::string_view k) {
    separate();
    out_ += jsonEscape(k);
    out_ += ':';
    return *this;
}
Json& Json::value(std::string_view s) {
    separate();
    out_ += jsonEscape(s);
    needComma_ = true;
    return *this;
}
Json& Json::value(long long n) {
    separate();
    out_ += std::to_string(n);
    needComma_ = true;
    return *this;
}
Json& Json::value(double d) {
    separate();
    // JSON has no spelling for NaN or infinity.
    if (std::isfinite(d)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.9g", d);
        out_ += buf;
    } else {
        out_ += "null";
    }
    needComma_ = true;
    return *this;
}
Json& Json::value(bool b) {
    separate();
    out_ += b ? "true" : "false";
    needComma_ = true;
    return *this;
}

}  // namespace vsthost
