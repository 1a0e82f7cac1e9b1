#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace qor::test {

// Installs a handler or provider in a process-wide registry for one scope and puts back the one
// it replaced on leaving it, also when a failed assertion leaves the test early. The setter
// installs its argument and returns what it replaced. Declare what the handler captures before
// the guard, so that it outlives the registration.
template <class Value>
class TScopedRegistration {
 public:
  template <class Setter>
  TScopedRegistration(Setter set, std::type_identity_t<Value> value)
      : FSet(std::move(set)), FPrevious(FSet(std::move(value))) {}
  ~TScopedRegistration() { FSet(std::move(FPrevious)); }
  TScopedRegistration(const TScopedRegistration&) = delete;
  TScopedRegistration& operator=(const TScopedRegistration&) = delete;

 private:
  std::function<Value(Value)> FSet;
  Value FPrevious;
};

template <class Value>
TScopedRegistration(Value (*)(Value), std::type_identity_t<Value>) -> TScopedRegistration<Value>;

}  // namespace qor::test
