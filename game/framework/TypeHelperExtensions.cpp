/*
 * Turns a type_index into readable text for messages, falling back to the raw name when demangling
 * fails.
 */
#include "game/framework/TypeHelperExtensions.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace game::framework {

std::string ReadableTypeName(std::type_index type) {
  int status = 0;
  // The demangler allocates with malloc, so free must release it.
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace game::framework
