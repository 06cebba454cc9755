// The service's listening port: taken at once after another server there has just closed its
// connections, and kept to the one service while it runs.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "harness.hpp"

namespace {

// A free loopback port on which a plain server (SO_REUSEADDR, no port sharing) has just served one
// connection and closed it first, so the kernel still holds that connection in TIME_WAIT.
int port_another_server_just_left() {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::listen(listener, 1) != 0)
    return -1;
  int client = ::socket(AF_INET, SOCK_STREAM, 0);
  if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return -1;
  int served = ::accept(listener, nullptr, nullptr);
  ::close(served);
  char byte = 0;
  bool closed_by_server = ::recv(client, &byte, 1, 0) == 0;
  ::close(client);
  ::close(listener);
  return closed_by_server ? ntohs(address.sin_port) : -1;
}

}  // namespace

TEST(Listening, TakesAPortAnotherServerJustLeftAndKeepsItToItself) {
  int port = port_another_server_just_left();
  ASSERT_GT(port, 0);
  std::string listen = "127.0.0.1:" + std::to_string(port);
  umbra::test::Server first({"--listen", listen, "--photo-store", "127.0.0.1:0"});
  ASSERT_EQ(first.port(), port) << first.log();
  EXPECT_EQ(first.call("GET", "/api/v1/health").status, 200);

  // A second service on the same port is refused rather than handed half of the requests.
  umbra::test::Server second({"--listen", listen, "--photo-store", "127.0.0.1:0"});
  EXPECT_EQ(second.port(), -1);
  EXPECT_NE(second.log().find("cannot listen on " + listen), std::string::npos) << second.log();
  EXPECT_EQ(first.call("GET", "/api/v1/health").status, 200);
}
