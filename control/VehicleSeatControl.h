#pragma once
// What the first-person controller needs of the character's vehicle seat handling and of its
// parachute: the components that carry those requests to the host implement these, and the
// controller finds them on its own object at start. Either may be missing (a character that can
// never drive or fall from a plane); every call is then skipped.
#include "platform/math/Vector2.h"

namespace vk {

class VehicleSeatControl {
 public:
  virtual ~VehicleSeatControl() = default;
  // The character sits in a seat (its driving input goes to the vehicle, not the motor).
  virtual bool IsSeated() const = 0;
  // Sends the drive request of this frame: steering / throttle axes and the brake (jump) button.
  virtual void Drive(Vector2 axis, bool brake) = 0;
  // Asks to leave the vehicle (harmless when not seated).
  virtual void OutVehicle() = 0;
};

class ParachuteControl {
 public:
  virtual ~ParachuteControl() = default;
  virtual void ReleaseParachute() = 0;
};

}  // namespace vk
