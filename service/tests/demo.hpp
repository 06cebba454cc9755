#pragma once
// A demo server with the demo operator and mechanics signed in, for the HTTP tests.

#include "harness.hpp"

namespace umbra::test {

inline json a_posting(const std::string& airport = "KAPA", const std::string& mode = "FIRST") {
  return json{{"tailNumber", "N172AB"},
              {"airportCode", airport},
              {"aircraftMakeModel", "Cessna 172S"},
              {"issueDescription", "Flat tyre"},
              {"urgency", "GROUNDED_NOW"},
              {"certifications", {"AIRFRAME"}},
              {"requiresIA", false},
              {"matchMode", mode},
              {"budget", "450"},
              {"contactName", "Pat Ops"},
              {"contactPhone", "+1 303 555 0199"},
              {"contactEmail", "pat@ops.test"}};
}

struct DemoServer {
  Server s;
  std::string op = s.sign_in("operator@demo.test");
  std::string mech = s.sign_in("mechanic@demo.test");
  std::string mech2 = s.sign_in("mechanic2@demo.test");

  std::string post(const json& body = a_posting()) const {
    auto a = s.call("POST", "/api/v1/jobs", op, body);
    return a.status == 201 ? a.data()["id"].get<std::string>() : std::string();
  }
  json job(const std::string& id, const std::string& token) const {
    return s.call("GET", "/api/v1/jobs/" + id, token).data();
  }
  // A job of the operator's with the demo mechanic on the way.
  std::string en_route() const {
    auto id = post();
    s.call("POST", "/api/v1/jobs/" + id + "/acceptance", mech);
    s.call("POST", "/api/v1/jobs/" + id + "/progress", mech, json{{"status", "EN_ROUTE"}});
    return id;
  }
};

}  // namespace umbra::test
