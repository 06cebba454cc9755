#include "user_agent.h"

namespace umbra::shell {

std::string userAgentFor(std::string_view programToken, std::string_view version) {
  // The page and the service see a current desktop browser; the last token names the program.
  std::string agent =
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/130.0.0.0 Safari/537.36 ";
  agent += programToken;
  agent += '/';
  agent += version;
  return agent;
}

}  // namespace umbra::shell
