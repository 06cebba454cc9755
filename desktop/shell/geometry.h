#pragma once
// Window geometry in logical pixels, and the window-state record.

namespace umbra::shell {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct WindowStateRecord {
  Point position;  // outer position
  Size size;       // inner size
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  bool operator==(const WindowStateRecord&) const = default;
};

}  // namespace umbra::shell
