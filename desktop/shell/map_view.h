#pragma once
// The map view facility "mapView": a street map drawn in a web view of its own, off screen, whose
// web process ends when the map closes. The software GL stack, the map library's script heaps and
// its worker live in that process, so closing the map gives all of it back; in the page's own
// process they would stay for the life of the program, which lives in the tray all day.
//
// The page draws everything the user sees and touches (frame image, markers, controls) and hands
// the map's own page messages both ways:
//
//   open   ({width, height, pixelRatio}) -> {id}; loads the local origin's map page at that size
//   send   ({id, message}) -> null; hands a JSON message to the map page
//   next   ({id}) -> the map page's next message, or null once the view is closed; frames the page
//                 has not taken yet are replaced by newer ones, other messages keep their order
//   resize ({id, width, height}) -> null
//   close  ({id}) -> null; also for an id that is already closed
//
// At most kMaxMapViews are open at once. Every open view closes when the main page starts a new
// document (a reload leaves no map process behind). The map page gets no bridge of its own and may
// not navigate away from itself or open windows; a web process that ends by itself is reported to
// the page as {"kind":"failed"}.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "facility.h"

namespace umbra::shell {

inline constexpr std::size_t kMaxMapViews = 2;
/// The largest map view edge, in CSS pixels.
inline constexpr int kMaxMapViewEdge = 4096;

class MapViewFacility final : public Facility {
 public:
  /// `pagePath` is the map page's path on the local origin ("/map.html").
  explicit MapViewFacility(std::string pagePath);
  ~MapViewFacility() override;
  MapViewFacility(const MapViewFacility&) = delete;
  MapViewFacility& operator=(const MapViewFacility&) = delete;
  std::string_view name() const override { return "mapView"; }
  void invoke(const Call& call, Reply reply) override;
  void attach(Shell& shell, Window& main) override;
  void detach(Shell& shell) override;

  struct View;  // one open map view (map_view.cpp)

 private:
  void closeAll();
  Shell* shell_ = nullptr;
  Window* main_ = nullptr;
  std::string pagePath_;
  unsigned long loadHandler_ = 0;
  long long nextId_ = 1;
  std::map<long long, std::unique_ptr<View>> views_;
};

}  // namespace umbra::shell
