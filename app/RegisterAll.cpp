#include "app/GameRun.h"

namespace app {

void RegisterAllKinds() {
  // Each module adds its kinds here as it joins the program.
}

}  // namespace app
