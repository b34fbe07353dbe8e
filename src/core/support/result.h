#pragma once
// Errors are values: every fallible operation returns vy::Result<T>. An Error is a message text,
// optionally with the chain of causes that led to it (outermost first), used by account and update
// errors.

#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace vy {

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, Error cause)
      : message_(std::move(message)), cause_(std::make_shared<Error>(std::move(cause))) {}

  const std::string& message() const { return message_; }
  // The error this one wraps, or nullptr.
  const Error* cause() const { return cause_.get(); }

  // The message followed by each cause, joined with ": ".
  std::string chain_text() const {
    std::string text = message_;
    for (const Error* c = cause(); c != nullptr; c = c->cause()) text += ": " + c->message();
    return text;
  }

  friend bool operator==(const Error& a, const Error& b) {
    return a.chain_text() == b.chain_text();
  }

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
};

// std::expected with the library's Error, and [[nodiscard]]: an error dropped without a look is a
// bug, so a deliberate drop says so with a (void) cast.
template <typename T>
class [[nodiscard]] Result : public std::expected<T, Error> {
  using Base = std::expected<T, Error>;

 public:
  using Base::Base;
  Result() = default;
  Result(Base base) : Base(std::move(base)) {}
};

using Status = Result<void>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}
inline std::unexpected<Error> fail(Error error) {
  return std::unexpected<Error>(std::move(error));
}

inline Status ok() {
  return {};
}

}  // namespace vy
