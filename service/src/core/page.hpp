#pragma once
// Web pages on the service's origin. Each page is an HTML file embedded at build time (see
// `*/web/` and cmake/embed.cmake), put into the common layout with its `{{name}}` slots filled
// with escaped text, and sent with its own security policy that allows only what it needs.

#include "server.hpp"

#include <map>
#include <string>
#include <string_view>

namespace umbra::page {

// What a page may do beyond showing itself with the service's style sheet.
struct Policy {
  // Scripts the page loads from this origin (`/web/<name>.js`); none when false.
  bool script = false;
  // The page's script talks to this origin.
  bool connect = false;
  // The page's forms post back to this origin.
  bool form = false;
  // Who may frame the page: nobody unless an origin is named.
  std::string frame_ancestors = "'none'";
};

using Values = std::map<std::string, std::string>;

// Sends the page file `file` (for example "privacy.html") titled `title` in the layout.
void render(http::Response& res, std::string_view file, const std::string& title, const Values& values = {},
            const Policy& policy = {}, int status = 200);
// The plain "Something went wrong" page, status 500.
void error(http::Response& res);
// The "Page not found" page, status 404, for an address under /web/ that names no file.
void not_found(http::Response& res);
// Whether a path is under /web/, where the pages' files live and every miss is a page.
bool is_web_path(std::string_view path);
// Serves an embedded style sheet or script by name (the `/web/:name` route); the 404 page otherwise.
void asset(http::Response& res, const std::string& name);

std::string escape_html(std::string_view s);
// Fills `{{name}}` slots with escaped values; an unknown slot is left empty.
std::string fill(std::string_view text, const Values& values);

}  // namespace umbra::page
