/*
 * Pins down how JSON text is decoded and how a request's JSON body and headers are built. The
 * tests call the decoders and the request's setter directly, with no server involved.
 */
#include "core/net/json_body.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/net/http_message.h"

namespace vy::net {
namespace {

TEST(JsonBody, BodiesThatAreNotJsonAreDecodeErrors) {
  // Empty and blank text must fail just as malformed text does, not decode to a null value.
  for (const char* body : {"", "<html>502 Bad Gateway</html>", "{\"a\":", "   "}) {
    auto value = decode_json_body(body);
    ASSERT_FALSE(value) << body;
    EXPECT_EQ(value.error().kind, HttpErrorKind::Decode);
    EXPECT_EQ(value.error().message(), "error decoding response body");
    EXPECT_FALSE(value.error().detail.empty());
  }
}

TEST(JsonBody, OrderedDecodingKeepsArrivalOrderAndLastValueOfARepeatedKey) {
  auto value = decode_ordered_json_body(R"({"z":1,"a":2,"z":3})");
  ASSERT_TRUE(value);
  // The repeated z takes the last value, 3, yet keeps its first place, ahead of a.
  EXPECT_EQ(value->dump(), R"({"z":3,"a":2})");
  auto plain = decode_json_body(R"([1,"x",null])");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->size(), 3u);
}

TEST(HttpRequestBuilder, SetHeaderReplacesAnyCaseAndJsonBodySetsContentType) {
  HttpRequest request;
  request.headers = {{"content-type", "text/plain"}, {"X-A", "1"}};
  request.set_json_body(nlohmann::json{{"k", "v"}});
  EXPECT_EQ(request.body, R"({"k":"v"})");
  // Still two headers: the lower-case content-type entry was overwritten, not joined by a second
  // one.
  ASSERT_EQ(request.headers.size(), 2u);
  EXPECT_EQ(find_header(request.headers, "Content-Type"), "application/json");
  EXPECT_EQ(find_header(request.headers, "x-a"), "1");
  // Invalid UTF-8 is replaced instead of throwing.
  request.set_json_body(nlohmann::json{{"k", "\xFF"}});
  EXPECT_EQ(request.body, "{\"k\":\"\xEF\xBF\xBD\"}");
}

}  // namespace
}  // namespace vy::net
