#pragma once
// Small operations on flags.

namespace game::util {

class BoolExtensionMethods {
 public:
  static bool Invert(bool b) { return !b; }
  static int ToInt(bool b) { return b ? 1 : 0; }
};

}  // namespace game::util
