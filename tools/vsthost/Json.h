/*
 * Declares a chaining JSON writer and the escaper that quotes its strings.
 */
#pragma once
// A small JSON writer: keys in the order written, strings escaped.
#include <string>
#include <string_view>

namespace vsthost {

class Json {
  public:
    Json& beginObject();
    Json& endObject();
    Json& beginArray();
    Json& endArray();
    Json& key(std::string_view k);
    Json& value(std::string_view s);
    // Without this overload a string literal would pick value(bool), since pointer to bool is a
    // built-in conversion and string_view is not.
    Json& value(const char* s) { return value(std::string_view(s ? s : "")); }
    Json& value(long long n);
    Json& value(int n) { return value(static_cast<long long>(n)); }
    Json& value(double d);
    Json& value(bool b);
    const std::string& str() const { return out_; }

  private:
    void separate();
    std::string out_;
    bool needComma_ = false;
};

std::string jsonEscape(std::string_view s);

}  // namespace vsthost
