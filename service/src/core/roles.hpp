#pragma once
// Who asks: the roles of accounts and the signed-in account behind a bearer token.

#include <cstdint>
#include <string>

#include "names.hpp"

namespace umbra {

enum class Role { Operator, Mechanic, Admin, Owner };

inline constexpr Names<Role, 4> kRoleNames{
    {{{Role::Operator, "OPERATOR"}, {Role::Mechanic, "MECHANIC"}, {Role::Admin, "ADMIN"}, {Role::Owner, "OWNER"}}}};

inline std::string to_string(Role r) { return std::string(kRoleNames.name(r)); }

struct User {
  std::int64_t id = 0;
  std::string public_id;
  std::string email;
  std::string full_name;
  Role role = Role::Operator;
  bool email_confirmed = false;
  bool mfa_on = false;
  std::int64_t session_id = 0;

  bool is_staff() const { return role == Role::Admin || role == Role::Owner; }
  // Staff powers need two-step sign-in; without it staff see what a stranger sees.
  bool acts_as_staff() const { return is_staff() && mfa_on; }
  bool is_mechanic() const { return role == Role::Mechanic; }
  bool is_operator() const { return role == Role::Operator; }
};

}  // namespace umbra
