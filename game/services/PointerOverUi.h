#pragma once
// Whether the pointer is over a user-interface element: a valid hit of the event system's
// hit test at the current pointer position.

namespace game::services {

bool PointerOverUi();

}  // namespace game::services
