#pragma once
// An animation controller: the immutable description an Animator plays (docs/animation.md has the
// file format). Parameters with types and defaults; clips with a duration, looping, keyed curves on
// transforms below the animator and timed events; layers of states joined by transitions that fire
// on parameter conditions and/or at an exit time. Parsing checks everything up front, so a bad file
// is refused as a whole with an error that names the file and the place.
#include <any>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/math/Curve.h"

namespace vk {

enum class AnimParamType : uint8_t { Int, Float, Bool, Trigger };

struct AnimParameter {
  std::string name;
  AnimParamType type = AnimParamType::Float;
  float defaultValue = 0;  // ints and bools as 0/1
};

enum class AnimConditionMode : uint8_t { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimCondition {
  int parameter = -1;  // index into AnimatorController::parameters
  AnimConditionMode mode = AnimConditionMode::If;
  float threshold = 0;
};

struct AnimTransition {
  int target = -1;  // state index in the layer
  std::vector<AnimCondition> conditions;
  bool hasExitTime = false;
  // Normalised time (passes of the state's clip). Below 1 on a looping clip it is met at that
  // fraction of every pass; otherwise once, when the state's time first reaches it.
  float exitTime = 1;
  // Seconds over which the pose cross-fades from the state left to the new one (0 = a cut). The
  // state left keeps playing its clip under the fade but sends no more events.
  float duration = 0;
};

enum class AnimProperty : uint8_t { Position, Rotation, Scale };

// One keyed value of one transform: local position, Euler rotation (degrees) or scale, one axis.
struct AnimCurve {
  std::string path;  // below the animator's object ("Arm/Hand"); "" = the object itself
  AnimProperty property = AnimProperty::Position;
  int axis = 0;      // 0 x, 1 y, 2 z
  Curve curve;
};

struct AnimEvent {
  float time = 0;      // clip seconds, 0..duration
  std::string method;  // named method on the animator's object (every component that has it)
  std::any argument;   // none, int, float, bool or string
};

struct AnimClip {
  std::string name;
  float duration = 1;  // seconds, > 0
  bool loop = false;
  std::vector<AnimCurve> curves;
  std::vector<AnimEvent> events;  // sorted by time
};

struct AnimState {
  std::string name;
  int clip = -1;      // index into clips; -1 = no clip (a 1-second pass, no pose, no events)
  float speed = 1;    // >= 0
  int speedParameter = -1;  // a float parameter multiplying speed, or -1
  std::vector<AnimTransition> transitions;
};

// A procedural humanoid pose computed under a layer's clips (see HumanoidPose.h). Parameter indices
// are -1 where the controller does not drive that input.
struct HumanoidPoseSettings {
  bool enabled = false;
  int speed = -1;     // float: ground speed, units per second
  int crouch = -1;    // float 0..1 (or bool)
  int dead = -1;      // float 0..1 (or bool)
  int aimPitch = -1;  // float: degrees, positive looks down
  float walkSpeed = 1.5f;
  float runSpeed = 5;
  float strideLength = 1.4f;  // metres per full walk cycle
};

struct AnimLayer {
  std::string name;
  int defaultState = 0;
  bool ikPass = false;  // the animator sends "OnAnimatorIK"(layer index) after posing
  float weight = 1;     // 0..1: how much this layer's clips move what the layers below posed
  HumanoidPoseSettings humanoid;
  std::vector<AnimState> states;
  std::vector<AnimTransition> anyState;  // checked before the current state's own
};

class AnimatorController {
 public:
  std::string id;
  std::vector<AnimParameter> parameters;
  std::vector<AnimClip> clips;
  std::vector<AnimLayer> layers;

  int FindParameter(std::string_view name) const;
  int FindState(int layer, std::string_view name) const;

  // Builds a controller from its JSON; `source` names the file in errors. Null (with the error) when
  // anything is wrong.
  static std::shared_ptr<const AnimatorController> Parse(const nlohmann::json& json, const std::string& id,
                                                         const std::string& source, std::string* error);
};

using AnimatorControllerPtr = std::shared_ptr<const AnimatorController>;

}  // namespace vk
