#pragma once
// Scene files and object templates (JSON).
//
//   {"name": "Level 1", "idea": "what the level teaches (a note for people; the game ignores it)",
//    "objects": [
//      {"id": "cam", "name": "Main Camera", "tag": "MainCamera", "position": [0, 2, -8],
//       "rotation": [10, 0, 0], "components": [{"kind": "Camera", "FieldOfView": 50}]},
//      {"id": "system", "template": "System",
//       "set": {":SystemConfigs": {"General": "tuning/general.json"}, "Input:SystemInput": {...}}},
//      {"name": "Winch", "children": [...], "active": false}
//    ]}
//
// An object has a "name", optional "id" (unique in its file, the target of {"$ref": "id/child"}),
// "active", "tag", "layer", "position", "rotation" (Euler degrees), "scale", "components" (each
// with "kind", optional "enabled", and its authored fields) and "children". "template": "X" builds
// the object from templates/X.json, then applies the instance's own keys over it: transform,
// name, active flag, "set" ("child/path:Kind" -> fields of that component; "child/path:Transform"
// -> its position, rotation and scale), extra "components"
// and "children". A file is built whole or not at all: the first error names the file, the JSON
// pointer and the reason, and nothing of the file runs.

#include <string>

#include "engine/core/Scene.h"

namespace engine::data {

// Builds a scene file's objects into `scene` (which should not be live yet).
bool LoadSceneFile(Scene& scene, const std::string& path, std::string& error);
// Same from text, for tests; `fileName` is used in messages.
bool LoadSceneText(Scene& scene, const std::string& text, const std::string& fileName, std::string& error);

// Builds an object template (templates/<name>.json, or a path ending in .json) under `parent`
// (nullptr: a root of the active scene). Creation hooks run inside the call. Returns nullptr and
// logs (and fills `error` when given) if the template is bad.
SceneObject* Instantiate(const std::string& templateName, Transform* parent = nullptr, std::string* error = nullptr);
// Builds an object description given as JSON text (same schema as one entry of "objects").
SceneObject* InstantiateText(const std::string& objectJson, Transform* parent = nullptr, std::string* error = nullptr);

// Installs LoadSceneFile as the engine's scene loader.
void InstallSceneLoader();

}  // namespace engine::data
