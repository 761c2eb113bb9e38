#include "platform/core/Component.h"

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/log/Log.h"

namespace vk {

Transform& Component::GetTransform() const { return owner->GetTransform(); }

const std::string& Component::TypeName() const { return type->Name(); }

void Component::SetEnabled(bool value) {
  if (enabled == value) return;
  enabled = value;
  GetWorld().OnComponentEnabledChanged(*this);
}

bool Component::IsActiveAndEnabled() const {
  return enabled && !IsPendingDestroy() && owner->ActiveInHierarchy();
}

void Component::Invoke(const std::string& method, float delay) { GetWorld().ScheduleInvoke(*this, method, delay, 0); }

void Component::InvokeRepeating(const std::string& method, float delay, float rate) {
  if (!(rate > 0)) {
    // A non-positive rate would fire every frame forever; treat it as a single call.
    GetWorld().ScheduleInvoke(*this, method, delay, 0);
    return;
  }
  GetWorld().ScheduleInvoke(*this, method, delay, rate);
}

void Component::CancelInvoke(const std::string& method) { GetWorld().CancelInvokes(*this, &method); }

void Component::CancelInvoke() { GetWorld().CancelInvokes(*this, nullptr); }

bool Component::IsInvoking(const std::string& method) const { return GetWorld().HasInvoke(*this, method); }

RoutineHandle Component::StartRoutine(Routine routine) {
  // Only an enabled component on an active object may run routines (from OnCreate on): one started
  // elsewhere would never be stopped by a disable.
  if (!enabled || IsPendingDestroy() || !owner->ActiveInHierarchy()) {
    Log::Warning("{} on \"{}\" cannot start a routine while disabled or inactive", TypeName(), owner->Name());
    return RoutineHandle{};
  }
  return GetWorld().Routines().Start(std::move(routine), RoutineOwnerKey(Id()));
}

void Component::StopRoutine(RoutineHandle handle) { GetWorld().Routines().Stop(handle); }

void Component::StopAllRoutines() { GetWorld().Routines().StopAll(RoutineOwnerKey(Id())); }

}  // namespace vk
