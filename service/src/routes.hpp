#pragma once
// Route groups; each registers its endpoints on the server.

#include <httplib.h>

#include "app.hpp"

namespace umbra {

void register_auth(httplib::Server& server, App& app);
void register_me(httplib::Server& server, App& app);
void register_jobs(httplib::Server& server, App& app);
void register_chat(httplib::Server& server, App& app);
void register_pages(httplib::Server& server, App& app);
void register_mechanics(httplib::Server& server, App& app);

}  // namespace umbra
