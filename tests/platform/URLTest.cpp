#include "platform/URL.h"

#include <gtest/gtest.h>

#include <string>

namespace zentara {
namespace {

using namespace std::string_literals;

TEST(URLTest, ParsesAbsoluteURLsOnly) {
    const std::string good[] = {"http://localhost",
                                "https://collector.example.com:8443/base/?a=b&c=%20#part",
                                "HTTPS://Example.com",
                                "http://[::1]:8080/x",
                                "http://user:secret@example.com/",
                                "file:///tmp/x"};
    for (const auto& text : good) {
        const auto url = URL::parse(text);
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(url->string(), text);
    }
}

TEST(URLTest, RefusesWhatIsNotAnAbsoluteURL) {
    // clang-format off
    const std::string bad[] = {
        "", "localhost", "localhost:8080", "example.com/path", "/path", "//host/path", "://host",
        "http:", "http:///path", "http:/host", "http://:8080", "http://?query", "http://host:port/",
        "http://host:99999/", "http://[::1", " http://host", "http://host ", "http://host/a b",
        "http://host/\r\nX: y", "http://host/\0x"s, "http://host/\x7f", "http://host/caf\xc3\xa9",
        "http://host/%2", "http://host/%zz", "http://host/<x>", "1http://host",
    };
    // clang-format on
    for (const auto& text : bad)
        EXPECT_FALSE(URL::parse(text)) << '"' << text << '"';
}

TEST(URLTest, TellsSchemeAndHostInLowerCase) {
    const auto url = URL::parse("HTTPS://User@Collector.Example.COM:8443/Path").value();
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.host(), "collector.example.com");
    EXPECT_EQ(URL::parse("http://[::1]:80/").value().host(), "::1");
    EXPECT_EQ(URL::parse("file:///tmp").value().host(), "");
}

TEST(URLTest, AppendsAComponentAfterExactlyOneSlash) {
    const struct {
        const char* base;
        const char* component;
        const char* expected;
    } cases[] = {
        {"http://host", "event", "http://host/event"},
        {"http://host/", "event", "http://host/event"},
        {"http://host//", "event", "http://host/event"},
        {"http://host/api/", "event", "http://host/api/event"},
        {"http://host/api", "/event", "http://host/api/event"},
        {"http://host:80?a=b/c#top", "event", "http://host:80/event?a=b/c#top"},
        {"http://host", "a b?c#d%e", "http://host/a%20b%3Fc%23d%25e"},
        {"http://host", "\xc3\xa9", "http://host/%C3%A9"},
        {"file:///", "events", "file:///events"},
    };
    for (const auto& [base, component, expected] : cases) {
        const URL url = URL::parse(base).value().appendingPathComponent(component);
        EXPECT_EQ(url.string(), expected);
        EXPECT_EQ(URL::parse(url.string()), url) << "must stay a URL";
    }
}

}  // namespace
}  // namespace zentara
