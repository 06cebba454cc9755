/*
 * Builds HTML answers from files embedded in the program. A render fills the page's slots, then
 * the layout's part before the body marker, and touches the response only once every piece is
 * ready, so a missing file or marker throws with the response unchanged. The error and
 * missing-page answers take the same path, while style sheets and scripts are sent as stored. No
 * state is kept between calls.
 */
#include "page.hpp"

#include <stdexcept>

#include "embedded.hpp"

namespace umbra::page {

namespace {

std::string file_text(std::string_view name) {
  auto text = embedded::web_file(name);
  // A page that names a file the build did not embed is a programmer error.
  if (!text) throw std::logic_error("no embedded web file " + std::string(name));
  return std::string(*text);
}

std::string policy_header(const Policy& p) {
  std::string csp = "default-src 'none'; style-src 'self'; img-src 'self'; base-uri 'none'";
  csp += p.script ? "; script-src 'self'" : "; script-src 'none'";
  // Without this directive, connections fall back to default-src 'none'. form-action and
  // frame-ancestors have no such fallback, so both are written for every page.
  if (p.connect) csp += "; connect-src 'self'";
  csp += p.form ? "; form-action 'self'" : "; form-action 'none'";
  csp += "; frame-ancestors " + p.frame_ancestors;
  return csp;
}

void common_headers(http::Response& res) {
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Cache-Control", "no-store");
}

}  // namespace

std::string escape_html(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string fill(std::string_view text, const Values& values) {
  std::string out;
  size_t pos = 0;
  while (true) {
    auto open = text.find("{{", pos);
    if (open == std::string_view::npos) break;
    auto close = text.find("}}", open + 2);
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    // In "Hi {{name}}!" open is 3 and close is 9, so the key is the 4 characters from 5 and the
    // search resumes at 11.
    auto it = values.find(std::string(text.substr(open + 2, close - open - 2)));
    if (it != values.end()) out += escape_html(it->second);
    pos = close + 2;
  }
  // The rest after the last slot, including a "{{" that is never closed, is copied as it stands.
  out.append(text.substr(pos));
  return out;
}

void render(http::Response& res, std::string_view file, const std::string& title, const Values& values,
            const Policy& policy, int status) {
  // The body is filled first and then placed whole; the layout's own slots are filled by name.
  auto body = fill(file_text(file), values);
  auto layout = file_text("layout.html");
  auto slot = layout.find("<!--body-->");
  if (slot == std::string::npos) throw std::logic_error("layout.html has no body slot");
  // The body is not passed through here again, so braces that came from a value are not taken for
  // slots.
  auto head = fill(layout.substr(0, slot), {{"title", title}});
  // The marker is 11 characters long.
  auto tail = layout.substr(slot + 11);
  res.status = status;
  common_headers(res);
  res.set_header("Content-Security-Policy", policy_header(policy));
  res.set_content(head + body + tail, "text/html; charset=utf-8");
}

void error(http::Response& res) { render(res, "error.html", "Error", {}, {}, 500); }

void not_found(http::Response& res) { render(res, "not-found.html", "Page not found", {}, {}, 404); }

bool is_web_path(std::string_view path) { return path.starts_with("/web/"); }

void asset(http::Response& res, const std::string& name) {
  auto text = embedded::web_file(name);
  auto dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  // Embedded files of other types, HTML among them, also get the 404 page, so a template is not
  // sent with its slots unfilled.
  if (!text || (ext != ".css" && ext != ".js")) {
    not_found(res);
    return;
  }
  common_headers(res);
  res.set_content(std::string(*text), ext == ".css" ? "text/css; charset=utf-8" : "text/javascript; charset=utf-8");
}

}  // namespace umbra::page
