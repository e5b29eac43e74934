#pragma once
// The vault's error: the store is unavailable, a message passed on unchanged,
// or a failed vault operation. Each has one user-facing text.
#include <string>
#include <string_view>

namespace corvane::secrets {

class VaultError {
 public:
  enum class Kind { Unavailable, Message, Operation };

  static VaultError unavailable(std::string detail) { return {Kind::Unavailable, std::move(detail)}; }
  static VaultError message(std::string text) { return {Kind::Message, std::move(text)}; }
  static VaultError operation(std::string detail) { return {Kind::Operation, std::move(detail)}; }

  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  // The text shown to the user.
  std::string display() const;

  friend bool operator==(const VaultError&, const VaultError&) = default;

 private:
  VaultError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind_;
  std::string detail_;
};

}  // namespace corvane::secrets
