/*
 * Checks that requests outside the supported schemes and methods fail with a reason; no server is
 * needed.
 */
#include <gtest/gtest.h>

#include <string>

#include "sys/http/Http.h"

namespace {

TEST(SysHttp, OnlyHttpAndHttpsAreSpoken) {
    for (const char* url :
         {"file:///etc/passwd", "ftp://127.0.0.1/x", "dict://127.0.0.1:1/x", "gopher://127.0.0.1/"}) {
        Sys::Http::Request r;
        r.url = url;
        Sys::Http::Response out;
        std::string error;
        // The scheme is refused before any connection, so no body can arrive.
        EXPECT_FALSE(Sys::Http::perform(r, out, error)) << url;
        EXPECT_FALSE(error.empty()) << url;
        EXPECT_TRUE(out.body.empty()) << url;
        EXPECT_NE(out.errorCode, 0) << url;
    }
}

TEST(SysHttp, OnlyGetAndPost) {
    Sys::Http::Request r;
    // The method check comes before the transfer, so nothing has to listen there.
    r.method = "DELETE";
    r.url = "http://127.0.0.1:1/";
    Sys::Http::Response out;
    std::string error;
    EXPECT_FALSE(Sys::Http::perform(r, out, error));
    EXPECT_EQ(error, "unsupported method");
}

}  // namespace
