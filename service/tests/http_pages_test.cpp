// The service's own pages: files served with the one style sheet, each under a policy that
// allows only what the page uses.
#include <gtest/gtest.h>

#include "harness.hpp"

namespace umbra::test {
namespace {

TEST(PageFiles, StyleAndScriptAreServedAndEachPageForbidsWhatItDoesNotUse) {
  Server s({"--demo", "--allow-origin", "umbra://localhost"});
  httplib::Client c("127.0.0.1", s.port());
  struct Case {
    const char* path;
    int status;
    const char* type;
  };
  // Under /web/ only the style sheet and scripts are served; any other address there, whether it
  // names an embedded file or nothing at all, is answered with the page-styled 404.
  for (const auto& k : std::vector<Case>{{"/web/page.css", 200, "text/css"},
                                         {"/web/human-check.js", 200, "text/javascript"},
                                         {"/web/layout.html", 404, "text/html"},
                                         {"/web/privacy.html", 404, "text/html"},
                                         {"/web/nothing.html", 404, "text/html"},
                                         {"/web/nothing.css", 404, "text/html"},
                                         {"/web/a/b/c.html", 404, "text/html"},
                                         {"/web/", 404, "text/html"}}) {
    auto r = c.Get(k.path);
    ASSERT_TRUE(r) << k.path;
    EXPECT_EQ(r->status, k.status) << k.path;
    EXPECT_EQ(r->get_header_value("Content-Type").rfind(k.type, 0), 0u) << k.path;
    if (k.status != 404) continue;
    EXPECT_NE(r->body.find("<h1>Page not found</h1>"), std::string::npos) << k.path;
    EXPECT_NE(r->body.find("/web/page.css"), std::string::npos) << k.path << ": in the pages' layout";
    EXPECT_NE(r->get_header_value("Content-Security-Policy").find("script-src 'none'"), std::string::npos) << k.path;
    EXPECT_EQ(r->body.find("{{"), std::string::npos) << k.path << ": the template of a page never leaks";
  }
  // The API keeps its JSON answer for an unknown operation.
  for (const char* path : {"/api/v1/web/nothing.html", "/api/v1/nothing"}) {
    auto r = c.Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path;
    EXPECT_EQ(r->get_header_value("Content-Type").rfind("application/json", 0), 0u) << path;
    EXPECT_EQ(json::parse(r->body, nullptr, false)["error"]["code"], "not_found") << path;
  }
  for (const char* path : {"/privacy", "/terms", "/contact", "/"}) {
    auto r = c.Get(path);
    ASSERT_TRUE(r) << path;
    auto csp = r->get_header_value("Content-Security-Policy");
    for (const char* rule : {"default-src 'none'", "script-src 'none'", "form-action 'none'", "frame-ancestors 'none'"})
      EXPECT_NE(csp.find(rule), std::string::npos) << path << ": " << csp;
    EXPECT_NE(r->body.find("/web/page.css"), std::string::npos) << path;
    EXPECT_EQ(r->body.find("<script"), std::string::npos) << path;
  }
  auto check = c.Get("/human-check?action=signin&origin=umbra%3A%2F%2Flocalhost");
  ASSERT_TRUE(check);
  auto csp = check->get_header_value("Content-Security-Policy");
  EXPECT_NE(csp.find("script-src 'self'"), std::string::npos) << csp;
  EXPECT_NE(csp.find("connect-src 'self'"), std::string::npos) << csp;
  EXPECT_NE(check->body.find("data-origin=\"umbra://localhost\""), std::string::npos);
  // Text from the address is escaped into the page, never written as markup.
  auto hostile = c.Get("/human-check?action=%22%3E%3Cimg%20src%3Dx%3E&origin=umbra%3A%2F%2Flocalhost");
  ASSERT_TRUE(hostile);
  EXPECT_EQ(hostile->body.find("<img"), std::string::npos);
  EXPECT_NE(hostile->body.find("&quot;&gt;&lt;img"), std::string::npos);
}

}  // namespace
}  // namespace umbra::test
