#pragma once
// The request and the answer as the service's handlers see them, under the service's own names.

#include <httplib.h>

namespace umbra::http {

namespace lib = ::httplib;
using Request = lib::Request;
using Response = lib::Response;

}  // namespace umbra::http
