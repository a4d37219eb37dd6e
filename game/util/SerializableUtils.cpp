/*
 * Builds the bracketed text of the saved vector and rotation records, passing each component
 * through FloatText.
 */
#include "game/util/SerializableUtils.h"

#include "game/util/FloatText.h"

namespace game::util {

std::string SerializableUtils::SerializableVector3::ToString() const {
  return "[" + FloatText::Format(x) + ", " + FloatText::Format(y) + ", " + FloatText::Format(z) + "]";
}

std::string SerializableUtils::SerializableQuaternion::ToString() const {
  // w is written last, unlike the glm constructor's order.
  return "[" + FloatText::Format(x) + ", " + FloatText::Format(y) + ", " + FloatText::Format(z) + ", " +
         FloatText::Format(w) + "]";
}

}  // namespace game::util
