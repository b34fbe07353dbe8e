#pragma once
// Passwords and bearer tokens travel over plain http only to this machine: a request to an http URL
// whose host is not loopback (localhost, 127.0.0.0/8, ::1) must not carry one.

#include <string_view>

#include "core/support/result.h"

namespace vy::app {

// True for "localhost" (any case), an IPv4 address in 127.0.0.0/8 and the IPv6 address ::1 (with
// or without brackets).
bool is_loopback_host(std::string_view host);

// Fails with "refusing to send credentials over plain http to <host>" when `url` is an http URL
// whose host is not loopback. Any other URL passes, one that does not parse included (sending it
// fails on its own).
Status check_credential_transport(std::string_view url);

}  // namespace vy::app
