#pragma once
// One end-of-level screen (success or fail). Hidden at start-up; Show fills in the reward (as a
// money label, "$22") and the title ("Level " and the number of the level just played) and
// opens it; the success screen shows the win's stars too. Its collect button runs every press action in order: each names a
// FinishLevelHandler and which of its two moves to make, or is an action added in code.
//
//   "_onPress": [{"Target": {"$ref": "finish"}, "Method": "OnPressNext"}]

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"

namespace engine::ui {
class Button;
class Text;
}  // namespace engine::ui

namespace game::flow {

class FinishLevelHandler;

enum class FinishMethod { OnPressNext, OnPressReplay };
RP_ENUM_NAMES(FinishMethod, "OnPressNext", "OnPressReplay")

// One press action of a finish screen.
struct FinishPress {
  engine::Ref<FinishLevelHandler> Target;  // authored
  FinishMethod Method = FinishMethod::OnPressNext;
  std::function<void()> Call;  // an action added in code instead of a target

  void Invoke() const;
  static void Describe(engine::data::Fields<FinishPress>& f);
};

class FinishView : public framework::InjectedMono {
 public:
  void OnSyncStart() override;

  void Show(bool showEarn, int amountEarn);
  // The stars of the win (hidden for 0: a screen without a rating).
  void ShowStars(int stars);
  // The collect button's handler: every press action, in order.
  void OnCollect();
  void AddOnPress(std::function<void()> action);

  bool IsShown() const;

  const char* KindName() const override { return "FinishView"; }
  static void Describe(engine::data::Kind<FinishView>& k);

 private:
  engine::Ref<engine::SceneObject> _earn;        // optional
  engine::Ref<engine::ui::Text> _earnText;       // optional
  engine::Ref<engine::ui::Text> _levelText;      // optional
  engine::Ref<engine::SceneObject> _view;
  std::vector<FinishPress> _onPress;
  engine::Ref<engine::ui::Button> _collectButton;  // optional: calls OnCollect
  engine::Ref<engine::ui::Text> _stars;            // optional: the win's stars
};

}  // namespace game::flow

namespace engine::data {

template <>
struct FieldCodec<game::flow::FinishPress> {
  static void Read(game::flow::FinishPress& out, const json& v, LoadContext& ctx, const std::string& p) {
    if (!v.is_object()) throw DataError(p, "expected a press action {\"Target\": {\"$ref\": ...}, \"Method\": ...}, found " + TypeName(v));
    std::vector<FieldInfo> fields;
    Fields<game::flow::FinishPress> f(fields);
    game::flow::FinishPress::Describe(f);
    ReadFields(&out, fields, v, ctx, p);
  }
};

}  // namespace engine::data
