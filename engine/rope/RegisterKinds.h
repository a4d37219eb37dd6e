#pragma once
// Registers the rope kit's component kinds (Rope, RopeCursor, RopeAttachment) so scene files can
// author them. Safe to call more than once.

namespace engine::data {
class ComponentRegistry;
}

namespace engine::rope {

void RegisterKinds(data::ComponentRegistry& registry);

}  // namespace engine::rope
