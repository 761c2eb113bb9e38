#pragma once
// Base of every first-person item object (what is shown in the hands). The item database writes
// the item's id and index into the template when it numbers its list; the inventory creates a copy
// under the character's first-person view holder while the item is in the hands.
//
// The first-person controller calls the trigger operations by name ("Trigger", "OnTriggerRelease",
// "Trigger2", "OnTrigger2Release", "Reload"); animation events of the model call "OnAction" and
// "ReloadComplete". This base only records which trigger is held; subclasses fire, throw, use or
// place.
#include <memory>
#include <string>

#include "platform/core/SceneObject.h"
#include "platform/core/TypeBuilder.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace vk {

struct ItemCollector;
class CharacterSystem;
class CharacterInventory;
class FPSController;
class ItemData;
class Animator;
class AudioSource;
struct TemplateRef;

class FPSItemEquipment : public Behaviour {
  VK_COMPONENT(FPSItemEquipment, Behaviour)
 public:
  std::string ItemID;  // set by the item database: the item's id
  int ItemIndex = 0;   // set by the item database: the item's index
  std::string Info;    // short status text for the HUD (a gun's "12/90")
  // The inventory entry this copy in the hands belongs to (a gun keeps its rounds in the entry's NumTag).
  std::weak_ptr<ItemCollector> CollectorSlot;
  bool OnFire1 = false;   // primary trigger held
  bool OnFire2 = false;   // secondary trigger held
  bool IsVisible = true;  // a visible first-person view; false for bots' objects

  static void Reflect(TypeBuilder<FPSItemEquipment>& t);

  virtual void Trigger() { OnFire1 = true; }
  virtual void Trigger2() { OnFire2 = true; }
  virtual void OnTriggerRelease() { OnFire1 = false; }
  virtual void OnTrigger2Release() { OnFire2 = false; }
  virtual void Reload() {}
  virtual void ReloadComplete() {}
  virtual void OnAction() {}

  // Switches every renderer under the object.
  void Hide(bool visible);
  void SetItemID(const std::string& id) { ItemID = id; }

 protected:
  // Game time now.
  float Now() const;
  // The component of type T on the object's root, else the first one among the root's children.
  template <typename T>
  T* FindOnRoot() const {
    SceneObject& root = Owner().Root();
    if (T* t = root.GetComponent<T>()) return t;
    return root.template GetComponentInChildren<T>(true);
  }
  // The holder's inventory, or null.
  CharacterInventory* HolderInventory(const CharacterSystem* holder) const;
  // The item template a TemplateRef names (its ItemData, which the database numbered), or null.
  const ItemData* ItemOf(const TemplateRef& item) const;
  // Plays a clip once on the source when there is one and it is enabled.
  static void PlayOnce(AudioSource* source, const std::string& clip, float volume = 1);
  // Ammunition-style consumption shared by the throwable, usable and placeable: whether `used`
  // blocks the action (set, not infinite, and the holder's inventory lacks a unit).
  bool LacksUnit(const CharacterSystem* holder, const ItemData* used, bool infinite) const;
  // One use of a throwable, usable or placeable held by `holder`: nothing without a unit of `used`
  // (unless infinite); else the action now (unless an animation event will run it) and the use
  // animation on the first-person animator and the character. The action may destroy this object.
  void UseUnit(CharacterSystem* holder, const ItemData* used, bool infinite, bool onAnimationEvent, int usingType,
               Animator* fpsAnimator);
  // The rate gate of a trigger: when the trigger was up (or `repeat` lets a held trigger go on),
  // `ready` holds and `rate` seconds have passed since `last`, runs `use` and restarts the wait.
  // False when the use destroyed this object.
  template <class UseFn>
  bool UseWhenReady(bool repeat, bool held, bool ready, float rate, float& last, UseFn use) {
    if ((repeat || !held) && ready && Now() > last + rate) {
      const Ref<FPSItemEquipment> self(this);
      use();
      if (!self) return false;
      last = Now();
    }
    return true;
  }
  // The holder's first-person controller's ray pointer (origin and view direction), if any.
  bool ViewPointer(const FPSController* controller, Vector3& position, Quaternion& rotation) const;
};

}  // namespace vk
