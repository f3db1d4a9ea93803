#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The process environment, looked up by name.
class Environment {
 public:
  virtual ~Environment() = default;
  // The value, or nothing when the variable is not set.
  virtual std::optional<std::string> Get(std::string_view name) = 0;
};

// The environment of this process.
class SystemEnvironment : public Environment {
 public:
  std::optional<std::string> Get(std::string_view name) override;
};

// A fixed set of variables, for tests.
class MapEnvironment : public Environment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::string, std::string, std::less<>> variables)
      : variables_(std::move(variables)) {}

  void Set(std::string name, std::string value) { variables_[std::move(name)] = std::move(value); }
  std::optional<std::string> Get(std::string_view name) override;

 private:
  std::map<std::string, std::string, std::less<>> variables_;
};

}  // namespace platform
